# Cross build for 64-bit Windows with MinGW-w64 (x86-64): the 64-bit WIC
# codec (the module itself is the 32-bit host's). The -win32 flavour of the
# compilers uses Windows threads, so nothing needs a pthread DLL; programs
# built here run under wine (wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(FLIC_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FLIC_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${FLIC_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${FLIC_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${FLIC_MINGW_TRIPLE}-objdump)

# Libraries and headers from the MinGW sysroot only; programs from the build
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/${FLIC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and try_run start the Windows programs through wine.
find_program(FLIC_WINE_PROGRAM NAMES wine)
if(FLIC_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FLIC_WINE_PROGRAM})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
