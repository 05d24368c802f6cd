#!/usr/bin/env bash
# Builds TALVEN for 64-bit Windows with Debian's mingw-w64 cross compiler:
#  - SDL 2, the SDL 1.2 compatibility library and a WAV-only SDL_mixer 1.2,
#    each built from Debian's source package, fetched at build time with an
#    apt configuration and deb-src entries of our own (SDL 2 and SDL_mixer
#    from bookworm; sdl12-compat from trixie, since bookworm's tarball is no
#    longer in the archive). The sources stay in build-windows/sources/, out
#    of the repository; the libraries are kept in build-windows/prefix/ until
#    their recipe changes, and the versions go to build-windows/versions.txt;
#  - GoogleTest from Debian's source package too, for the suites that run
#    under Wine (WINDOWS_TESTS=0 leaves them out);
#  - the game with cmake/windows-toolchain.cmake, warnings as errors;
#  - build-windows/talven-windows.zip: talven/ with talven.exe, SDL.dll,
#    SDL2.dll, SDL_mixer.dll, data/, README.txt and licenses/;
#  - build-windows/talven-setup.exe, the installer, with Debian's NSIS.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
name=windows.sh
out=${WINDOWS_BUILD_DIR:-$repo/build-windows}
triple=x86_64-w64-mingw32
jobs=${WINDOWS_JOBS:-6}
# shellcheck source=scripts/lib/cross.sh
source "$repo/scripts/lib/cross.sh"

for tool in "$triple-gcc-posix" "$triple-g++-posix" "$triple-windres" "$triple-strip" "$triple-objdump" \
  apt-get dpkg-source dpkg-parsechangelog cmake ninja makensis zip; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
mkdir -p "$out"
out=$(cd "$out" && pwd -P)
prefix=$out/prefix
sources=$out/sources
toolchain=$repo/cmake/windows-toolchain.cmake

# ------------------------------------------------------------------ sources
# fetch_source SUITE PACKAGE: Debian SUITE's source package, unpacked into
# $sources/SUITE/; prints its folder.
fetch_source() {
  local suite=$1 package=$2 apt=$sources/apt-$1 folder
  folder=$(find "$sources/$suite" -mindepth 1 -maxdepth 1 -type d -name "$package-*" -print -quit 2>/dev/null || true)
  if [ -n "$folder" ]; then
    echo "$folder"
    return
  fi
  if [ ! -f "$apt/lists.done" ]; then
    apt_setup "$apt" amd64 "$(debian_sources "$suite" | sed 's/^deb /deb-src /')"
    apt_update "$apt" "Debian $suite source" >&2
    touch "$apt/lists.done"
  fi
  mkdir -p "$sources/$suite"
  (cd "$sources/$suite" && apt_private "$apt" source -qq "$package") >"$apt/source-$package.log" 2>&1 ||
    fail "cannot fetch Debian $suite's $package source: $(grep -m 1 '^E:' "$apt/source-$package.log" || tail -n 3 "$apt/source-$package.log")"
  folder=$(find "$sources/$suite" -mindepth 1 -maxdepth 1 -type d -name "$package-*" -print -quit)
  [ -n "$folder" ] || fail "Debian $suite's $package source unpacked into no folder"
  echo "$folder"
}

# source_version FOLDER: the Debian version its changelog gives.
source_version() {
  dpkg-parsechangelog -l "$1/debian/changelog" -S Version
}

sdl2_source=$(fetch_source bookworm libsdl2)
compat_source=$(fetch_source trixie sdl12-compat)
mixer_source=$(fetch_source bookworm sdl-mixer1.2)
tests_wanted=$([ "${WINDOWS_TESTS:-1}" = 0 ] && echo no || echo yes)
if [ "$tests_wanted" = yes ]; then
  gtest_source=$(fetch_source bookworm googletest)
fi
versions="SDL 2: libsdl2 $(source_version "$sdl2_source") (Debian bookworm)
SDL 1.2 compatibility: sdl12-compat $(source_version "$compat_source") (Debian trixie)
SDL_mixer 1.2: sdl-mixer1.2 $(source_version "$mixer_source") (Debian bookworm, WAV alone)
compiler: g++-mingw-w64-x86-64-posix $(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null ||
  "$triple-g++-posix" -dumpfullversion)"

# ---------------------------------------------------------------- libraries
# SDL 2 with what the game needs: video (with Direct3D, OpenGL and the
# software renderer), audio, events, joysticks and game controllers, timers,
# threads; no sensors, haptics, HID devices, locale, power or tests.
sdl2_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
  -DSDL_SENSOR=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_LOCALE=OFF -DSDL_POWER=OFF
  -DSDL_MISC=OFF -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF -DSDL_RENDER_D3D=ON)
compat_options=(-DSDL12TESTS=OFF -DSTATICDEVEL=OFF)
mixer_files=(mixer.c music.c effect_position.c effect_stereoreverse.c effects_internal.c
  load_aiff.c load_voc.c wavestream.c)
