#!/usr/bin/env bash
# Builds the port of the game for today's arm64 Linux handhelds, whose
# community firmwares run games from port folders on the device's SDL 2, into
# build-handheld/:
#  - a sysroot of Debian 11 arm64 packages (glibc 2.31; SDL 1.2 and SDL_mixer
#    with their development files), fetched with a private apt configuration
#    and kept for later runs; Debian 12's SDL 1.2 compatibility library,
#    which runs SDL 1.2 programs on SDL 2;
#  - SDL_mixer 1.2 with WAV support alone, built from Debian's source package
#    (fetched with a deb-src entry of our own into build-handheld/mixer-source/
#    and built into build-handheld/mixer/, both kept for later runs): the game
#    plays nothing but WAV sound effects, and Debian's SDL_mixer links every
#    music decoder, with some 45 libraries behind them;
#  - the game, built with cmake/aarch64-toolchain.cmake, warnings as errors,
#    and stripped (with the press shim that the check scripts presses with);
#  - the port folder port/ and its zip talven.zip, laid out as the ports
#    collection's release makes it:
#      Talven.sh                the launcher the firmware's ports menu starts
#      talven/talven            the game
#      talven/data/             its pictures and sounds
#      talven/libs.aarch64/     the SDL 1.2 compatibility library and SDL_mixer
#      talven/licenses/         the licences of the game and of what it brings
#      talven/port.json         what the collection's installer reads
#      talven/gameinfo.xml      the front end's entry
#      talven/README.md, talven/screenshot.png
#    min_glibc in port.json is the highest GLIBC_ version that any ELF file of
#    the port requires, read from the files themselves;
#  - ports/talven/, the same port as the collection's repository takes it:
#    port.json, README.md, screenshot.png, gameinfo.xml, Talven.sh and
#    talven/ (without the four side files, which its release puts in).
# The libraries brought along are what the game needs beyond what every such
# device has: glibc, libstdc++ and libgcc_s, SDL 2 (the firmware's own, with
# its KMS/DRM video and the device's controls) and ALSA (which that SDL plays
# through).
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

for tool in "$triple-g++" apt-get dpkg-deb dpkg-source readelf patchelf python3 zip file pkg-config; do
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

# -------------------------------------------------------------------- mixer
# SDL_mixer 1.2 with WAV support alone, from Debian's source package of the
# sysroot's release, or of the next release where this machine's mirror no
# longer serves that one (both are SDL_mixer 1.2.12). Only the mixer, its
# effects, the WAV, AIFF and VOC loaders and the WAV music stream are built:
# it then needs nothing but SDL 1.2 and GLIBC_2.17. The source stays out of
# the repository; it is fetched into a scratch folder of the build folder,
# and the library is kept until this recipe changes.
mixer=$out/mixer
mixer_files=(mixer.c music.c effect_position.c effect_stereoreverse.c effects_internal.c
  load_aiff.c load_voc.c wavestream.c)
mixer_flags=(-O2 -fPIC -D_GNU_SOURCE=1 -D_REENTRANT -DWAV_MUSIC)
mixer_recipe="1 sdl-mixer1.2 from bullseye or bookworm: ${mixer_files[*]} ${mixer_flags[*]} / $recipe"

