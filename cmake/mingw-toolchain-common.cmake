# What both MinGW-w64 cross builds share, once FLIC_MINGW_TRIPLE names the
# target: the -win32 compilers, the sysroot, and wine to run what is built.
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
