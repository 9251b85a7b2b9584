# AddressSanitizer and UndefinedBehaviorSanitizer for every target, on request.
if(FLIC_SANITIZE)
  # The vptr check needs type information that module code is built without.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