make_mixer() {
  local scratch=$out/mixer-source suite apt source=""
  rm -rf "$scratch" "$mixer" "$mixer.new"
  mkdir -p "$scratch" "$mixer.new"
  for suite in bullseye bookworm; do
    apt=$scratch/apt-$suite
    apt_setup "$apt" arm64 "$(debian_sources "$suite" | sed 's/^deb /deb-src /')"
    apt_update "$apt" "Debian $suite source"
    mkdir -p "$scratch/$suite"
    if (cd "$scratch/$suite" && apt_private "$apt" source -qq sdl-mixer1.2) >"$apt/source.log" 2>&1; then
      source=$(find "$scratch/$suite" -mindepth 1 -maxdepth 1 -type d -name 'sdl-mixer1.2-*' -print -quit)
      break
    fi
    echo "$name: Debian $suite's SDL_mixer 1.2 source cannot be fetched here: $(grep -m 1 '^E:' "$apt/source.log" || tail -n 1 "$apt/source.log")"
  done
  if [ -z "$source" ] || [ ! -f "$source/mixer.c" ]; then
    fail "no SDL_mixer 1.2 source package could be fetched"
  fi
  local own_includes
  own_includes=$("$triple-gcc" -print-file-name=include)
  (cd "$source" && "$triple-gcc" --sysroot="$sysroot" "${mixer_flags[@]}" -shared \
    -nostdinc -isystem "$own_includes" -isystem "$sysroot/usr/include/$triple" -isystem "$sysroot/usr/include" \
    -I"$sysroot/usr/include/SDL" -B"$sysroot/usr/lib/$triple/" -L"$sysroot/usr/lib/$triple" -L"$sysroot/lib/$triple" \
    -Wl,-soname,libSDL_mixer-1.2.so.0 -Wl,--no-undefined -o "$mixer.new/libSDL_mixer-1.2.so.0" \
    "${mixer_files[@]}" -lSDL) >"$scratch/build.log" 2>&1 ||
    fail "building SDL_mixer failed: $(tail -n 40 "$scratch/build.log")"
  "$triple-strip" --strip-unneeded "$mixer.new/libSDL_mixer-1.2.so.0"
  cp "$source/debian/copyright" "$mixer.new/copyright"
  echo "$(basename "$(dirname "$source")") $(dpkg-parsechangelog -l "$source/debian/changelog" -S Version 2>/dev/null)" \
    >"$mixer.new/source"
  mv "$mixer.new" "$mixer"
  echo "$mixer_recipe" >"$out/mixer.recipe"
  ok "SDL_mixer with WAV alone from Debian $(cat "$mixer/source")'s source package ($(du -k "$mixer/libSDL_mixer-1.2.so.0" | cut -f1) KiB)"
}

if recipe_is_current "$out/mixer.recipe" "$mixer_recipe" && [ -f "$mixer/libSDL_mixer-1.2.so.0" ]; then
  ok "SDL_mixer with WAV alone kept from an earlier run (Debian $(cat "$mixer/source"))"
else
  rm -f "$out/mixer.recipe"
  make_mixer
fi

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
licenses=$game_folder/licenses
submission=$out/ports/talven
rm -rf "$port" "$out/ports" "$out/talven.zip"
mkdir -p "$libs" "$licenses" "$game_folder/data"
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
# The game was linked against Debian's SDL_mixer 1.2.12; the WAV-only build
# of the same source has the same name and the same interface.
cp "$mixer/libSDL_mixer-1.2.so.0" "$libs/libSDL_mixer-1.2.so.0"
# Libraries are read, never run: the same mode as the data.
chmod 644 "$libs/libSDL-1.2.so.0" "$libs/libSDL_mixer-1.2.so.0"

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

# The licences: ours, and the copyright file of each library the port brings
# (licenses/<library>.txt) and of libstdc++, which is linked into the game.
cp LICENSE "$licenses/LICENSE.talven.txt"
for path in "$libs"/*; do
  library=${path##*/}
  case $library in
    libSDL-1.2.so.0) copyright=$compat/usr/share/doc/libsdl1.2-compat/copyright ;;
    libSDL_mixer-1.2.so.0) copyright=$mixer/copyright ;;
    *) fail "libs.aarch64/$library has no known copyright file: name it here" ;;
  esac
  [ -s "$copyright" ] || fail "no copyright file $copyright for $library"
  cp "$copyright" "$licenses/$library.txt"
done
libstdcxx_package=$(dpkg -S "$("$triple-g++" -print-file-name=libstdc++.a)" 2>/dev/null | cut -d: -f1 | head -n 1)
if [ -z "$libstdcxx_package" ] || [ ! -s "/usr/share/doc/$libstdcxx_package/copyright" ]; then
  fail "cannot find the copyright file of the libstdc++ that the game links in"
fi
cp "/usr/share/doc/$libstdcxx_package/copyright" "$licenses/libstdc++.txt"

# The highest GLIBC_ version that any ELF file of the port requires.
requirements=""
while IFS= read -r -d '' file; do
  requirements+=$(elf_required_versions "$file" | sed "s|^|${file#"$game_folder/"} |")$'\n'