mixer_flags=(-O2 -DWAV_MUSIC -DBUILD_SDL -DDLL_EXPORT)
libraries_recipe="3 $versions / ${sdl2_options[*]} / ${compat_options[*]} / ${mixer_files[*]} ${mixer_flags[*]} / $(sha256sum "$toolchain" | cut -d' ' -f1)"

# cmake_library SOURCE BUILD OPTIONS...: configures, builds and installs a
# CMake project into $prefix; its log in BUILD.log.
cmake_library() {
  local source=$1 build=$2
  shift 2
  rm -rf "$build"
  { cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
    cmake --build "$build" -j "$jobs" && cmake --install "$build"; } >"$build.log" 2>&1 ||
    fail "building $(basename "$source") failed: $(tail -n 40 "$build.log")"
}

make_libraries() {
  rm -rf "$prefix" "$out/libraries.recipe"
  mkdir -p "$prefix/bin" "$prefix/lib/pkgconfig" "$prefix/include/SDL" "$prefix/licenses"
  cmake_library "$sdl2_source" "$out/sdl2" "${sdl2_options[@]}"
  cmake_library "$compat_source" "$out/sdl12-compat" "${compat_options[@]}" \
    -DSDL2_INCLUDE_DIR="$prefix/include/SDL2" -DCMAKE_PREFIX_PATH="$prefix"
  local own=$out/mixer
  rm -rf "$own" && mkdir -p "$own"
  (cd "$mixer_source" && "$triple-gcc-posix" "${mixer_flags[@]}" -shared -static-libgcc \
    -I"$prefix/include/SDL" -o "$prefix/bin/SDL_mixer.dll" -Wl,--out-implib,"$prefix/lib/libSDL_mixer.dll.a" \
    "${mixer_files[@]}" -L"$prefix/lib" -lSDL) >"$own/build.log" 2>&1 ||
    fail "building SDL_mixer failed: $(tail -n 40 "$own/build.log")"
  cp "$mixer_source/SDL_mixer.h" "$prefix/include/SDL/"
  cat >"$prefix/lib/pkgconfig/SDL_mixer.pc" <<EOF
Name: SDL_mixer
Description: SDL_mixer 1.2, WAV alone
Version: 1.2.12
Requires: sdl
Libs: -L$prefix/lib -lSDL_mixer
Cflags: -I$prefix/include/SDL
EOF
  [ -f "$prefix/lib/pkgconfig/sdl.pc" ] || [ ! -f "$prefix/lib/pkgconfig/sdl12_compat.pc" ] ||
    cp "$prefix/lib/pkgconfig/sdl12_compat.pc" "$prefix/lib/pkgconfig/sdl.pc"
  local dll
  for dll in SDL2.dll SDL.dll SDL_mixer.dll; do
    [ -f "$prefix/bin/$dll" ] || fail "no $dll was built"
    "$triple-strip" --strip-unneeded "$prefix/bin/$dll"
  done
  cp "$sdl2_source/debian/copyright" "$prefix/licenses/SDL2.txt"
  cp "$compat_source/debian/copyright" "$prefix/licenses/sdl12-compat.txt"
  cp "$mixer_source/debian/copyright" "$prefix/licenses/SDL_mixer.txt"
  echo "$versions" >"$prefix/versions.txt"
  echo "$libraries_recipe" >"$out/libraries.recipe"
}

if recipe_is_current "$out/libraries.recipe" "$libraries_recipe" && [ -f "$prefix/bin/SDL_mixer.dll" ]; then
  ok "the Windows libraries kept from an earlier run"
else
  make_libraries
  ok "built SDL 2, sdl12-compat and SDL_mixer (WAV alone) for Windows from Debian's sources"
fi
cp "$prefix/versions.txt" "$out/versions.txt"
while IFS= read -r line; do note "$line"; done <"$out/versions.txt"

# GoogleTest, for the suites that run under Wine; kept as the libraries are.
gtest_recipe="1 $(source_version "${gtest_source:-/nonexistent}" 2>/dev/null || true) $(sha256sum "$toolchain" | cut -d' ' -f1)"
if [ "$tests_wanted" = yes ]; then
  if recipe_is_current "$out/gtest.recipe" "$gtest_recipe" && [ -f "$prefix/lib/libgtest.a" ]; then
    ok "GoogleTest for Windows kept from an earlier run"
  else
    cmake_library "$gtest_source" "$out/googletest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    echo "$gtest_recipe" >"$out/gtest.recipe"
    ok "built GoogleTest $(source_version "$gtest_source") for Windows from Debian's source"
  fi
fi

