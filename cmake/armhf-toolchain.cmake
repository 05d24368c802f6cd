# Cross-compiling for 32-bit ARM Linux with hardware floating point (Debian's
# "armhf": ARMv7 with VFP), with Debian's cross compiler
# (g++-arm-linux-gnueabihf) and a sysroot holding Debian's armhf SDL 1.2 and
# SDL_mixer 1.2 packages, unpacked by scripts/cross_build.sh.
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake \
#         [-DTALVEN_ARMHF_SYSROOT=/path/to/sysroot]
#
# The C library and libstdc++ come with the cross compiler; the sysroot gives
# the SDL headers and pkg-config files, and every shared library that SDL and
# SDL_mixer need, for linking and for running under qemu-arm.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TALVEN_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_LIBRARY_ARCHITECTURE ${TALVEN_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${TALVEN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TALVEN_CROSS_TRIPLE}-g++)

if(NOT TALVEN_ARMHF_SYSROOT)
  if(DEFINED ENV{TALVEN_ARMHF_SYSROOT})
    set(TALVEN_ARMHF_SYSROOT "$ENV{TALVEN_ARMHF_SYSROOT}")
  else()
    get_filename_component(TALVEN_ARMHF_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-armhf/sysroot" ABSOLUTE)
  endif()
endif()
set(TALVEN_ARMHF_SYSROOT "${TALVEN_ARMHF_SYSROOT}" CACHE PATH "Unpacked armhf packages to build against")
if(NOT EXISTS "${TALVEN_ARMHF_SYSROOT}/usr/include/SDL/SDL.h")
  message(FATAL_ERROR "No armhf SDL in ${TALVEN_ARMHF_SYSROOT}: scripts/cross_build.sh prepares it")
endif()
# try_compile projects read this file again and need the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TALVEN_ARMHF_SYSROOT)

# Libraries, headers and CMake packages come from the sysroot or the cross
# compiler's own tree, never from this machine; programs run here do.
set(CMAKE_FIND_ROOT_PATH "${TALVEN_ARMHF_SYSROOT}" /usr/${TALVEN_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the sysroot's .pc files and puts the sysroot in front
# of the paths they give.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${TALVEN_ARMHF_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${TALVEN_ARMHF_SYSROOT}/usr/lib/${TALVEN_CROSS_TRIPLE}/pkgconfig:${TALVEN_ARMHF_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The linker follows the libraries' own dependencies (SDL_mixer's codecs,
# PulseAudio's private library, ...) into every folder of the sysroot that
# holds shared libraries.
file(GLOB_RECURSE talven_sysroot_libraries LIST_DIRECTORIES false
  "${TALVEN_ARMHF_SYSROOT}/lib/${TALVEN_CROSS_TRIPLE}/*.so*"
  "${TALVEN_ARMHF_SYSROOT}/usr/lib/${TALVEN_CROSS_TRIPLE}/*.so*")
set(talven_rpath_link "")
set(talven_library_dirs "")
foreach(library ${talven_sysroot_libraries})
  get_filename_component(dir "${library}" DIRECTORY)
  list(APPEND talven_library_dirs "${dir}")
endforeach()
list(REMOVE_DUPLICATES talven_library_dirs)
foreach(dir ${talven_library_dirs})
  string(APPEND talven_rpath_link " -Wl,-rpath-link,${dir}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${talven_rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${talven_rpath_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${talven_rpath_link}")

# Test programs run under user-mode emulation when it is installed; the
# sysroot stands in for the target's root directory.
find_program(TALVEN_QEMU_ARM qemu-arm)
if(TALVEN_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TALVEN_QEMU_ARM};-L;${TALVEN_ARMHF_SYSROOT}")
endif()

# The Debian package of a cross build is for the target's architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
