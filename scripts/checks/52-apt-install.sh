#!/usr/bin/env bash
# labels: slow package ci root
# alone: it installs the package system-wide and tells that nothing is written under /usr
# Only where CI=true (CI's machines are thrown away after the run; anywhere
# else the machine's packages are left alone, and the check is skipped): the
# Debian package from cpack installed with apt-get install ./talven_*.deb,
# with the stripped program, the data, the desktop entry, the icons and the
# manual page in place (man finds talven(6) and talven-bin(6)); talven from the PATH played as a player would (a fresh HOME,
# headless, scripted presses) twice, its saves first under
# ~/.local/share/talven, then under $XDG_DATA_HOME/talven (a stale data link
# there replaced, ~/.local/share untouched), with nothing written under /usr;
# then apt-get remove and dpkg --purge leave no file of the package and
# nothing named talven under /usr, and the player's saves in place.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
[ "${CI:-}" = true ] || skip "installs the package system-wide, only where CI=true"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || skip "installing a package needs root or sudo without a password"
  as_root=(sudo)
fi
require_tools desktop-file-validate dpkg-shlibdeps cpack file apt-get man
we_installed=no
before_cleanup() {
  if [ "$we_installed" = yes ]; then
    "${as_root[@]}" dpkg --purge talven >/dev/null 2>&1 || true
  fi
}
# shellcheck source=scripts/lib/package.sh
source scripts/lib/package.sh
make_deb

if grep -q 'installed' <<<"$(dpkg-query -W -f='${Status}' talven 2>/dev/null)"; then
  note "talven is installed already; purging it first"
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -qq talven >/dev/null
fi
leftovers=$(find /usr -xdev -name '*talven*' 2>/dev/null || true)
[ -z "$leftovers" ] || fail "files of ours are under /usr before installing: $leftovers"

we_installed=yes
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "./$(basename "$deb")") \
  >"$work/apt.log" 2>&1 || fail "apt-get install failed: $(cat "$work/apt.log")"
[ "$(dpkg-query -W -f='${Status}' talven)" = 'install ok installed' ] || fail "talven is not installed"
for path in /usr/games/talven /usr/games/talven-bin; do
  [ -x "$path" ] || fail "$path is not installed"
done
check_stripped /usr/games/talven-bin
check_data_dir /usr/share/games/talven/data
check_icons /usr
# A slimmed system's dpkg may be told to leave manual pages out.
if grep -qs '^path-exclude=*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/*; then
  note "this system's dpkg leaves manual pages out (path-exclude), so they are not looked for"
else
  check_manual /usr
  for page in talven talven-bin; do
    [ "$(man -w 6 "$page" 2>&1)" = /usr/share/man/man6/talven.6.gz ] ||
      fail "man does not find $page(6) in talven.6.gz: $(man -w 6 "$page" 2>&1)"
  done
fi
check_desktop_entry /usr/share/applications/talven.desktop /usr/games/talven
installed_list=$(dpkg -L talven)
ok "apt-get install ./$(basename "$deb"): /usr/games/talven, the stripped game, the data, the desktop entry, the icons and the manual are in place"

marker=$work/marker
sleep 1.1  # anything written from here on is newer than the marker
touch "$marker"
sleep 1.1
written_under_usr() { find /usr -xdev \( -newer "$marker" -o -cnewer "$marker" \) -print 2>/dev/null || true; }
home=$work/player
mkdir -p "$home"
saves=$home/.local/share/talven
play_session "talven from the package" "$saves" HOME="$home" talven
[ "$(readlink "$saves/data")" = /usr/share/games/talven/data ] || fail "data links to $(readlink "$saves/data")"
cp "$saves/autosave.tvn" "$work/first-autosave"
written=$(written_under_usr)
[ -z "$written" ] || fail "the game wrote under /usr: $written"
ok "talven (from the PATH) played a scripted session: exit 0, 64-byte ~/.local/share/talven/autosave.tvn, nothing written under /usr"

xdg=$work/xdg-data
mkdir -p "$xdg/talven"
ln -s /nonexistent/talven/data "$xdg/talven/data"
play_session "talven from the package with XDG_DATA_HOME" "$xdg/talven" HOME="$home" XDG_DATA_HOME="$xdg" talven
[ "$(readlink "$xdg/talven/data")" = /usr/share/games/talven/data ] || fail "the stale data link was not replaced"
cmp -s "$saves/autosave.tvn" "$work/first-autosave" || fail "the run with XDG_DATA_HOME changed ~/.local/share/talven"
written=$(written_under_usr)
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
