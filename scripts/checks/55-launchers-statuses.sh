#!/usr/bin/env bash
# labels: fast launchers
# resources: build-dir
# (cmake --install writes its manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The installed launcher and the game runner it shares with the other
# launchers (packaging/game_runner.sh), with a stand-in game: the game's
# failures (255, 253, any other status) come back with one line each, and the
# line for 255 names a display only when the game was to use one; a game
# without an audio device (status 252) is started again with SDL's silent
# audio driver, with one line saying so, or, where no audio device can open at
# all, starts silently at once; a save folder that cannot be written gets one
# warning line.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/launchers.sh
source scripts/lib/launchers.sh
install_launcher

# A game that fails, or cannot open an audio device. Each row: what the game
# does (statuses loud/silent), what the player set, then the status, the
# number of starts and the words of the one or two lines expected.
status_cases=(
  "252/0|default|0|2|plays without sound"
  "252/252|default|252|2|not even SDL's silent one"
  "252/252|dummy|252|1|not even SDL's silent one"
  "255/255|default|255|1|video"
  "253/253|default|253|1|game pad"
  "7/0|default|7|1|status 7"
  "255/0|pulseaudio|0|2|sound driver pulseaudio (SDL_AUDIODRIVER) could not start"
  "255/255|jack|255|2|could not start its video"
  "255/0|default|255|1|could not start its video"
  "255/255|dummy|255|1|could not start its video"
)
for case in "${status_cases[@]}"; do
  IFS='|' read -r statuses setting expect_status expect_runs words <<<"$case"
  driver=()
  [ "$setting" = default ] || driver=(SDL_AUDIODRIVER="$setting")
  run_as_player HOME="$work/home" STAND_IN_STATUS="${statuses%/*}" STAND_IN_SILENT_STATUS="${statuses#*/}" \
    "${driver[@]}" "$launcher"
  [ "$status" -eq "$expect_status" ] || fail "$case: status $status"
  [ "$(runs)" -eq "$expect_runs" ] || fail "$case: started $(runs) times: $(cat "$record")"
  [ "$expect_runs" -eq 1 ] || [ "$(grep -c '^SDL_AUDIODRIVER=dummy$' "$record")" -eq 1 ] ||
    fail "$case: the second start is not silent: $(cat "$record")"
  [ ! -s "$work/out" ] || fail "$case: stdout: $(cat "$work/out")"
  grep -q -- "$words" "$work/err" || fail "$case: stderr does not say '$words': $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq "$((expect_runs == 2 && expect_status != 0 ? 2 : 1))" ] ||
    fail "$case: stderr: $(cat "$work/err")"
  note "game $statuses, audio $setting -> status $status, $(runs) start(s): $(tr '\n' ' ' <"$work/err")"
done
ok "installed launcher: passes the game's status on with one line for each failure; without an audio device the game starts again silently with one line; it does not loop"

# Where no audio device can open at all (no sound card, no sound server, as
# in CI), the game starts once, with SDL's silent driver, and the line saying
# so comes after it has played; unless the player named a driver. Each row:
# the game's status, the driver the player set, then the status, the driver
# the game got and the words of the one line (- for none).
if found=$(no_sound_device_here); then
  preset_cases=(
    "0|default|0|dummy|played without sound"
    "255|default|255|dummy|could not start its video"
    "252|default|252|dummy|not even SDL's silent one"
    "0|pulseaudio|0|pulseaudio|-"
  )
  player_env_before=("${player_env[@]}")
  player_env=()
  for case in "${preset_cases[@]}"; do
    IFS='|' read -r game_status setting expect_status expect_driver words <<<"$case"
    driver=()
    [ "$setting" = default ] || driver=(SDL_AUDIODRIVER="$setting")
    run_as_player HOME="$work/home" STAND_IN_STATUS="$game_status" "${driver[@]}" "$launcher"
    [ "$status" -eq "$expect_status" ] || fail "no audio device, $case: status $status: $(cat "$work/err")"
    [ "$(runs)" -eq 1 ] || fail "no audio device, $case: started $(runs) times"
    recorded "SDL_AUDIODRIVER=$expect_driver" "no audio device, $case"
    if [ "$words" = - ]; then
      expect_clean_exit "no audio device, $case"
    else
      one_line "no audio device, $case" "$words"
    fi
  done
  # What may offer a device leaves the choice to SDL. Each row: a file made
  # (under the folders given), then the settings.
  mkdir -m 700 "$work/runtime" "$work/pipewire"
  possible_cases=(
    "$work/runtime/pulse/native|XDG_RUNTIME_DIR=$work/runtime"
    "$work/runtime/pipewire-0|XDG_RUNTIME_DIR=$work/runtime"
    "$work/pipewire/pipewire-0|PIPEWIRE_RUNTIME_DIR=$work/pipewire"
    "$work/home/.asoundrc|"
    "$work/home/.config/alsa/asoundrc|"
    "-|PIPEWIRE_REMOTE=pipewire-7"
    "-|ALSA_CONFIG_PATH=$work/alsa.conf"
  )
  for case in "${possible_cases[@]}"; do
    IFS='|' read -r made settings <<<"$case"
    [ "$made" = - ] || { mkdir -p "$(dirname "$made")" && touch "$made"; }
    read -r -a given <<<"$settings"
    run_as_player HOME="$work/home" "${given[@]}" "$launcher"
    [ "$made" = - ] || rm -f "$made"
    expect_clean_exit "a device may open ($case)"
    recorded "SDL_AUDIODRIVER unset" "a device may open ($case)"
  done
  player_env=("${player_env_before[@]}")
  ok "installed launcher: where no audio device can open, the game starts once, silently, with one line after it (none when it could not start); a sound server's socket or name, or an ALSA configuration, leaves the driver to SDL"
