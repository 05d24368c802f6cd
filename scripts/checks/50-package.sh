#!/usr/bin/env bash
# Installing the game, as a player gets it:
#  1. cmake --install into a scratch prefix (with a space in its path): the
#     files and their places, the desktop entry, then the launcher's own rules
#     with a stand-in game that records how it was started, then the real game
#     through the launcher, headless, with scripted presses;
#  2. the Debian package, built with cpack from $BUILD_DIR: its control
#     fields and contents, and the game played through the launcher of the
#     package's tree unpacked into a scratch folder;
#  3. only where CI=true (CI's machines are thrown away after the run): the
#     package installed with apt, played through /usr/games/talven twice
#     (saves under ~/.local/share, then under $XDG_DATA_HOME) without writing
#     under /usr, then removed and purged without leaving anything behind.
#     Anywhere else the machine's packages are left alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
BUILD_DIR=${BUILD_DIR:-$repo/build}
name=50-package

fail() {
  echo "$name: FAIL: $*" >&2
  exit 1
}
ok() { echo "$name: ok: $*"; }

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
install_package=no
[ "${CI:-}" = true ] && install_package=yes

[ -f "$BUILD_DIR/CMakeCache.txt" ] || fail "no build in $BUILD_DIR (run scripts/build.sh normal first)"
for tool in desktop-file-validate dpkg-shlibdeps cpack file; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
cmake --build "$BUILD_DIR" --target talven press_shim >/dev/null
shim=$BUILD_DIR/harness/libpress_shim.so
[ -f "$shim" ] || fail "the press shim was not built: $shim"

work=$(mktemp -d)
chmod 755 "$work"  # apt reads the package as its own user
we_installed=no
cleanup() {
  if [ "$we_installed" = yes ]; then
    "${as_root[@]}" dpkg --purge talven >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/cwd"

# A start with scripted presses: new game, leave it (autosave), menu to quit,
# confirm.
PRESSES=3:10,10:11,14:2,16:10
HEADLESS=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TALVEN_VIRTUAL_TIME=1)

# Runs a command with only the environment given (as a player's session would
# have it) and the standard streams in $work/out and $work/err; sets $status.
# The player starts it from an empty folder of their own.
run_as_player() {
  status=0
  (cd "$work/cwd" && exec env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games "$@") \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
}

expect_clean_exit() {
  local what=$1
  [ "$status" -eq 0 ] || fail "$what: status $status, stderr: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$what printed on stdout: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "$what printed on stderr: $(cat "$work/err")"
}

# Every path under a tree with its type, size, mode and modification time.
snapshot() {
  find "$1" -printf '%y %s %m %T@ %p -> %l\n' | LC_ALL=C sort
}

# The files the game loads, by name, from the repository.
expected_data=$(cd data && ls -1 -- *.bmp *.wav | LC_ALL=C sort)
[ "$(echo "$expected_data" | grep -c '\.bmp$')" -eq 14 ] || fail "data/ should hold 14 pictures"
[ "$(echo "$expected_data" | grep -c '\.wav$')" -eq 4 ] || fail "data/ should hold 4 sounds"

check_data_dir() {
  local dir=$1 installed
  installed=$(cd "$dir" && ls -1A | LC_ALL=C sort)
  [ "$installed" = "$expected_data" ] || fail "$dir holds
$installed
instead of
$expected_data"
  local file
  for file in $expected_data; do
    cmp -s "data/$file" "$dir/$file" || fail "$dir/$file differs from data/$file"
  done
}

check_desktop_entry() {
  local entry=$1 exec=$2
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  grep -Fqx "Exec=$exec" "$entry" || fail "$entry: Exec is not $exec: $(grep '^Exec=' "$entry")"
  grep -qx 'Categories=Game;LogicGame;' "$entry" || fail "$entry: wrong Categories"
  grep -qx 'Icon=talven' "$entry" || fail "$entry: wrong Icon"
  grep -qx 'Type=Application' "$entry" || fail "$entry: wrong Type"
}

check_icon() {
  local icon=$1
  cmp -s data/icon.png "$icon" || fail "$icon is not data/icon.png"
  grep -q 'PNG image data, 64 x 64' <<<"$(file "$icon")" || fail "$icon is not a 64x64 PNG: $(file "$icon")"
}

