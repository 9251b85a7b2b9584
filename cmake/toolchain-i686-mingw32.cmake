# Cross build of the 32-bit Windows module with MinGW-w64 (i686). The -win32
# flavour of the compilers uses Windows threads, so the module needs no
# pthread DLL; programs built here run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(FLIC_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain-common.cmake)
