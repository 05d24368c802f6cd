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

set(CMAKE_SYSTEM_PROCESSOR arm)
set(TALVEN_CROSS_TRIPLE arm-linux-gnueabihf)
set(TALVEN_CROSS_SYSROOT_VAR TALVEN_ARMHF_SYSROOT)
set(TALVEN_CROSS_SYSROOT_DEFAULT "${CMAKE_CURRENT_LIST_DIR}/../build-armhf/sysroot")
set(TALVEN_CROSS_PREPARED_BY scripts/cross_build.sh)
set(TALVEN_CROSS_QEMU qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake")

# The Debian package of a cross build is for the target's architecture.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
