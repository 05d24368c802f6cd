# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-thread
# flavour, g++-mingw-w64-x86-64-posix), against the libraries that
# scripts/windows.sh builds into a folder of its own:
#
#   cmake -S . -B build-windows/game -DCMAKE_TOOLCHAIN_FILE=cmake/windows-toolchain.cmake \
#         -DTALVEN_WINDOWS_PREFIX=build-windows/prefix
#
# libstdc++, libgcc and winpthread are linked into every program, so that
# nothing of the compiler's has to travel beside it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(talven_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${talven_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${talven_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${talven_triple}-windres)

if(NOT TALVEN_WINDOWS_PREFIX AND DEFINED ENV{TALVEN_WINDOWS_PREFIX})
  set(TALVEN_WINDOWS_PREFIX "$ENV{TALVEN_WINDOWS_PREFIX}")
endif()
set(TALVEN_WINDOWS_PREFIX "${TALVEN_WINDOWS_PREFIX}" CACHE PATH "The Windows libraries scripts/windows.sh built")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVEN_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${talven_triple} ${TALVEN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc")

if(TALVEN_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(ENV{PKG_CONFIG_LIBDIR} "${TALVEN_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Test programs run under Wine when it is there.
find_program(TALVEN_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TALVEN_WINE wine64 wine)
if(TALVEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TALVEN_WINE}")
endif()
