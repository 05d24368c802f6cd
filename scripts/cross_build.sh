#!/usr/bin/env bash
# Cross-builds the game for 32-bit ARM Linux (Debian's armhf) into build-armhf/
# and checks the result:
#  - the armhf SDL and SDL_mixer packages, with every library they need, are
#    downloaded with a private apt configuration (its own lists, cache and
#    package state under build-armhf/apt/, this machine's sources, armhf as the
#    only architecture) and unpacked into build-armhf/sysroot/ — this
#    machine's own packages and architectures are left alone; the sysroot is
#    kept for later runs;
#  - the game, its asset tools, the test suite and the press shim are built
#    with cmake/armhf-toolchain.cmake, warnings as errors, and the game must
#    be a 32-bit ARM ELF program;
#  - under qemu-arm (when it runs here): the game ends with status 255 without
#    data/, plays a scripted session with data/ (exit 0, a 64-byte autosave),
#    and the in-process test suites pass on ARM;
#  - an armhf Debian package is made with cpack.
# Usage: scripts/cross_build.sh   (CROSS_BUILD_DIR overrides build-armhf/)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=${CROSS_BUILD_DIR:-$repo/build-armhf}
triple=arm-linux-gnueabihf
sysroot=$out/sysroot
name=cross

# shellcheck source=scripts/lib/cross.sh
source "$repo/scripts/lib/cross.sh"

for tool in "$triple-g++" apt-get dpkg-deb file pkg-config; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
mkdir -p "$out"

# ------------------------------------------------------------------ sysroot
# Runtime libraries with all that they depend on, and the development files of
# SDL, SDL_mixer, libpng (with zlib's, whose pkg-config file libpng's names) and
# GoogleTest on their own (their other dependencies are headers and static
# libraries the build does not use).
runtime=(libsdl1.2-compat-shim libsdl1.2-compat libsdl-mixer1.2 libsdl2-2.0-0 libpng16-16 libstdc++6 libgcc-s1 libc6)
development=(libsdl1.2-compat-dev libsdl-mixer1.2-dev libpng-dev zlib1g-dev libgtest-dev)
# What the sysroot was made from; a different list makes it again.
recipe="3 ${runtime[*]} / ${development[*]}"

