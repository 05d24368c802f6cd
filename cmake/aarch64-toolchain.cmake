# Cross-compiling for 64-bit ARM Linux (aarch64, as on today's handhelds)
# with Debian's cross compiler (g++-aarch64-linux-gnu) against a sysroot of
# Debian 11 arm64 packages, unpacked by scripts/handheld_port.sh.
#
#   cmake -S . -B build-handheld/game -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-toolchain.cmake \
#         [-DTALVEN_AARCH64_SYSROOT=/path/to/sysroot]
#
# The C library comes from the sysroot (the compiler's --sysroot), not from
# the cross compiler's own tree: what is linked against Debian 11's glibc 2.31
# asks only for symbol versions that old firmwares have. The compiler's
# libstdc++ is newer than many firmwares', so it is linked in statically. Its
# libgcc stays shared (libgcc_s.so.1, whose old versions every device has):
# the static unwinder of this compiler needs glibc 2.35.
#
# Parts of that static libstdc++ (the guards of function-local statics, for
# one) read glibc 2.32's __libc_single_threaded. A program using them fails
# to link here, loudly; a shared object (the harness's press shim) links,
# and leaves the name to be found when it is loaded.

set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TALVEN_CROSS_TRIPLE aarch64-linux-gnu)
set(TALVEN_CROSS_SYSROOT_VAR TALVEN_AARCH64_SYSROOT)
set(TALVEN_CROSS_SYSROOT_DEFAULT "${CMAKE_CURRENT_LIST_DIR}/../build-handheld/sysroot")
set(TALVEN_CROSS_PREPARED_BY scripts/handheld_port.sh)
set(TALVEN_CROSS_QEMU qemu-aarch64)
set(TALVEN_CROSS_OWN_LIBC ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libstdc++")
include("${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake")

# A Debian package of this build would be for arm64 (the port does not make one).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