# ---------------------------------------------------------------- from source
prefix="$work/games prefix"
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"
launcher=$prefix/games/talven
[ -x "$launcher" ] || fail "no launcher at $launcher"
[ "$(head -n 1 "$launcher")" = '#!/bin/sh' ] || fail "the launcher is not a sh script"
sh -n "$launcher" || fail "the launcher does not parse"
[ -x "$prefix/games/talven-bin" ] || fail "no game program at $prefix/games/talven-bin"
grep -q ELF <<<"$(file "$prefix/games/talven-bin")" || fail "talven-bin is not a program"
check_data_dir "$prefix/share/games/talven/data"
check_icon "$prefix/share/icons/hicolor/64x64/apps/talven.png"
# The prefix has a space in it, so the desktop entry quotes the command.
check_desktop_entry "$prefix/share/applications/talven.desktop" "\"$launcher\""
unexpected=$(cd "$prefix" && find . ! -type d | LC_ALL=C sort | grep -v \
  -e '^\./games/talven$' -e '^\./games/talven-bin$' -e '^\./share/games/talven/data/[^/]*$' \
  -e '^\./share/applications/talven\.desktop$' -e '^\./share/icons/hicolor/64x64/apps/talven\.png$' \
  -e '^\./share/doc/talven/copyright$' || true)
[ -z "$unexpected" ] || fail "cmake --install put unexpected files: $unexpected"
ok "cmake --install lays out games/, share/games/talven/data/ (14 pictures, 4 sounds), a valid desktop entry and the 64x64 icon"

# The launcher's rules, with a stand-in game that records its arguments, its
# working directory, its data link and its SDL settings, and exits with
# $FAKE_STATUS.
fake="$work/fake tree"
cp -a "$prefix" "$fake"
cat >"$fake/games/talven-bin" <<'EOF'
#!/bin/sh
{
  echo "args=$#"
  echo "pwd=$(pwd -P)"
  echo "data=$(readlink data)"
  echo "scaling=${SDL12COMPAT_WINDOW_SCALING-unset}"
  echo "method=${SDL12COMPAT_SCALE_METHOD-unset}"
  echo "vblank=${SDL12COMPAT_SYNC_TO_VBLANK-unset}"
  echo "pads=${SDL12COMPAT_USE_GAME_CONTROLLERS-unset}"
  echo "pacing=${TALVEN_PACING-unset}"
} >"$RECORD"
exit "${FAKE_STATUS:-0}"
EOF
chmod 755 "$fake/games/talven-bin"
fake_data=$(cd "$fake/share/games/talven/data" && pwd -P)
before_fake=$(snapshot "$fake")
record=$work/record
recorded() { grep -Fx "$1" "$record" >/dev/null || fail "$2: expected $1, recorded: $(tr '\n' ' ' <"$record")"; }

home=$work/home1
mkdir -p "$home"
run_as_player HOME="$home" RECORD="$record" "$fake/games/talven" one two
expect_clean_exit "the launcher"
recorded "args=0" "arguments are not passed on"
recorded "pwd=$home/.local/share/talven" "runs in ~/.local/share/talven"
recorded "data=$fake_data" "data links to the installed data"
recorded "scaling=3" "default window scaling"
recorded "method=nearest" "default scale method"
recorded "vblank=1" "default vsync"
recorded "pads=1" "default game-controller mode"
recorded "pacing=efficient" "default pacing"
[ "$(stat -c %a "$home/.local/share/talven")" = 700 ] || fail "the saves folder is not private"
ok "launcher: no arguments passed on, runs in ~/.local/share/talven (mode 700) with data linked, SDL12COMPAT and pacing defaults set"

run_as_player HOME="$home" RECORD="$record" SDL12COMPAT_WINDOW_SCALING=2 SDL12COMPAT_SCALE_METHOD=linear \
  SDL12COMPAT_SYNC_TO_VBLANK=0 SDL12COMPAT_USE_GAME_CONTROLLERS=0 TALVEN_PACING= "$fake/games/talven"
expect_clean_exit "the launcher with the player's settings"
recorded "pacing=" "the player's pacing, even an empty one"
recorded "scaling=2" "the player's window scaling"
recorded "method=linear" "the player's scale method"
recorded "vblank=0" "the player's vsync"
recorded "pads=0" "the player's game-controller mode"
ok "launcher: keeps the player's own SDL12COMPAT and pacing settings"

run_as_player HOME="$home" XDG_DATA_HOME="$work/xdg" RECORD="$record" "$fake/games/talven"
expect_clean_exit "the launcher with XDG_DATA_HOME"
recorded "pwd=$work/xdg/talven" "runs in \$XDG_DATA_HOME/talven"
run_as_player HOME="$home" XDG_DATA_HOME=relative/dir RECORD="$record" "$fake/games/talven"
expect_clean_exit "the launcher with a relative XDG_DATA_HOME"
recorded "pwd=$home/.local/share/talven" "a relative XDG_DATA_HOME is ignored"
[ -z "$(ls -A "$work/cwd")" ] || fail "the launcher wrote into the folder it was started from: $(ls -A "$work/cwd")"
ok "launcher: \$XDG_DATA_HOME/talven when set, a relative XDG_DATA_HOME ignored"

