#!/usr/bin/env bash
# Builds the port of the game for today's arm64 Linux handhelds, whose
# community firmwares run games from port folders on the device's SDL 2, into
# build-handheld/:
#  - a sysroot of Debian 11 arm64 packages (glibc 2.31; SDL_mixer with all it
#    needs at run time; the development files), fetched with a private apt
#    configuration and kept for later runs; Debian 12's SDL 1.2 compatibility
#    library, which runs SDL 1.2 programs on SDL 2;
#  - the game, built with cmake/aarch64-toolchain.cmake, warnings as errors,
#    and stripped (with the press shim that the check scripts presses with);
#  - the port folder port/ and its zip talven.zip:
#      Talven.sh                the launcher the firmware's ports menu starts
#      talven/talven            the game
#      talven/data/             its pictures and sounds
#      talven/libs.aarch64/     the libraries it brings along (see below)
#      talven/port.json         title, genres, arch, min_glibc, runtimes
#      talven/README.md, talven/screenshot.png
#    min_glibc is the highest GLIBC_ version that any ELF file of the port
#    requires, read from the files themselves.
# The libraries brought along are everything the game needs beyond what every
# such device has: glibc, libstdc++ and libgcc_s, SDL 2 (the firmware's own,
# with its KMS/DRM video and the device's controls) and ALSA (which that SDL
# plays through). Debian's SDL_mixer links every music codec it supports, so
# those come along although the game plays only WAV sound effects.
# Usage: scripts/handheld_port.sh   (HANDHELD_BUILD_DIR overrides build-handheld/)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
out=${HANDHELD_BUILD_DIR:-$repo/build-handheld}
triple=aarch64-linux-gnu
sysroot=$out/sysroot
compat=$out/compat
name=handheld

# shellcheck source=scripts/lib/cross.sh
source "$repo/scripts/lib/cross.sh"

for tool in "$triple-g++" apt-get dpkg-deb readelf patchelf python3 zip file pkg-config; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
mkdir -p "$out"

# ------------------------------------------------------------------ packages
# Debian 11's own suites. Its security suite is left out: this machine's
# mirror does not serve its files (the last point release, 11.11, holds the
# fixes up to it).
bullseye_sources=$(debian_sources bullseye)
bookworm_sources=$(debian_sources bookworm)
# The run-time libraries with all that they depend on, and the development
# files on their own (their dependencies are headers and static libraries
# the build does not use; libpng's and GoogleTest's are there for the
# configure step of the asset tools and the tests, which are not built).
runtime=(libsdl-mixer1.2 libc6 libstdc++6 libgcc-s1)
development=(libc6-dev linux-libc-dev libsdl1.2-dev libsdl-mixer1.2-dev libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev)
# Debian 11 has only the original SDL 1.2, which knows neither SDL 2 nor
# KMS/DRM nor game controllers; Debian 12 has the compatibility library.
compatibility=(libsdl1.2-compat)
recipe="1 ${runtime[*]} / ${development[*]} / ${compatibility[*]}"