done < <(find "$game_folder" -type f \( -path "$game_folder/talven" -o -path "$libs/*" \) -print0)
min_glibc=$(highest_version GLIBC_ "$requirements")
[ -n "$min_glibc" ] || fail "no GLIBC_ version found in the port's ELF files"
printf '%s' "$requirements" >"$out/version-requirements.txt"
echo "$name:   glibc $min_glibc is needed by: $(awk -v v="GLIBC_$min_glibc" '$3 == v { print $1 }' <<<"$requirements" | sort -u | tr '\n' ' ')"

# The launcher, with the game runner every launcher shares, min_glibc and
# the names of the data files.
data_files=$(find "$game_folder/data" -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
awk -v runner=packaging/game_runner.sh -v min_glibc="$min_glibc" -v data_files="${data_files% }" '
  $0 == "@TALVEN_GAME_RUNNER@" { while ((getline line < runner) > 0) print line; next }
  { gsub(/@TALVEN_MIN_GLIBC@/, min_glibc); gsub(/@TALVEN_DATA_FILES@/, data_files); print }' \
  packaging/handheld/Talven.sh.in >"$port/Talven.sh"
bash -n "$port/Talven.sh" || fail "the launcher does not parse"
! grep -q '@TALVEN_' "$port/Talven.sh" || fail "the launcher keeps a placeholder: $(grep '@TALVEN_' "$port/Talven.sh")"
chmod 755 "$port/Talven.sh" "$game_folder/talven"
cp packaging/handheld/README.md "$game_folder/README.md"
cp docs/screenshots/playing.png "$game_folder/screenshot.png"
description="Carry one element over a board of element pairs and swap it for the other half of a pair that holds it, while the board keeps moving down."
cat >"$game_folder/port.json" <<JSON
{
  "version": 4,
  "name": "talven.zip",
  "items": ["Talven.sh", "talven"],
  "items_opt": [],
  "attr": {
    "title": "TALVEN",
    "porter": ["The TALVEN developers"],
    "desc": "$description",
    "inst": "Ready to run.",
    "genres": ["puzzle"],
    "image": {},
    "rtr": true,
    "exp": false,
    "runtime": [],
    "reqs": [],
    "arch": ["aarch64"],
    "min_glibc": "$min_glibc"
  }
}
JSON
cat >"$game_folder/gameinfo.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<gameList>
  <game>
    <path>./Talven.sh</path>
    <name>TALVEN</name>
    <desc>$description</desc>
    <developer>The TALVEN developers</developer>
    <publisher>The TALVEN developers</publisher>
    <genre>Puzzle</genre>
    <image>./talven/screenshot.png</image>
  </game>
</gameList>
XML
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$game_folder/port.json" ||
  fail "port.json is not valid JSON"
python3 -c 'import sys, xml.etree.ElementTree as e; e.parse(sys.argv[1])' "$game_folder/gameinfo.xml" ||
  fail "gameinfo.xml is not valid XML"
library_files=("$libs"/*)
licence_files=("$licenses"/*)
ok "port folder $port: the game, its data, ${#library_files[@]} libraries in libs.aarch64/ ($(du -sh "$libs" | cut -f1)), ${#licence_files[@]} licences, min_glibc $min_glibc"

# The zip, with the same bytes from the same sources: fixed times, sorted names.
stamp=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$port" -exec touch -h -d "@$stamp" {} +
(cd "$port" && find Talven.sh talven | LC_ALL=C sort | TZ=UTC zip -q -X -9 -@ "$out/talven.zip") ||
  fail "zip failed"
ok "$out/talven.zip: $(du -k "$out/talven.zip" | cut -f1) KiB, $(zipinfo -1 "$out/talven.zip" | wc -l) entries"

# The same port as the collection's repository takes it: the side files and
# the README beside the launcher, and the game folder without them.
mkdir -p "$submission"
cp -a "$port/Talven.sh" "$game_folder" "$submission/"
for side in port.json README.md screenshot.png gameinfo.xml; do
  mv "$submission/talven/$side" "$submission/$side"
done
ok "$submission: port.json, README.md, screenshot.png, gameinfo.xml, Talven.sh and talven/"
