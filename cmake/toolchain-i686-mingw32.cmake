# Cross build of the 32-bit Windows module with MinGW-w64 (i686). The -win32
# flavour of the compilers uses Windows threads, so the module needs no
# pthread DLL; programs built here run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(FLIC_MINGW_TRIPLE i686-w64-mingw32)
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
