#!/usr/bin/env bash
# labels: fast launchers
# resources: build-dir
# (cmake --install writes its manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The installed launcher and scripts/play.sh with a stand-in game: a save
# folder, or a data link, that someone other than the player (or root) owns
# or may write is refused in one line, before the game starts and before the
# link is touched (another user could otherwise swap the link for one to
# files of theirs); a data link is replaced by a new link in its place, never
# followed into the folder an old one points to, even when the old one comes
# back between the launcher's look and its new link. The cases of another
# owner need root (chown); the others run for anyone.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/launchers.sh
source scripts/lib/launchers.sh
install_launcher
installed_data=$(cd "$prefix/share/games/talven/data" && pwd -P)
mkdir "$work/their-data" "$work/elsewhere"

# fresh_saves: the player's own save folder, as the launcher makes it, with
# its data link pointing at $work/their-data.
fresh_saves() {
  rm -rf "$saves"
  run_as_player HOME="$work/home" "$launcher"
  expect_clean_exit "a first start"
  ln -sfn "$work/their-data" "$saves/data"
}

# Each row: how the folder or its link is made another's (a command run on
# them), then the words the launcher's line must hold. Rows that need root
# say so.
foreign_cases=(
  "chmod 0777 \$saves|every user may write it (mode 777)"
  "chmod 1777 \$saves|every user may write it (mode 1777)"
  "chmod 0703 \$saves|every user may write it (mode 703)"
)
if [ "$(id -u)" -eq 0 ]; then
  foreign_cases+=(
    "chown nobody \$saves|belongs to another user (uid $(id -u nobody))"
    "chgrp nogroup \$saves; chmod 0770 \$saves|its group (gid $(getent group nogroup | cut -d: -f3)) may write it"
    "chown -h nobody \$saves/data|the link $saves/data is not yours"
  )
else
  note "not root: the rows of another owner (chown) are not tried"
fi
for case in "${foreign_cases[@]}"; do
  make=${case%%|*} words=${case#*|}
  fresh_saves
  eval "${make//\$saves/\"\$saves\"}"
  run_as_player HOME="$work/home" "$launcher"
  [ "$status" -eq 1 ] || fail "$make: status $status instead of 1: $(cat "$work/err")"
  one_line "$make" "$words"
  [ ! -e "$record" ] || fail "$make: the game started"
  [ "$(readlink "$saves/data")" = "$work/their-data" ] || fail "$make: the data link was touched"
  note "$make -> $(cat "$work/err")"
done
chmod 0700 "$saves"
ok "installed launcher: a save folder or data link of another's is refused in one line, the game not started, the link untouched"

# The player's own group, when it is the player's alone (Debian's user
# private groups), may write the folder.
if [ "$(id -gn)" = "$(id -un)" ] && [ -z "$(getent group "$(id -g)" | cut -d: -f4)" ]; then
  fresh_saves
  chmod 0770 "$saves"
  run_as_player HOME="$work/home" "$launcher"
  expect_clean_exit "a save folder that the player's own group may write"
  recorded "data=$installed_data" "the player's own group"
  ok "installed launcher: a folder that only the player's own group may write is the player's"
else
  note "$(id -un)'s group $(id -gn) is not a private one: the row of the player's own group is not tried"
fi

# An old link to a folder is replaced, not followed into it; also when it
# comes back between the removal of the old link and the new one (a stand-in
# rm on the PATH plays another process that wins that race).
mkdir -p "$work/race-bin"
cat >"$work/race-bin/rm" <<EOF2
#!/bin/sh
/bin/rm "\$@" && for file in "\$@"; do
  [ "\$file" != "$saves/data" ] || ln -s "$work/elsewhere" "$saves/data"
done
EOF2
chmod 755 "$work/race-bin/rm"
player_path_before=$player_path
for bin in "" "$work/race-bin:"; do
  fresh_saves
  ln -sfn "$work/elsewhere" "$saves/data"
  player_path=$bin$player_path_before
  run_as_player HOME="$work/home" "$launcher"
  player_path=$player_path_before
  expect_clean_exit "an old link to a folder${bin:+, coming back}"
  recorded "data=$installed_data" "an old link to a folder${bin:+, coming back}"
  [ -z "$(ls -A "$work/elsewhere")" ] || fail "the launcher followed an old link into it: $(ls -A "$work/elsewhere")"
done
ok "installed launcher: an old link to a folder is replaced, never followed into that folder, even when it comes back"

# scripts/play.sh keeps its saves in the repository's top folder.
copy=$work/repo
mkdir -p "$copy/scripts" "$copy/packaging"
cp scripts/play.sh "$copy/scripts/"
cp packaging/game_runner.sh "$copy/packaging/"
# shellcheck disable=SC2016  # a script of its own expansions
printf '#!/bin/sh\necho "step $*" >>"$RECORD"\n' >"$copy/scripts/setup.sh"
chmod 755 "$copy/scripts/setup.sh"
chmod 0777 "$copy"
player_dir=$copy run_as_player HOME="$work/home" bash "$copy/scripts/play.sh"
chmod 0755 "$copy"
[ "$status" -eq 1 ] || fail "play.sh in a folder every user may write: status $status: $(cat "$work/err")"
one_line "play.sh in a folder every user may write" "every user may write it"
[ ! -e "$record" ] || fail "play.sh set up or built in a folder every user may write: $(cat "$record")"
ok "play.sh: a repository folder every user may write is refused in one line, before anything is set up or built"
