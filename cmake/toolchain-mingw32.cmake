# Cross-building for 32-bit Windows (i686) with MinGW-w64 on Debian, for the
# product's 32-bit programs that load KOVALO.dll:
#   cmake -S . -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
set(KOVALO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