for old in /nonexistent/talven/data "$repo/data"; do
  rm -f "$home/.local/share/talven/data"
  ln -s "$old" "$home/.local/share/talven/data"
  run_as_player HOME="$home" RECORD="$record" "$fake/games/talven"
  expect_clean_exit "the launcher with an old link"
  recorded "data=$fake_data" "a link to $old is replaced"
done
rm "$home/.local/share/talven/data"
mkdir "$home/.local/share/talven/data"
touch "$home/.local/share/talven/data/mine"
rm -f "$record"
run_as_player HOME="$home" RECORD="$record" "$fake/games/talven"
[ "$status" -eq 1 ] || fail "a real data folder: status $status instead of 1"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "a real data folder: not one line on stderr: $(cat "$work/err")"
grep -q 'is not a link' "$work/err" || fail "a real data folder: unhelpful message: $(cat "$work/err")"
[ ! -e "$record" ] || fail "the game started with a real data folder in the way"
[ -e "$home/.local/share/talven/data/mine" ] || fail "the player's data folder was touched"
rm -r "$home/.local/share/talven/data"
ok "launcher: replaces a stale or foreign data link, leaves a real data folder alone with one line"

# (Status 252, no audio device, starts the game again silently: 55-launchers.)
for case in "255:video" "253:game pad" "7:status 7"; do
  code=${case%%:*} words=${case#*:}
  run_as_player HOME="$home" RECORD="$record" FAKE_STATUS="$code" "$fake/games/talven"
  [ "$status" -eq "$code" ] || fail "the game's status $code came back as $status"
  [ ! -s "$work/out" ] || fail "status $code: stdout: $(cat "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "status $code: not one line on stderr: $(cat "$work/err")"
  grep -q "$words" "$work/err" || fail "status $code: the line does not mention $words: $(cat "$work/err")"
  echo "$name:   status $code -> $(cat "$work/err")"
done
ok "launcher: passes the game's status on, with one line on stderr for each failure"

# Through a link on the PATH, and after the whole tree moved elsewhere.
mkdir -p "$work/bin"
ln -s "$fake/games/talven" "$work/bin/talven"
status=0
(cd "$work/cwd" && exec env -i PATH="$work/bin:/usr/bin:/bin" HOME="$home" RECORD="$record" talven) >"$work/out" 2>"$work/err" </dev/null || status=$?
expect_clean_exit "the launcher through a link on the PATH"
recorded "data=$fake_data" "through a link, data still links to the installed data"
[ "$(snapshot "$fake")" = "$before_fake" ] || fail "the launcher wrote into the install tree: $(diff <(echo "$before_fake") <(snapshot "$fake"))"
mv "$fake" "$work/moved"
run_as_player HOME="$home" RECORD="$record" "$work/moved/games/talven"
expect_clean_exit "the launcher of a moved tree"
recorded "data=$(cd "$work/moved/share/games/talven/data" && pwd -P)" "a moved tree's data is found"
ok "launcher: found through a link on the PATH and after the tree moved; never wrote into the tree"

# The real game through the launcher of the source install.
before_prefix=$(snapshot "$prefix")
home=$work/home2
mkdir -p "$home"
run_as_player HOME="$home" "${HEADLESS[@]}" LD_PRELOAD="$shim" TALVEN_PRESSES="$PRESSES" "$launcher"
expect_clean_exit "the installed game"
[ "$(stat -c %s "$home/.local/share/talven/autosave.tvn" 2>/dev/null)" = 64 ] ||
  fail "no 64-byte autosave in ~/.local/share/talven: $(ls -la "$home/.local/share/talven" 2>&1)"
[ "$(snapshot "$prefix")" = "$before_prefix" ] || fail "the game wrote into the install tree"
rm -f "$home/.local/share/talven/autosave.tvn"
run_as_player HOME="$home" "${HEADLESS[@]}" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent/talven-audio \
  LD_PRELOAD="$shim" TALVEN_PRESSES="$PRESSES" "$launcher"
[ "$status" -eq 0 ] || fail "the installed game without an audio device: status $status, stderr: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'without sound' "$work/err" ||
  fail "not one line saying the game plays without sound: $(cat "$work/err")"
[ "$(stat -c %s "$home/.local/share/talven/autosave.tvn" 2>/dev/null)" = 64 ] ||
  fail "without an audio device, no 64-byte autosave: $(ls -la "$home/.local/share/talven" 2>&1)"
ok "the source-installed game played a scripted session (64-byte autosave, exit 0), also without an audio device (silently, with one line)"

# ------------------------------------------------------------ Debian package
deb_dir=$work/deb
mkdir -m 755 "$deb_dir"
(cd "$BUILD_DIR" && cpack -G DEB -B "$deb_dir") >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$deb_dir"/talven_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single talven_*.deb: $(ls "$deb_dir")"
deb=${debs[0]}
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = talven ] || fail "package name $(field Package)"
[ "$(field Section)" = games ] || fail "section $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
grep -q 'TALVEN team' <<<"$(field Maintainer)" || fail "maintainer $(field Maintainer)"
grep -q 'libsdl1.2debian' <<<"$(field Depends)" || fail "no SDL in Depends: $(field Depends)"
grep -q 'libsdl-mixer1.2' <<<"$(field Depends)" || fail "no SDL_mixer in Depends: $(field Depends)"
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
if [ -n "$project_version" ]; then
  [ "$(field Version)" = "$project_version" ] || fail "version $(field Version) is not the project's $project_version"