make_packages() {
  rm -rf "$out/apt-bullseye" "$out/apt-bookworm" "$sysroot" "$sysroot.new" "$compat" "$compat.new"
  local bullseye=$out/apt-bullseye bookworm=$out/apt-bookworm
  apt_setup "$bullseye" arm64 "$bullseye_sources"
  apt_update "$bullseye" "Debian 11 arm64"
  apt_fetch_with_dependencies "$bullseye" "${runtime[@]}"
  apt_fetch_alone "$bullseye" "$bullseye/development" "${development[@]}"
  local debs=("$bullseye"/cache/archives/*.deb "$bullseye"/development/*.deb)
  unpack_debs "$sysroot.new" "${debs[@]}"
  apt_setup "$bookworm" arm64 "$bookworm_sources"
  apt_update "$bookworm" "Debian 12 arm64"
  apt_fetch_alone "$bookworm" "$bookworm/compatibility" "${compatibility[@]}"
  unpack_debs "$compat.new" "$bookworm"/compatibility/*.deb
  mv "$sysroot.new" "$sysroot"
  mv "$compat.new" "$compat"
  echo "$recipe" >"$out/packages.recipe"
  ok "sysroot from ${#debs[@]} Debian 11 arm64 packages in $sysroot ($(du -sh "$sysroot" | cut -f1))"
}

if recipe_is_current "$out/packages.recipe" "$recipe" && [ -d "$sysroot" ] && [ -d "$compat" ]; then
  ok "packages kept from an earlier run ($sysroot, $compat)"
else
  rm -f "$out/packages.recipe"
  make_packages
fi
[ -f "$sysroot/usr/include/SDL/SDL_mixer.h" ] || fail "the sysroot has no SDL_mixer.h"
[ -e "$sysroot/usr/lib/$triple/libSDL_mixer.so" ] || fail "the sysroot has no libSDL_mixer.so"
compat_library=$(find "$compat" -name 'libSDL-1.2.so.*' -type f -print -quit)
[ -n "$compat_library" ] || fail "no SDL 1.2 compatibility library in $compat"

# -------------------------------------------------------------------- build
# The toolchain files and the sysroot seed the CMake cache on the first
# configure only: when either changed, configure afresh.
build=$out/game
configuration="$(cat cmake/aarch64-toolchain.cmake cmake/cross_toolchain.cmake | sha256sum | cut -d' ' -f1) $recipe"
if [ "$(cat "$build/configuration" 2>/dev/null)" != "$configuration" ]; then
  rm -rf "$build"
fi
mkdir -p "$build"
# The tests are configured for the harness's press shim alone; their
# discovery is left to ctest time, since building must not run ARM programs.
cmake -S . -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/aarch64-toolchain.cmake" \
  -DTALVEN_AARCH64_SYSROOT="$sysroot" \
  -DCMAKE_BUILD_TYPE=Release \
  -DTALVEN_WERROR=ON -DTALVEN_BENCHMARKS=OFF -DTALVEN_TESTS=ON \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >"$build/configure.log" 2>&1 ||
  fail "configuring the aarch64 build failed: $(cat "$build/configure.log")"
echo "$configuration" >"$build/configuration"
cmake --build "$build" -j "$(nproc)" --target talven press_shim >"$build/build.log" 2>&1 ||
  fail "the aarch64 build failed: $(tail -n 60 "$build/build.log")"
ok "cross-built the game and the press shim for aarch64 against Debian 11 (warnings as errors)"

# --------------------------------------------------------------- port folder
port=$out/port
game_folder=$port/talven
libs=$game_folder/libs.aarch64
rm -rf "$port" "$out/talven.zip"
mkdir -p "$libs" "$game_folder/data"
"$triple-strip" -o "$game_folder/talven" "$build/talven"
cp data/*.bmp data/*.wav "$game_folder/data/"

# The compatibility library asks for dlopen, dlsym and dlclose at GLIBC_2.34,
# where glibc 2.34 moved them from libdl.so.2 into libc.so.6; it runs just as
# well with the GLIBC_2.17 versions, which older glibc has in libdl.so.2 and
# newer glibc keeps in libc.so.6.
cp "$compat_library" "$libs/libSDL-1.2.so.0"
python3 scripts/lib/retarget_symbol_versions.py "$libs/libSDL-1.2.so.0" libc.so.6 GLIBC_2.34 GLIBC_2.17 ||
  fail "cannot lower the compatibility library's glibc versions"
patchelf --add-needed libdl.so.2 "$libs/libSDL-1.2.so.0"

# Everything the game needs, and what that needs in turn, from the sysroot,
# except what the device has.
find_in_sysroot() {
  local dir
  for dir in lib/$triple usr/lib/$triple usr/lib/$triple/pulseaudio; do
    if [ -e "$sysroot/$dir/$1" ]; then
      echo "$sysroot/$dir/$1"
      return
    fi
  done
}
mapfile -t queue < <(elf_needed "$game_folder/talven")
while [ ${#queue[@]} -gt 0 ]; do
  library=${queue[0]}
  queue=("${queue[@]:1}")
  [[ " ${handheld_device_libraries[*]} " != *" $library "* ]] || continue
  if [ ! -e "$libs/$library" ]; then
    found=$(find_in_sysroot "$library")
    [ -n "$found" ] || fail "$library, which the port needs, is not in the sysroot"
    cp -L "$found" "$libs/$library"
  fi
  for next in $(elf_needed "$libs/$library"); do
    [ -e "$libs/$next" ] || queue+=("$next")
  done
done

# The highest GLIBC_ version that any ELF file of the port requires.
requirements=""
while IFS= read -r -d '' file; do
  requirements+=$(elf_required_versions "$file" | sed "s|^|${file#"$game_folder/"} |")$'\n'
done < <(find "$game_folder" -type f \( -name talven -o -name '*.so*' \) -print0)
min_glibc=$(highest_version GLIBC_ "$requirements")
[ -n "$min_glibc" ] || fail "no GLIBC_ version found in the port's ELF files"
printf '%s' "$requirements" >"$out/version-requirements.txt"
echo "$name:   glibc $min_glibc is needed by: $(awk -v v="GLIBC_$min_glibc" '$3 == v { print $1 }' <<<"$requirements" | tr '\n' ' ')"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# The launcher, with the game runner every launcher shares and min_glibc.
awk -v runner=packaging/game_runner.sh -v min_glibc="$min_glibc" '
  $0 == "@TALVEN_GAME_RUNNER@" { while ((getline line < runner) > 0) print line; next }
  { gsub(/@TALVEN_MIN_GLIBC@/, min_glibc); print }' packaging/handheld/Talven.sh.in >"$port/Talven.sh"
bash -n "$port/Talven.sh" || fail "the launcher does not parse"
! grep -q '@TALVEN_' "$port/Talven.sh" || fail "the launcher keeps a placeholder: $(grep '@TALVEN_' "$port/Talven.sh")"
chmod 755 "$port/Talven.sh" "$game_folder/talven"
cp packaging/handheld/README.md "$game_folder/README.md"
cp docs/screenshots/playing.png "$game_folder/screenshot.png"
cat >"$game_folder/port.json" <<EOF
{
  "name": "talven.zip",
  "items": ["Talven.sh", "talven"],
  "title": "TALVEN",
  "version": "${version:-0.1.0}",
  "description": "Carry one element over a board of element pairs and swap it for the other half of a pair that holds it, while the board keeps moving down.",
  "genres": ["puzzle"],
  "arch": ["aarch64"],
  "min_glibc": "$min_glibc",
  "runtimes": []
}
EOF
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$game_folder/port.json" ||
  fail "port.json is not valid JSON"
ok "port folder $port: the game, its data, $(ls "$libs" | wc -l) libraries in libs.aarch64/ ($(du -sh "$libs" | cut -f1)), min_glibc $min_glibc"

# The zip, with the same bytes from the same sources: fixed times, sorted names.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$port" -exec touch -h -d "@$stamp" {} +
(cd "$port" && find Talven.sh talven | LC_ALL=C sort | TZ=UTC zip -q -X -9 -@ "$out/talven.zip") ||
  fail "zip failed"
ok "$out/talven.zip: $(du -k "$out/talven.zip" | cut -f1) KiB, $(zipinfo -1 "$out/talven.zip" | wc -l) entries"
