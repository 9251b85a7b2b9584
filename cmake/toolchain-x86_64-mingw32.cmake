# Cross build for 64-bit Windows with MinGW-w64 (x86-64): the 64-bit WIC
# codec (the module itself is the 32-bit host's). The -win32 flavour of the
# compilers uses Windows threads, so nothing needs a pthread DLL; programs
# built here run under wine (wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(FLIC_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain-common.cmake)
