#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# The port for arm64 handhelds: port.json, gameinfo.xml, the screenshot and
# the submission folder ports/talven/ against the collection's format and its
# release script's rules (scripts/lib/check_port_folder.py), which also
# refuses a table of broken copies.
# Exits 77 (SKIPPED) where the cross compiler is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/handheld.sh
source scripts/lib/handheld.sh

handheld_begin port

python3 scripts/lib/check_port_folder.py "$submission" "$zip" "$highest" | sed "s/^/$name: ok: /" ||
  fail "the port's metadata or the submission folder breaks the collection's rules"
cmp -s "$submission/Talven.sh" "$scratch/unpacked/Talven.sh" || fail "the submission's Talven.sh is not the zip's"
(cd "$submission/talven" && find . -type f | LC_ALL=C sort) >"$scratch/submitted"
(cd "$port" && find . -type f ! -name port.json ! -name README.md ! -name screenshot.png ! -name gameinfo.xml |
  LC_ALL=C sort) >"$scratch/zipped"
cmp -s "$scratch/submitted" "$scratch/zipped" || fail "the submission's talven/ differs from the zip's: $(diff "$scratch/zipped" "$scratch/submitted")"

# Broken copies that the checker must refuse, each with the reason it gives.
# refused_for WHAT REASON: the checker refuses $scratch/broken, saying REASON.
mkdir -p "$scratch/broken-zip"
cp "$zip" "$scratch/broken-zip/talven.zip"
refused_for() {
  local status=0
  python3 scripts/lib/check_port_folder.py "$scratch/broken" "$scratch/broken-zip/talven.zip" "$highest" \
    >/dev/null 2>"$scratch/broken.err" || status=$?
  [ "$status" -eq 1 ] || fail "the checker passed $1"
  grep -qF -- "$2" "$scratch/broken.err" || fail "$1: the checker said $(cat "$scratch/broken.err")"
}
# Each case: what is broken | the reason given | where: port.json (a change
# of info, in Python) or the folder (a change of the folder $1, in sh) | the
# change.
broken_cases=(
  "the game's version as version|'version'|port.json|info['version'] = '0.1.0'"
  "title outside attr|'title', which the installer drops|port.json|info['title'] = 'TALVEN'"
  "min_glibc not the files'|min_glibc is '2.99'|port.json|info['attr']['min_glibc'] = '2.99'"
  "runtime as a string|runtime|port.json|info['attr']['runtime'] = 'none'"
  "rtr as a string|rtr|port.json|info['attr']['rtr'] = 'true'"
  "no porter|lacks 'porter'|port.json|del info['attr']['porter']"
  "a genre the collection lacks|genres holds 'puzzles'|port.json|info['attr']['genres'] = ['puzzles']"
  "a name not the zip's|not the zip's name|port.json|info['name'] = 'Talven.zip'"
  # The folder's own rules: a stray file, a screenshot of the wrong size, a
  # gameinfo.xml for another launcher.
  "a stray file|does not know|folder|touch \"\$1/notes.txt\""
  "a 320x240 screenshot|not 640x480|folder|printf '\\000\\000\\001\\100\\000\\000\\000\\360' | dd of=\"\$1/screenshot.png\" bs=1 seek=16 conv=notrunc status=none"
  "a 640x480 screenshot of smooth pixels|not crisp pixels|folder|python3 -c 'import struct, sys, zlib; rows = b\"\".join(b\"\\0\" + bytes((x * 7 + y // 2) % 256 for x in range(640 * 3)) for y in range(480)); chunk = lambda kind, body: struct.pack(\">I\", len(body)) + kind + body + struct.pack(\">I\", zlib.crc32(kind + body)); open(sys.argv[1], \"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\" + chunk(b\"IHDR\", struct.pack(\">IIBBBBB\", 640, 480, 8, 2, 0, 0, 0)) + chunk(b\"IDAT\", zlib.compress(rows)) + chunk(b\"IEND\", b\"\"))' \"\$1/screenshot.png\""
  "gameinfo.xml for another launcher|gameinfo.xml's path|folder|sed -i 's|./Talven.sh|./Other.sh|' \"\$1/gameinfo.xml\""
  "a script inside the port folder|script inside the port folder|folder|touch \"\$1/talven/run.sh\""
)
json_cases=0 folder_cases=0
for case in "${broken_cases[@]}"; do
  IFS='|' read -r what reason where change <<<"$case"
  rm -rf "$scratch/broken"
  cp -a "$submission" "$scratch/broken"
  if [ "$where" = port.json ]; then
    python3 -c 'import json, sys
path = sys.argv[1]
info = json.load(open(path))
exec(sys.argv[2])
json.dump(info, open(path, "w"))' "$scratch/broken/port.json" "$change"
    json_cases=$((json_cases + 1))
    refused_for "port.json with $what" "$reason"
  else
    sh -c "$change" _ "$scratch/broken"
    folder_cases=$((folder_cases + 1))
    refused_for "a submission with $what" "$reason"
  fi
done
ok "the checker refuses $json_cases broken port.json files and $folder_cases broken submission folders, each for its reason"

echo "$name: took $((SECONDS - start)) s"
