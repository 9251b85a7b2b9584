# One warning list for every target of the project, warnings as errors.
set(FLIC_WARNINGS
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Werror
    # Designated initializers leave fields at their defaults on purpose.
    -Wno-missing-field-initializers)
set(FLIC_C_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wformat=2 -Werror)

function(flic_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${FLIC_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:${FLIC_C_WARNINGS}>)
endfunction()

# Module code: nothing may throw or unwind across the host boundary.
function(flic_module_code target)
  flic_warnings(${target})
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()