make_sysroot() {
  local apt=$out/apt
  rm -rf "$apt" "$sysroot" "$sysroot.new"
  apt_setup "$apt" armhf
  apt_update "$apt" armhf
  apt_fetch_with_dependencies "$apt" "${runtime[@]}"
  apt_fetch_alone "$apt" "$apt/development" "${development[@]}"
  local debs=("$apt"/cache/archives/*.deb "$apt"/development/*.deb)
  unpack_debs "$sysroot.new" "${debs[@]}"
  mv "$sysroot.new" "$sysroot"
  echo "$recipe" >"$out/sysroot.recipe"
  ok "sysroot from ${#debs[@]} armhf packages in $sysroot ($(du -sh "$sysroot" | cut -f1))"
}

if recipe_is_current "$out/sysroot.recipe" "$recipe" && [ -d "$sysroot" ]; then
  ok "sysroot kept from an earlier run ($sysroot)"
else
  rm -f "$out/sysroot.recipe"
  make_sysroot
fi
[ -f "$sysroot/usr/include/SDL/SDL_mixer.h" ] || fail "the sysroot has no SDL_mixer.h"
[ -e "$sysroot/usr/lib/$triple/libSDL_mixer.so" ] || fail "the sysroot has no libSDL_mixer.so"

# -------------------------------------------------------------------- build
# The toolchain file's flags and the sysroot's folders seed the CMake cache on
# the first configure only: when either changed, configure afresh.
configuration="$(cat cmake/armhf-toolchain.cmake cmake/cross_toolchain.cmake | sha256sum | cut -d' ' -f1) $recipe"
if [ "$(cat "$out/configuration" 2>/dev/null)" != "$configuration" ]; then
  rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
# Test discovery is left to ctest time: building must not run ARM programs.
cmake -S . -B "$out" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/armhf-toolchain.cmake" \
  -DTALVEN_ARMHF_SYSROOT="$sysroot" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVEN_WERROR=ON -DTALVEN_BENCHMARKS=OFF -DTALVEN_TESTS=ON \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >"$out/configure.log" 2>&1 ||
  fail "configuring the cross build failed: $(cat "$out/configure.log")"
echo "$configuration" >"$out/configuration"
cmake --build "$out" -j "$(nproc)" >"$out/build.log" 2>&1 ||
  fail "the cross build failed: $(tail -n 60 "$out/build.log")"
game=$out/talven
shim=$out/harness/libpress_shim.so
description=$(file -b "$game")
echo "$name:   $game: $description"
case $description in
  *"ELF 32-bit LSB"*"ARM, EABI5"*) ;;
  *) fail "$game is not a 32-bit ARM program" ;;
esac
grep -q 'ELF 32-bit LSB shared object, ARM' <<<"$(file -b "$shim")" || fail "$shim is not a 32-bit ARM library: $(file -b "$shim")"
interpreter=$(elf_interpreter "$game")
[ "$interpreter" = /lib/ld-linux-armhf.so.3 ] || fail "$game asks for the loader $interpreter"
needed=$(elf_needed "$game" | tr '\n' ' ')
echo "$name:   needs $needed"
case $needed in *libSDL-1.2.so.0*libSDL_mixer-1.2.so.0* | *libSDL_mixer-1.2.so.0*libSDL-1.2.so.0*) ;; *)
  fail "$game does not link SDL and SDL_mixer: $needed" ;;
esac
ok "cross-built the game, the tools, the tests and the press shim for armhf (warnings as errors)"

rm -rf "$out/package"
(cd "$out" && cpack -G DEB -B "$out/package") >"$out/cpack.log" 2>&1 || fail "cpack failed: $(cat "$out/cpack.log")"
debs=("$out"/package/talven_*_armhf.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single armhf package: $(ls "$out/package")"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Architecture)" = armhf ] || fail "$deb is not for armhf"
grep -q '\./usr/games/talven-bin$' <<<"$(dpkg-deb -c "$deb")" || fail "$deb has no /usr/games/talven-bin"
# The package states its library versions by hand (dpkg-shlibdeps knows only
# this machine's libraries): they must cover the symbol versions the game uses.
depends=$(dpkg-deb -f "$deb" Depends)
symbols=$("$triple-objdump" -T "$game")
for pair in GLIBC_:libc6 GCC_:libgcc-s1; do
  prefix=${pair%%:*} package=${pair#*:}
  used=$(highest_version "$prefix" "$symbols")
  declared=$(sed -n "s/.*\b$package (>= \([0-9.]*\)).*/\1/p" <<<"$depends")
  [ -n "$used" ] && [ -n "$declared" ] || fail "cannot compare $package: uses '$used', declares '$declared'"
  version_at_most "$used" "$declared" ||
    fail "the game uses ${prefix}$used but the package asks only for $package (>= $declared)"
done
ok "armhf package $(basename "$deb") (Depends: $depends) covers the symbol versions the game uses"

# ---------------------------------------------------------------- run on ARM
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Whether user-mode emulation runs ARM programs here at all.
qemu_works=no
emulation_works qemu-arm "$triple-gcc" "$scratch" && qemu_works=yes
if [ "$qemu_works" != yes ]; then
  echo "$name: the ARM build was compiled, linked and packaged, but not run"
  exit 0
fi

run_arm() {
  status=0
  (cd "$scratch" && exec env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    qemu-arm -L "$sysroot" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null) || status=$?
}

run_arm "$game"
[ "$status" -eq 255 ] || fail "without data/ the ARM game ended with status $status instead of 255: $(cat "$scratch/err")"
ok "under qemu-arm the game starts and ends with status 255 without data/"

ln -s "$repo/data" "$scratch/data"
# LD_PRELOAD goes to the ARM program only (this machine's loader would refuse
# the ARM library); -E splits at commas, so the presses come through the
# inherited environment.
TALVEN_PRESSES=3:10,10:11,14:2,16:10 run_arm -E LD_PRELOAD="$shim" "$game"
[ "$status" -eq 0 ] || fail "the scripted ARM session ended with status $status: $(cat "$scratch/err")"
[ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ] || fail "the ARM game printed: $(cat "$scratch/out" "$scratch/err")"
[ "$(stat -c %s "$scratch/autosave.tvn" 2>/dev/null)" = 64 ] || fail "the ARM game wrote no 64-byte autosave"
ok "under qemu-arm with data/ and the ARM press shim: new game, leave, quit: exit 0 and a 64-byte autosave"

# The suites that run entirely inside their test program: the record's byte
# layout, the rules' arithmetic, the save files, the renderer's bytes, the
# button latches and the flow in both pacings, now on ARM (char is unsigned there, long is 32
# bits). The others start programs of their own (the real game, death tests,
# the asset tools), which user-mode emulation without binfmt_misc cannot do,
# or measure the emulator's own memory; they run natively in the normal
# builds.
suites=(game_record_test board_rules_test save_files_test renderer_test buttons_test
  title_menu_test play_loop_test outer_loop_test pacing_test)
for suite in "${suites[@]}"; do
  program=$out/tests/$suite
  [ -x "$program" ] || fail "$program was not built"
  run_arm "$program" --gtest_brief=1
  [ "$status" -eq 0 ] || fail "$suite failed on ARM: $(tail -n 40 "$scratch/out") $(tail -n 5 "$scratch/err")"
  echo "$name:   $suite: $(grep -E '^\[  PASSED  \]' "$scratch/out")"
done
ok "${#suites[@]} in-process test suites pass on ARM under qemu-arm"
