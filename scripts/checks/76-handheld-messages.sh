#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# What the player of the port for arm64 handhelds is told, on the screen
# (pm_message) and in log.txt, by the launcher Talven.sh from the unpacked
# zip, with the stand-in control folder and game of
# scripts/lib/handheld_control.sh: a game that could not start names the
# data files that are missing or cannot be read; a game folder that cannot
# be written plays without saves and says so (its log in the temporary
# folder), and where not even that can be written the refusal names both
# folders once; a card with too little free space for the saves gets a
# warning, and the game plays. The read-only folder and the full card are
# made in a mount namespace of the launcher's own, skipped where none can be
# made here.
# Exits 77 (SKIPPED) where the cross compiler is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/handheld.sh
source scripts/lib/handheld.sh

handheld_begin stand-ins
write_control 640 480

# shown WORDS WHAT: pm_message showed one message, which says WORDS.
shown() {
  note "$2: on screen: $(cat "$control/messages" 2>/dev/null)"
  if [ "$(wc -l <"$control/messages" 2>/dev/null)" != 1 ] || ! grep -qF -- "$1" "$control/messages"; then
    fail "$2: pm_message did not show '$1': $(cat "$control/messages" 2>&1)"
  fi
  rm -f "$control/messages"
}

# A game that cannot start (255) without one of its data files, or with one
# that cannot be read (a folder in its place binds root too).
data=$standin/talven/data
for case in "missing font.bmp|rm $data/font.bmp" "unreadable sfx2.wav|rm $data/sfx2.wav; mkdir $data/sfx2.wav"; do
  IFS='|' read -r what change <<<"$case"
  file=${what#* }
  cp -a "$data" "$scratch/data-kept"
  sh -c "$change"
  launch "$standin/Talven.sh" STAND_IN_STATUS=255
  rm -rf "$data"
  mv "$scratch/data-kept" "$data"
  [ "$status" -eq 255 ] || fail "$what: status $status instead of the game's 255: $(cat "$log")"
  grep -q "missing or cannot be read: talven/data/$file; install the port again" "$log" ||
    fail "$what: log.txt does not name talven/data/$file: $(cat "$log")"
  shown "TALVEN stopped: these files of the game are missing or cannot be read: talven/data/$file;" "$what"
  quiet "a launcher whose game could not start"
done
ok "a game that could not start for a missing or unreadable data file names it, in log.txt and on screen"

# The game folder read-only: the game plays, without saves, and says so.
if mounts_in_private "$standin/talven" "$read_only"; then
  launch "$standin/Talven.sh"
  launch_in=()
  tmp_log=$scratch/tmp/talven-log.txt
  [ "$status" -eq 0 ] || fail "a read-only game folder: status $status: $(cat "$tmp_log" "$scratch/err" 2>&1)"
  grep -q "cannot be written: the game plays, but neither the best score nor a game left in progress is saved" \
    "$tmp_log" || fail "a read-only game folder: the log in the temporary folder: $(cat "$tmp_log" 2>&1)"
  shown "TALVEN: the folder $(cd "$standin/talven" && pwd -P) cannot be written: the game plays, but nothing is saved." \
    "a read-only game folder"
  recorded run "the game in a read-only folder"
  quiet "a launcher in a read-only folder"
  note "a read-only game folder: log: $(grep 'cannot be written' "$tmp_log")"
  # Nor the temporary folder (a file in its place): refused, naming each once.
  mounts_in_private "$standin/talven" "$read_only"
  touch "$scratch/not-a-folder"
  launch "$standin/Talven.sh" TMPDIR="$scratch/not-a-folder"
  launch_in=()
  [ "$status" -eq 1 ] || fail "nowhere to write log.txt: status $status"
  words="neither $(cd "$standin/talven" && pwd -P) nor $scratch/not-a-folder can be written"
  grep -qF "$words" "$scratch/err" || fail "nowhere to write log.txt: stderr: $(cat "$scratch/err")"
  shown "TALVEN cannot start: $words" "nowhere to write log.txt"
  [ ! -e "$record" ] || fail "the game started with nowhere to write log.txt"
  ok "a read-only game folder plays without saves and says so on screen; with nowhere for log.txt the refusal names both folders once"
else
  note "skipped the read-only game folder: no mount namespace can be made here (unshare --mount)"
fi

# A card with a few KiB free: a warning, and the game plays.
if mounts_in_private "$standin/talven" "$full_card"; then
  launch "$standin/Talven.sh"
  launch_in=()
  rm -rf "$standin/talven.kept"
  [ "$status" -eq 0 ] || fail "a full card: status $status: $(cat "$scratch/err")"
  recorded run "the game on a full card"
  shown "TALVEN: the card is full (" "a full card"
  ok "a card with a few KiB free gets a warning on screen that the game will not be saved, and the game plays"
else
  note "skipped the full card: no mount namespace can be made here (unshare --mount)"
fi

echo "$name: took $((SECONDS - start)) s"
