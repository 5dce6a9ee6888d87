#!/usr/bin/env bash
# The player of `make run` on a machine without a display: scripts/run-game.sh starts it on a
# virtual screen (scripts/with-display.sh), in the demo data folder. It starts the game and plays it
# as a new player would: a key for the intro until the mode list is there, then Enter on each set-up
# screen (a circuit race, the driver, the truck, the track, "ready to go"), each key only once the
# game's report (raport.txt) says the screen it is meant for has opened; once the report says "GO!"
# it holds the accelerate key for a few seconds, keeps a picture of the screen (only of an opened
# window, and only when it is not all black) and asks the game to quit as a window manager would
# (SDL turns SIGTERM into a quit request). A fast start (-fast among the game's words) goes straight
# to the countdown.
#
#   play-headless.sh GAME PICTURE [GAME_WORD...]
#
# Each screen may take up to KESTRUNDO_RUN_LIMIT seconds (default 180) to come: a loaded machine is
# slow, never wrong. Exits with the game's status (0 a normal run, 1 a start-up that stopped, 2 a
# run that recorded an error); with 3 when the game did not reach the race, after saying which
# screen did not come.
set -uo pipefail
game_bin=${1:?usage: play-headless.sh GAME PICTURE [GAME_WORD...]}
picture=${2:?usage: play-headless.sh GAME PICTURE [GAME_WORD...]}
shift 2
limit=${KESTRUNDO_RUN_LIMIT:-180}
drive=4         # seconds the accelerate key is held before the picture
log=raport.txt  # the demo data's report: Path/Raport

fast=0
for word in "$@"; do [ "$word" = -fast ] && fast=1; done

# Only this run's lines count: the game starts its report afresh, but not before its first line.
rm -f "$log"
"$game_bin" "$@" &
game=$!
held=
reached=0
window=   # the game's window, once it has opened

# The lines of the report that hold PATTERN (a fixed string).
seen() { grep -cF -- "$1" "$log" 2>/dev/null || true; }

# Says why the race was not reached (once) and gives up the playing.
not_reached() {
  echo "make run: the game did not reach the race: $1" >&2
  return 1
}

# Waits until the report holds more than BEFORE lines with PATTERN; WHAT names it for the player.
# Fails when the game ends first or the limit passes.
await_line() {
  local pattern=$1 before=$2 what=$3 end=$((SECONDS + limit))
  while [ "$(seen "$pattern")" -le "$before" ]; do
    kill -0 "$game" 2>/dev/null || { not_reached "the game ended before $what"; return 1; }
    [ $SECONDS -ge $end ] && { not_reached "$what did not come within $limit s"; return 1; }
    sleep 0.2
  done
}

# Enter on the screen open now, then waits for the report's line of the next one.
enter_then() {
  local pattern=$1 what=$2 before
  before=$(seen "$pattern")
  xdotool key Return
  await_line "$pattern" "$before" "$what"
}

play() {
  local end=$((SECONDS + limit)) win= before
  # The game's window.
  until win=$(xdotool search --name Kestrundo 2>/dev/null | head -1) && [ -n "$win" ]; do
    kill -0 "$game" 2>/dev/null || return 1   # it ended by itself: its own lines say why
    [ $SECONDS -ge $end ] && { not_reached "its window did not open within $limit s"; return 1; }
    sleep 0.2
  done
  window=$win
  xdotool windowfocus "$win" 2>/dev/null
  if [ "$fast" = 0 ]; then
    # A key for each intro picture and for the "Press Any Key" page, one a second, until the
    # main menu shows its mode list.
    end=$((SECONDS + limit))
    while [ "$(seen "New Plane PLANE_MM_SINGLE_GAME_MODE")" = 0 ]; do
      kill -0 "$game" 2>/dev/null || { not_reached "the game ended before the mode list"; return 1; }
      [ $SECONDS -ge $end ] && { not_reached "the mode list did not come within $limit s"; return 1; }
      xdotool key space
      sleep 1
    done
    # The mouse moves over the window; the game draws its pointer where it stands.
    for _ in 1 2 3 4 5 6; do xdotool mousemove_relative -- 20 12; sleep 0.1; done
    # Enter takes the set-up as it stands, one screen a key.
    enter_then "New Plane PLANE_MM_DRIVER" "the driver screen" || return 1
    enter_then "New Plane PLANE_MM_CAR" "the truck screen" || return 1
    enter_then "New Plane PLANE_MM_TRACK" "the track screen" || return 1
    enter_then "New Plane PLANE_MM_READY_TO_GO" "the ready-to-go screen" || return 1
    before=$(seen "Race: GO!")
    xdotool key Return
  else
    before=0
  fi
  # The level loads and the countdown runs; a key held before "GO!" does not drive.
  await_line "Race: GO!" "$before" "the countdown's \"GO!\"" || return 1
  reached=1
  xdotool keydown Up && held=Up
  sleep "$drive"
}

play
# A picture of what the game shows (of the race, or of where it stopped on the way), kept only when
# it shows something: a game that has ended, or never opened its window, leaves a black screen.
if kill -0 "$game" 2>/dev/null; then
  if [ -n "$window" ] && import -window root "$picture" 2>/dev/null &&
    [ "$(convert "$picture" -format '%[max]' info: 2>/dev/null)" = 0 ]; then
    echo "make run: the screen was black; no picture kept" >&2
    rm -f "$picture"
  fi
  [ -n "$held" ] && xdotool keyup "$held" 2>/dev/null
  kill -TERM "$game" 2>/dev/null
fi
wait "$game"
code=$?
# A game that ended with a status of its own (another copy running, a start-up that stopped, an
# error) keeps it, and its own lines say why; a run that missed the race ends with 3 all the same.
[ "$reached" = 0 ] && [ "$code" = 0 ] && code=3
exit "$code"
