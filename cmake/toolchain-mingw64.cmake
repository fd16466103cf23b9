# Cross-building for 64-bit Windows with MinGW-w64 on Debian:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
# The -posix compilers carry the thread model std::thread needs; everything is
# linked statically so that the programs run without MinGW's run-time DLLs.
set(KOVALO_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
