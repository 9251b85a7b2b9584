# AddressSanitizer and UndefinedBehaviorSanitizer for every target, on request.
if(FLIC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
