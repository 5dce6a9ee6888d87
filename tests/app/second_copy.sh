#!/usr/bin/env bash
# `make run` beside a running game: the second copy ends at once, and what the start script shows
# says why (the game's own line on the standard error), with no picture of a screen it never had
# and no sound it never played: the picture and sound an earlier run left are neither reported
# nor kept.
# The running copy is stood in for by this script holding the game's single-instance lock as the
# running game does (a lock file in the runtime folder held with flock).
#
#   second_copy.sh GAME RUN_SCRIPT SCRATCH
#
# GAME is the game program, RUN_SCRIPT scripts/run-game.sh, SCRATCH a folder of the test's own.
# The start script runs the display-less way (on a virtual screen of its own). Exits 77 (a skip)
# where Xvfb or flock is missing.
set -uo pipefail
game_program=${1:?usage: second_copy.sh GAME RUN_SCRIPT SCRATCH}
run_script=${2:?}
scratch=${3:?}

# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
need_tools Xvfb flock

fail() {
  echo "FAIL: $*"
  echo "--- what the start script showed"
  cat "$scratch/output.txt" 2>/dev/null
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/runtime" "$scratch/build"
# A build folder of the test's own, so the start script's demo folder lies in the scratch folder;
# without the data writer beside the game it makes no data, and the second copy needs none.
ln -s "$game_program" "$scratch/build/kestrundo"
# What an earlier run left beside the demo data.
mkdir -p "$scratch/build/demo"
printf 'earlier picture' >"$scratch/build/demo/screen.png"
printf 'earlier sound' >"$scratch/build/demo/sound.wav"
export XDG_RUNTIME_DIR="$scratch/runtime"
lock="$XDG_RUNTIME_DIR/kestrundo-Quillon-$(id -u).lock"
# This shell holds the lock on a descriptor that the start script and the game do not get.
exec 9>"$lock"
flock -n 9 || fail "the lock could not be taken for the running game"

env -u DISPLAY bash "$run_script" "$scratch/build" >"$scratch/output.txt" 2>&1 9>&-
code=$?
[ "$code" = 1 ] || fail "the start script ended with $code, not 1 (a start-up that stopped)"
grep -q "^Kestrundo is already running: .*close it and start the game again\.$" "$scratch/output.txt" ||
  fail "the second copy's reason is not shown"
grep -q "stopped during its start-up" "$scratch/output.txt" || fail "the start script's verdict is missing"
grep -q "screen picture" "$scratch/output.txt" && fail "a picture was reported of a game that never opened its window"
grep -q "sound played" "$scratch/output.txt" && fail "a sound was reported of a game that never played one"
[ -e "$scratch/build/demo/screen.png" ] && fail "a picture is kept of a game that never opened its window"
[ -e "$scratch/build/demo/sound.wav" ] && fail "a sound is kept of a game that never played one"
echo "PASS: the second copy said why it ended"
rm -rf "$scratch"
exit 0
