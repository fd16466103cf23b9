# What both MinGW-w64 toolchain files share; KOVALO_MINGW_TRIPLET names the
# target. Compilers may also come from the environment (CC, CXX) for a native
# MinGW build, where no toolchain file is needed at all.
set(CMAKE_SYSTEM_NAME Windows)
if(KOVALO_MINGW_TRIPLET MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR X86)
endif()

set(CMAKE_C_COMPILER ${KOVALO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVALO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOVALO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KOVALO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine when ctest (or gtest discovery) starts them.
find_program(KOVALO_WINE wine)
if(KOVALO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KOVALO_WINE})
endif()