# -------------------------------------------------------------------- game
# The icon: our desktop icon (data/icon.png, 64x64) as the one image of an
# .ico file, which holds a PNG as it is.
icon=$out/talven.ico
python3 - data/icon.png "$icon" <<'PYTHON'
import struct, sys
png = open(sys.argv[1], "rb").read()
width, height = struct.unpack(">II", png[16:24])
entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
open(sys.argv[2], "wb").write(struct.pack("<HHH", 0, 1, 1) + entry + png)
PYTHON

build=$out/game
configuration="$(sha256sum "$toolchain" | cut -d' ' -f1) $libraries_recipe"
if [ "$(cat "$build/configuration" 2>/dev/null)" != "$configuration" ]; then
  rm -rf "$build"
fi
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTALVEN_WINDOWS_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DTALVEN_WERROR=ON -DTALVEN_BENCHMARKS=OFF \
  -DTALVEN_TESTS="$([ "$tests_wanted" = yes ] && echo ON || echo OFF)" \
  -DTALVEN_WINDOWS_ICON="$icon" -DCMAKE_PREFIX_PATH="$prefix" >"$build/configure.log" 2>&1 ||
  fail "configuring the Windows build failed: $(tail -n 40 "$build/configure.log")"
echo "$configuration" >"$build/configuration"
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 ||
  fail "the Windows build failed: $(grep -m 20 -A 5 'error' "$build/build.log" || tail -n 60 "$build/build.log")"
ok "cross-built the game for Windows (warnings as errors)"

# --------------------------------------------------------------------- zip
# talven/: the program, stripped, the three libraries, data/ (what the game
# loads), the README for Windows players and every licence.
folder=$out/zip/talven
rm -rf "$out/zip" "$out/talven-windows.zip"
mkdir -p "$folder/data" "$folder/licenses"
"$triple-strip" -o "$folder/talven.exe" "$build/talven.exe"
cp "$prefix/bin/SDL.dll" "$prefix/bin/SDL2.dll" "$prefix/bin/SDL_mixer.dll" "$folder/"
cp data/*.bmp data/*.wav "$folder/data/"
cp LICENSE "$folder/licenses/TALVEN.txt"
cp "$prefix/licenses/"*.txt "$folder/licenses/"
cp "$out/versions.txt" "$folder/licenses/versions.txt"
# What is linked into talven.exe from the compiler: libstdc++ and libgcc
# (GCC's runtime library exception) and winpthreads (mingw-w64's notice).
for runtime in gcc-mingw-w64-base:libstdc++-libgcc mingw-w64-common:mingw-w64-winpthreads; do
  copyright=/usr/share/doc/${runtime%%:*}/copyright
  [ -f "$copyright" ] || fail "$copyright is missing (Debian package ${runtime%%:*})"
  cp "$copyright" "$folder/licenses/${runtime#*:}.txt"
done
# Windows players read text files with CRLF line ends.
sed 's/$/\r/' packaging/windows/README.txt >"$folder/README.txt"
for file in "$folder/licenses/"*.txt; do
  sed -i 's/\r\{0,1\}$/\r/' "$file"
done

# What the program asks of Windows: system libraries and ours, nothing of
# the compiler's (libstdc++, libgcc and winpthread are linked in).
allowed_dlls=" SDL.dll SDL2.dll SDL_mixer.dll KERNEL32.dll USER32.dll GDI32.dll ADVAPI32.dll SHELL32.dll ole32.dll OLEAUT32.dll IMM32.dll VERSION.dll WINMM.dll msvcrt.dll bcrypt.dll SETUPAPI.dll "
for binary in "$folder/talven.exe" "$folder/"*.dll; do
  while read -r dll; do
    [[ $allowed_dlls == *" $dll "* ]] || fail "$(basename "$binary") needs $dll, which is neither a system library nor in the zip"
  done < <("$triple-objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done

stamp=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$out/zip" -exec touch -h -d "@$stamp" {} +
(cd "$out/zip" && find talven | LC_ALL=C sort | TZ=UTC zip -q -X -9 -@ "$out/talven-windows.zip") ||
  fail "zip failed"
zip_size=$(stat -c %s "$out/talven-windows.zip")
[ "$zip_size" -le $((1536 * 1024)) ] || fail "talven-windows.zip is $zip_size bytes, above 1.5 MB"
ok "$out/talven-windows.zip: $zip_size bytes ($(du -k "$out/talven-windows.zip" | cut -f1) KiB), $(zipinfo -1 "$out/talven-windows.zip" | wc -l) entries"

# --------------------------------------------------------------- installer
version=$(sed -n 's/^project(talven VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
makensis -V2 -DSOURCE="$folder" -DICON="$icon" -DVERSION="$version" \
  -DOUTFILE="$out/talven-setup.exe" packaging/windows/installer.nsi >"$out/installer.log" 2>&1 ||
  fail "makensis failed: $(tail -n 20 "$out/installer.log")"
ok "$out/talven-setup.exe: $(stat -c %s "$out/talven-setup.exe") bytes, from $(makensis -VERSION)"
