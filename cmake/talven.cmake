# One place for the warning and sanitizer flags, applied to every target we build.
function(talven_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TALVEN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TALVEN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The hardening Debian builds its own packages with (dpkg-buildflags with
# hardening=+all on Debian 12): a stack protector, checked string and memory
# calls, format-string errors, and relocations made read-only at start-up
# (bindnow). Debian's compiler makes position-independent programs by itself.
# Only for this machine's own Linux programs: the cross builds (the handheld
# port, other systems, the browser) keep their toolchains' defaults, and the
# checked calls need optimisation, so a build without it (Debug, the
# sanitizers) leaves them out.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND NOT TALVEN_SANITIZE)
  set(talven_hardening_default ON)
else()
  set(talven_hardening_default OFF)
endif()
option(TALVEN_HARDENING "Build with Debian's hardening flags" ${talven_hardening_default})
if(TALVEN_HARDENING)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
