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
broken_cases=(
  "the game's version as version|'version'|info['version'] = '0.1.0'"
  "title outside attr|'title', which the installer drops|info['title'] = 'TALVEN'"
  "min_glibc not the files'|min_glibc is '2.99'|info['attr']['min_glibc'] = '2.99'"
  "runtime as a string|runtime|info['attr']['runtime'] = 'none'"
  "rtr as a string|rtr|info['attr']['rtr'] = 'true'"
  "no porter|lacks 'porter'|del info['attr']['porter']"
  "a genre the collection lacks|genres holds 'puzzles'|info['attr']['genres'] = ['puzzles']"
  "a name not the zip's|not the zip's name|info['name'] = 'Talven.zip'"
)
for case in "${broken_cases[@]}"; do
  IFS='|' read -r what reason change <<<"$case"
  rm -rf "$scratch/broken"
  cp -a "$submission" "$scratch/broken"
  python3 -c 'import json, sys
path = sys.argv[1]
info = json.load(open(path))
exec(sys.argv[2])
json.dump(info, open(path, "w"))' "$scratch/broken/port.json" "$change"
  mkdir -p "$scratch/broken-zip"
  cp "$zip" "$scratch/broken-zip/talven.zip"
  status=0
  python3 scripts/lib/check_port_folder.py "$scratch/broken" "$scratch/broken-zip/talven.zip" "$highest" \
    >/dev/null 2>"$scratch/broken.err" || status=$?
  [ "$status" -eq 1 ] || fail "the checker passed port.json with $what"
  grep -qF -- "$reason" "$scratch/broken.err" || fail "$what: the checker said $(cat "$scratch/broken.err")"
done
# And the folder's own rules: a stray file, a screenshot of the wrong size,
# a gameinfo.xml for another launcher.
folder_cases=(
  "a stray file|does not know|touch \"\$1/notes.txt\""
  "a 320x240 screenshot|not 640x480|printf '\\000\\000\\001\\100\\000\\000\\000\\360' | dd of=\"\$1/screenshot.png\" bs=1 seek=16 conv=notrunc status=none"
  "a 640x480 screenshot of smooth pixels|not crisp pixels|python3 -c 'import struct, sys, zlib; rows = b\"\".join(b\"\\0\" + bytes((x * 7 + y // 2) % 256 for x in range(640 * 3)) for y in range(480)); chunk = lambda kind, body: struct.pack(\">I\", len(body)) + kind + body + struct.pack(\">I\", zlib.crc32(kind + body)); open(sys.argv[1], \"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\" + chunk(b\"IHDR\", struct.pack(\">IIBBBBB\", 640, 480, 8, 2, 0, 0, 0)) + chunk(b\"IDAT\", zlib.compress(rows)) + chunk(b\"IEND\", b\"\"))' \"\$1/screenshot.png\""
  "gameinfo.xml for another launcher|gameinfo.xml's path|sed -i 's|./Talven.sh|./Other.sh|' \"\$1/gameinfo.xml\""
  "a script inside the port folder|script inside the port folder|touch \"\$1/talven/run.sh\""
)
for case in "${folder_cases[@]}"; do
  IFS='|' read -r what reason change <<<"$case"
  rm -rf "$scratch/broken"
  cp -a "$submission" "$scratch/broken"
  sh -c "$change" _ "$scratch/broken"
  status=0
  python3 scripts/lib/check_port_folder.py "$scratch/broken" "$scratch/broken-zip/talven.zip" "$highest" \
    >/dev/null 2>"$scratch/broken.err" || status=$?
  [ "$status" -eq 1 ] || fail "the checker passed a submission with $what"
  grep -qF -- "$reason" "$scratch/broken.err" || fail "$what: the checker said $(cat "$scratch/broken.err")"
done
ok "the checker refuses ${#broken_cases[@]} broken port.json files and ${#folder_cases[@]} broken submission folders, each for its reason"

echo "$name: took $((SECONDS - start)) s"