else
  echo "$name:   the project sets no version; the package says $(field Version)"
fi
echo "$name:   $(basename "$deb"): Version $(field Version), Depends: $(field Depends)"
file_list=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/games/talven /usr/games/talven-bin /usr/share/games/talven/data/font.bmp \
  /usr/share/applications/talven.desktop /usr/share/icons/hicolor/64x64/apps/talven.png \
  /usr/share/doc/talven/copyright; do
  grep -Fqx "$path" <<<"$file_list" || fail "the package lacks $path"
done
echo "$file_list" | grep -v -e '^/usr/' -e '^/$' && fail "the package has files outside /usr"
ok "cpack made $(basename "$deb"): section games, Depends on SDL and SDL_mixer, everything under /usr"

# The package's tree, unpacked where nothing else looks: its files, and the
# game played through its own launcher.
root=$work/unpacked
dpkg-deb -x "$deb" "$root"
for path in /usr/games/talven /usr/games/talven-bin; do
  [ -x "$root$path" ] || fail "the package's $path is not a program"
done
case $(file -b "$root/usr/games/talven-bin") in
  *", stripped"*) ;;
  *) fail "the package's talven-bin is not a stripped program: $(file -b "$root/usr/games/talven-bin")" ;;
esac
check_data_dir "$root/usr/share/games/talven/data"
check_icon "$root/usr/share/icons/hicolor/64x64/apps/talven.png"
head -n 1 "$root/usr/share/doc/talven/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the package's copyright file is not in Debian's machine-readable format"
check_desktop_entry "$root/usr/share/applications/talven.desktop" /usr/games/talven
before_root=$(snapshot "$root")
home=$work/unpacked-player
mkdir -p "$home"
run_as_player HOME="$home" "${HEADLESS[@]}" LD_PRELOAD="$shim" TALVEN_PRESSES="$PRESSES" "$root/usr/games/talven"
expect_clean_exit "the unpacked package's launcher"
[ "$(stat -c %s "$home/.local/share/talven/autosave.tvn" 2>/dev/null)" = 64 ] ||
  fail "no 64-byte autosave in ~/.local/share/talven: $(ls -la "$home/.local/share/talven" 2>&1)"
[ "$(readlink "$home/.local/share/talven/data")" = "$(cd "$root/usr/share/games/talven/data" && pwd -P)" ] ||
  fail "data links to $(readlink "$home/.local/share/talven/data")"
[ "$(snapshot "$root")" = "$before_root" ] || fail "the game wrote into the package's tree"
ok "the unpacked package: stripped game, data, desktop entry and icon; its launcher played a scripted session (64-byte autosave) without writing into the tree"

if [ "$install_package" != yes ]; then
  echo "$name: not installing the package system-wide outside CI (CI=true does)"
  exit 0
fi

if grep -q 'installed' <<<"$(dpkg-query -W -f='${Status}' talven 2>/dev/null)"; then
  echo "$name: talven is installed already; purging it first"
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -qq talven >/dev/null
fi
leftovers=$(find /usr -xdev -name '*talven*' 2>/dev/null || true)
[ -z "$leftovers" ] || fail "files of ours are under /usr before installing: $leftovers"

we_installed=yes
(cd "$deb_dir" && DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "./$(basename "$deb")") \
  >"$work/apt.log" 2>&1 || fail "apt-get install failed: $(cat "$work/apt.log")"
