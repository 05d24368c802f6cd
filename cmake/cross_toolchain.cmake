# What the cross-compiling toolchain files (armhf-toolchain.cmake,
# aarch64-toolchain.cmake) share. Before including it they set
#   TALVEN_CROSS_TRIPLE        the Debian cross compiler's prefix
#   TALVEN_CROSS_SYSROOT_VAR   the name of the cache variable holding the folder
#                              of unpacked target packages
#   TALVEN_CROSS_SYSROOT_DEFAULT  that folder when neither the cache nor the
#                              environment variable of that name gives one
#   TALVEN_CROSS_PREPARED_BY   the script that prepares it (for messages)
#   TALVEN_CROSS_QEMU          the user-mode emulator's name
# and optionally TALVEN_CROSS_OWN_LIBC, true when the C library comes from that
# folder too (then it is the compiler's --sysroot) rather than from the cross
# compiler's own tree.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_LIBRARY_ARCHITECTURE ${TALVEN_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${TALVEN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TALVEN_CROSS_TRIPLE}-g++)

set(talven_sysroot_var ${TALVEN_CROSS_SYSROOT_VAR})
if(NOT ${talven_sysroot_var})
  if(DEFINED ENV{${talven_sysroot_var}})
    set(${talven_sysroot_var} "$ENV{${talven_sysroot_var}}")
  else()
    get_filename_component(${talven_sysroot_var} "${TALVEN_CROSS_SYSROOT_DEFAULT}" ABSOLUTE)
  endif()
endif()
set(${talven_sysroot_var} "${${talven_sysroot_var}}" CACHE PATH "Unpacked target packages to build against")
set(talven_sysroot "${${talven_sysroot_var}}")
if(NOT EXISTS "${talven_sysroot}/usr/include/SDL/SDL.h")
  message(FATAL_ERROR "No ${TALVEN_CROSS_TRIPLE} SDL in ${talven_sysroot}: ${TALVEN_CROSS_PREPARED_BY} prepares it")
endif()
# try_compile projects read the toolchain file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ${talven_sysroot_var})

# Libraries, headers and CMake packages come from the target packages (and,
# unless they bring their own C library, the cross compiler's own tree), never
# from this machine; programs run here do.
if(TALVEN_CROSS_OWN_LIBC)
  set(CMAKE_SYSROOT "${talven_sysroot}")
  set(CMAKE_FIND_ROOT_PATH "${talven_sysroot}")
  # Debian's cross compiler searches its own C library (under /usr/<triple>)
  # and this machine's /usr/include before the sysroot, for headers as for
  # start files and libraries. So the header search is spelled out: the
  # compiler's C++ headers and its own, in its order, then the sysroot's; and
  # the sysroot's start files and libraries are looked up first.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null
    OUTPUT_QUIET ERROR_VARIABLE talven_compiler_talk RESULT_VARIABLE talven_compiler_status)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
    OUTPUT_VARIABLE talven_compiler_own_includes OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT talven_compiler_status EQUAL 0 OR NOT IS_DIRECTORY "${talven_compiler_own_includes}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not list its header folders: ${talven_compiler_talk}")
  endif()
  get_filename_component(talven_compiler_own_includes "${talven_compiler_own_includes}" REALPATH)
  string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)\nEnd of search list.*" "\\1"
    talven_compiler_includes "${talven_compiler_talk}")
  string(REPLACE "\n" ";" talven_compiler_includes "${talven_compiler_includes}")
  set(talven_include_flags "-nostdinc")
  foreach(dir ${talven_compiler_includes})
    string(STRIP "${dir}" dir)
    get_filename_component(real "${dir}" REALPATH)
    if(real MATCHES "/include/c\\+\\+/" OR real STREQUAL talven_compiler_own_includes)
      string(APPEND talven_include_flags " -isystem ${real}")
    endif()
  endforeach()
  string(APPEND talven_include_flags
    " -isystem ${talven_sysroot}/usr/include/${TALVEN_CROSS_TRIPLE} -isystem ${talven_sysroot}/usr/include")
  set(CMAKE_CXX_FLAGS_INIT "${talven_include_flags}")
  set(talven_libc_flags "-B${talven_sysroot}/usr/lib/${TALVEN_CROSS_TRIPLE}/")
  string(APPEND talven_libc_flags " -L${talven_sysroot}/usr/lib/${TALVEN_CROSS_TRIPLE}")
  string(APPEND talven_libc_flags " -L${talven_sysroot}/lib/${TALVEN_CROSS_TRIPLE}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT} ${talven_libc_flags}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT} ${talven_libc_flags}")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_MODULE_LINKER_FLAGS_INIT} ${talven_libc_flags}")
else()
  set(CMAKE_FIND_ROOT_PATH "${talven_sysroot}" /usr/${TALVEN_CROSS_TRIPLE})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the target's .pc files and puts the folder in front of
# the paths they give.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${talven_sysroot}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${talven_sysroot}/usr/lib/${TALVEN_CROSS_TRIPLE}/pkgconfig:${talven_sysroot}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The linker follows the libraries' own dependencies (SDL_mixer's codecs,
# PulseAudio's private library, ...) into every folder of the target packages
# that holds shared libraries.
file(GLOB_RECURSE talven_sysroot_libraries LIST_DIRECTORIES false
  "${talven_sysroot}/lib/${TALVEN_CROSS_TRIPLE}/*.so*"
  "${talven_sysroot}/usr/lib/${TALVEN_CROSS_TRIPLE}/*.so*")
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
set(CMAKE_EXE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}${talven_rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}${talven_rpath_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_MODULE_LINKER_FLAGS_INIT}${talven_rpath_link}")

# Test programs run under user-mode emulation when it is installed; the target
# packages stand in for the target's root directory.
find_program(TALVEN_CROSS_EMULATOR ${TALVEN_CROSS_QEMU})
if(TALVEN_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TALVEN_CROSS_EMULATOR};-L;${talven_sysroot}")
endif()