else
  note "this machine offers a sound device ($found): the start without any is not tried"
fi

# A game that cannot start (255): the line names the display only when the
# game was to use one. Each row: the settings, then words the line must
# hold and words it must not.
display_cases=(
  "SDL_VIDEODRIVER=dummy|SDL_VIDEODRIVER=dummy|display"
  "SDL_VIDEODRIVER=offscreen|SDL_VIDEODRIVER=offscreen|display"
  "DISPLAY=:4711|is a display available?|no display"
  "SDL_VIDEODRIVER=x11|is a display available?|no display"
  "WAYLAND_DISPLAY=wayland-9|is a display available?|no display"
  "-|no display was given|is a display available?"
)
for case in "${display_cases[@]}"; do
  IFS='|' read -r setting words not_words <<<"$case"
  given=()
  [ "$setting" = - ] || given=("$setting")
  run_as_player HOME="$work/home" STAND_IN_STATUS=255 "${given[@]}" "$launcher"
  [ "$status" -eq 255 ] || fail "255 with $setting: status $status"
  one_line "255 with $setting" "$words"
  ! grep -qF -- "$not_words" "$work/err" || fail "255 with $setting: the line says '$not_words': $(cat "$work/err")"
  note "255 with $setting -> $(cat "$work/err")"
done
ok "installed launcher: a game that cannot start is explained without blaming a display it never tried"

# A save folder that cannot be written, in a way that binds root too (a
# read-only bind mount in a private mount namespace), else by its mode: one
# warning line at the start, and the game still plays.
unwritable=()
if [ "$(id -u)" -eq 0 ]; then
  if unshare -m true 2>/dev/null; then
    # shellcheck disable=SC2016  # expanded by the inner shell
    unwritable=(unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' sh "$saves")
  fi
else
  unwritable=(chmod-0555)
fi
if [ "${#unwritable[@]}" -eq 0 ]; then
  note "skipped the unwritable save folder: root may not make a private mount here (unshare -m)"
else
  run_as_player HOME="$work/home" "$launcher"
  if [ "$status" -ne 0 ] || [ -s "$work/err" ]; then
    fail "a writable save folder: status $status: $(cat "$work/err")"
  fi
  if [ "${unwritable[0]}" = chmod-0555 ]; then
    chmod 0555 "$saves"
    run_as_player HOME="$work/home" "$launcher"
    chmod 0755 "$saves"
  else
    run_as_player HOME="$work/home" "${unwritable[@]}" "$launcher"
  fi
  [ "$status" -eq 0 ] || fail "an unwritable save folder: status $status: $(cat "$work/err")"
  [ "$(runs)" -eq 1 ] || fail "an unwritable save folder: the game did not run once"
  one_line "an unwritable save folder" "cannot be written"
  note "unwritable save folder -> $(cat "$work/err")"
  ok "installed launcher: a save folder that cannot be written gets one warning line, and the game plays"
fi
