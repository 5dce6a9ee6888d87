#!/usr/bin/env bash
# Starts the game from the demo data folder. With a display the game runs until the player quits.
# Without one (a build machine) it runs on Xvfb for a few seconds, a picture of the screen is
# kept beside the demo data, and the game is asked to quit as a window manager would (SDL turns
# SIGTERM into a quit request), so the run still ends through the game's own shutdown. Without
# -fast the keys pass the intro and take the menus' set-up into a race; a fast start (-fast) goes
# straight there. Either way the accelerate key is held for a few seconds once the race is under way.
# ARGS (words split at blanks) goes to the game's command line, e.g. ARGS=-fast for the demo level.
set -euo pipefail
build=${1:?usage: run-game.sh BUILD_DIR [seconds]}
seconds=${2:-6}
# A fast start: the seconds after the first ones until the countdown has surely said "GO!" (a key
# already held then does not drive), and how long the accelerate key is then held before the
# picture is taken.
go_wait=6
drive=4
build=$(cd "$build" && pwd)
read -r -a game_args <<<"${ARGS:-}"
data="$build/demo"
mkdir -p "$data"
if [ -x "$build/tools/kdemo" ]; then
  "$build/tools/kdemo" "$data"
fi
cd "$data"
# The picture and the sound of an earlier run are not this run's: what is reported below is only
# what this run made.
rm -f screen.png sound.wav

set +e
if [ -n "${DISPLAY:-}" ]; then
  "$build/kestrundo" "${game_args[@]}"
  code=$?
else
  # Nobody can answer a message box here: boxes are answered and written to the terminal.
  export KESTRUNDO_MSGBOX_ANSWERS=${KESTRUNDO_MSGBOX_ANSWERS-}
  # Nor is there a sound card: what the game plays is written to a wave file beside the picture.
  printf '[general]\ndrivers = wave\n[wave]\nfile = %s\n' "$data/sound.wav" >"$data/alsoft-headless.conf"
  export ALSOFT_CONF="$data/alsoft-headless.conf"
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    game_bin=$1 seconds=$2 picture=$3 go_wait=$4 drive=$5
    shift 5
    "$game_bin" "$@" & game=$!
    # A game that ends at once (another copy running, a start-up that stopped) leaves nothing to
    # play or to picture: its own lines above say why.
    for ((tenth = 0; tenth < seconds * 10; ++tenth)); do
      kill -0 "$game" 2>/dev/null || { wait "$game"; exit; }
      sleep 0.1
    done
    # A player at the keys.
    fast=0
    for word in "$@"; do [ "$word" = -fast ] && fast=1; done
    held=
    if command -v xdotool >/dev/null; then
      win=$(xdotool search --name Kestrundo 2>/dev/null | head -1)
      if [ -n "$win" ]; then
        xdotool windowfocus "$win" 2>/dev/null
        if [ "$fast" = 1 ]; then
          # Straight into the race: once the countdown has said "GO!" the player holds the
          # accelerate key, so the picture and the sound catch the truck driving.
          sleep "$go_wait"
          xdotool keydown Up && held=Up
          sleep "$drive"
        else
          # A key for each intro picture left and for the "Press Any Key" page, then a move of
          # the mouse.
          for key in 1 2 3 4 5 6 7; do xdotool key space; sleep 0.3; done
          # The mouse moves over the window; the game draws its pointer where it stands.
          for step in 1 2 3 4 5 6; do xdotool mousemove_relative -- 20 12; sleep 0.1; done
          sleep 1.5
          # Enter takes the set-up as it stands: a circuit race, the driver, the truck, the track
          # and "ready to go"; the level loads and the countdown runs, then the player drives.
          for step in mode driver truck track ready; do xdotool key Return; sleep 1; done
          sleep "$go_wait"
          xdotool keydown Up && held=Up
          sleep "$drive"
        fi
      fi
    fi
    import -window root "$picture" 2>/dev/null || true
    [ -n "$held" ] && xdotool keyup "$held" 2>/dev/null
    kill -TERM "$game" 2>/dev/null
    wait "$game"' run-game "$build/kestrundo" "$seconds" "$data/screen.png" "$go_wait" "$drive" "${game_args[@]}"
  code=$?
  [ -f "$data/screen.png" ] && echo "screen picture: $data/screen.png"
  [ -s "$data/sound.wav" ] && echo "sound played: $data/sound.wav"
fi
# 0 after a normal run; 1 when start-up stopped early, 2 when the run recorded an error.
case $code in
  0) echo "kestrundo ended normally" ;;
  1) echo "kestrundo stopped during its start-up (exit code 1): the lines above or its warning log say why" ;;
  2) echo "kestrundo recorded an error (exit code 2): see its warning log" ;;
  *) echo "kestrundo ended with exit code $code" ;;
esac
exit "$code"
