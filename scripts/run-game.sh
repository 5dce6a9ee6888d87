#!/usr/bin/env bash
# Starts the game from the demo data folder. With a display the game runs until the player quits.
# Without one (a build machine) scripts/play-headless.sh plays it on Xvfb: the keys pass the intro
# and take the menus' set-up into a race (a fast start, -fast, goes straight there), each once the
# game's report says its screen is open; once "GO!" is said the accelerate key is held for a few
# seconds, a picture of the screen is kept beside the demo data, and the game is asked to quit as a
# window manager would (SDL turns SIGTERM into a quit request), so the run still ends through the
# game's own shutdown. A run that does not reach the race says so and ends with 3; one whose virtual
# display does not come (scripts/with-display.sh) says so and ends with 125, the game unstarted.
# ARGS (words split at blanks) goes to the game's command line, e.g. ARGS=-fast for the demo level.
set -euo pipefail
build=${1:?usage: run-game.sh BUILD_DIR}
build=$(cd "$build" && pwd)
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# audible WAVE: the wave file holds a sample that is not 0 (after its "data" chunk's head).
audible() {
  local at
  [ -s "$1" ] || return 1
  at=$(grep -obUa -m1 data "$1" | head -n 1 | cut -d: -f1)
  [ -n "$at" ] || return 1
  [ -n "$(tail -c +$((at + 9)) "$1" | tr -d '\0' | head -c 1)" ]
}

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
  bash "$scripts/with-display.sh" bash "$scripts/play-headless.sh" "$build/kestrundo" "$data/screen.png" "${game_args[@]}"
  code=$?
  # The player keeps a picture only of an opened window that shows something; the sound is named
  # when it holds more than silence.
  [ -f "$data/screen.png" ] && echo "screen picture: $data/screen.png"
  audible "$data/sound.wav" && echo "sound played: $data/sound.wav"
fi
# 0 after a normal run; 1 when start-up stopped early, 2 when the run recorded an error; 3 (a
# player without a display only) when the race was not reached, 125 when its display did not come.
case $code in
  0) echo "kestrundo ended normally" ;;
  1) echo "kestrundo stopped during its start-up (exit code 1): the lines above or its warning log say why" ;;
  2) echo "kestrundo recorded an error (exit code 2): see its warning log" ;;
  3) echo "kestrundo did not reach the race (exit code 3): the line \"make run: the game did not reach the race\" above says which screen did not come" ;;
  125) echo "kestrundo was not started: its virtual display did not come (exit code 125): the lines above say why" ;;
  *) echo "kestrundo ended with exit code $code" ;;
esac
exit "$code"