[ "$(dpkg-query -W -f='${Status}' talven)" = 'install ok installed' ] || fail "talven is not installed"
for path in /usr/games/talven /usr/games/talven-bin; do
  [ -x "$path" ] || fail "$path is not installed"
done
game_description=$(file -b /usr/games/talven-bin)
case $game_description in
  *", stripped"*) ;;
  *) fail "/usr/games/talven-bin is not a stripped program: $game_description" ;;
esac
check_data_dir /usr/share/games/talven/data
check_icon /usr/share/icons/hicolor/64x64/apps/talven.png
check_desktop_entry /usr/share/applications/talven.desktop /usr/games/talven
installed_list=$(dpkg -L talven)
ok "apt-get install ./$(basename "$deb"): /usr/games/talven, the stripped game, the data, the desktop entry and the icon are in place"

marker=$work/marker
sleep 1.1  # anything written from here on is newer than the marker
touch "$marker"
sleep 1.1
home=$work/player
mkdir -p "$home"
run_as_player HOME="$home" "${HEADLESS[@]}" LD_PRELOAD="$shim" TALVEN_PRESSES="$PRESSES" talven
expect_clean_exit "talven from the package"
saves=$home/.local/share/talven
[ "$(stat -c %s "$saves/autosave.tvn" 2>/dev/null)" = 64 ] ||
  fail "no 64-byte autosave in ~/.local/share/talven: $(ls -la "$saves" 2>&1)"
[ "$(readlink "$saves/data")" = /usr/share/games/talven/data ] || fail "data links to $(readlink "$saves/data")"
cp "$saves/autosave.tvn" "$work/first-autosave"
written=$(find /usr -xdev \( -newer "$marker" -o -cnewer "$marker" \) -print 2>/dev/null || true)
[ -z "$written" ] || fail "the game wrote under /usr: $written"
ok "talven (from the PATH) played a scripted session: exit 0, 64-byte ~/.local/share/talven/autosave.tvn, nothing written under /usr"

xdg=$work/xdg-data
mkdir -p "$xdg/talven"
ln -s /nonexistent/talven/data "$xdg/talven/data"
run_as_player HOME="$home" XDG_DATA_HOME="$xdg" "${HEADLESS[@]}" LD_PRELOAD="$shim" TALVEN_PRESSES="$PRESSES" talven
expect_clean_exit "talven from the package with XDG_DATA_HOME"
[ "$(stat -c %s "$xdg/talven/autosave.tvn" 2>/dev/null)" = 64 ] ||
  fail "no 64-byte autosave in \$XDG_DATA_HOME/talven: $(ls -la "$xdg/talven" 2>&1)"
[ "$(readlink "$xdg/talven/data")" = /usr/share/games/talven/data ] || fail "the stale data link was not replaced"
cmp -s "$saves/autosave.tvn" "$work/first-autosave" || fail "the run with XDG_DATA_HOME changed ~/.local/share/talven"
written=$(find /usr -xdev \( -newer "$marker" -o -cnewer "$marker" \) -print 2>/dev/null || true)
[ -z "$written" ] || fail "the game wrote under /usr: $written"
ok "with XDG_DATA_HOME the saves land in \$XDG_DATA_HOME/talven (stale link replaced), ~/.local/share untouched"

DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove -y talven >"$work/apt.log" 2>&1 ||
  fail "apt-get remove failed: $(cat "$work/apt.log")"
# After the removal apt no longer knows the package (it came from a file), so
# whatever dpkg still keeps of it is purged by dpkg.
"${as_root[@]}" dpkg --purge talven >"$work/apt.log" 2>&1 || fail "dpkg --purge failed: $(cat "$work/apt.log")"
we_installed=no
if grep -q 'installed\|config-files' <<<"$(dpkg-query -W -f='${Status}' talven 2>/dev/null)"; then
  fail "talven is still known to dpkg: $(dpkg-query -W -f='${Status}' talven)"
fi
while IFS= read -r path; do
  case $path in
    /usr/share/games/talven* | /usr/games/talven*) [ ! -e "$path" ] || fail "$path is left after removal" ;;
    *) [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left after removal" ;;
  esac
done <<<"$installed_list"
leftovers=$(find /usr -xdev -name '*talven*' 2>/dev/null || true)
[ -z "$leftovers" ] || fail "left under /usr after purge: $leftovers"
[ -f "$saves/autosave.tvn" ] || fail "removing the package touched the player's saves"
ok "apt-get remove + dpkg --purge: every file of the package is gone, nothing named talven is left under /usr, the player's saves stay"
