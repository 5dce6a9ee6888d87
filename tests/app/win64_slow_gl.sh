#!/usr/bin/env bash
# The Windows game held back in the loading of its OpenGL driver, as a loaded machine holds it at
# the first start after a build, by a preloaded library that acts in the game's process alone and
# leaves a mark that it did (support/hold_call.c):
# - held asleep, with no CPU time, for twice the waits' stand-still limit, the game is waited for
#   and reaches its main menu (a wait used to give up on a game that stood still that long);
# - kept busy there for three times a step's CPU budget (set small here), it is given up once it
#   has used the budget, and the failure names the step (a wait used to wait on such a game for
#   as long as it kept busy, and for good where no test time was set).
#
#   win64_slow_gl.sh KDEMO_EXE GAME_EXE SCRATCH
#
# Runs in a Wine slot (support/wine_slot.sh): the display and the prefix are the test's alone.
set -uo pipefail
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
arguments kdemo_exe game_exe scratch -- "$@"
kdemo_exe=$(realpath "$kdemo_exe") game_exe=$(realpath "$game_exe")
need_tools xdotool cc

limit=${SLOW_GL_WAIT:-20}
data=$scratch/data
report=$data/raport.txt
game=
trap stop_wine_game EXIT

rm -rf "$scratch"
mkdir -p "$data"
hold_library dlopen
wine "$kdemo_exe" "$(winepath -w "$data")" >"$scratch/kdemo.txt" 2>&1 || fail "kdemo.exe failed"

# start_held HOW SECONDS: the game, its OpenGL library's loading held back HOW (busy or asleep) for
# SECONDS
start_held() {
  rm -f "$report" "$scratch/held"
  (cd "$data" && HOLD_LIBRARY=libGL.so HOLD_PROCESS=kestrundo.exe HOLD_HOW=$1 HOLD_SECONDS=$2 \
     HOLD_MARK="$scratch/held" LD_PRELOAD="$scratch/hold_dlopen.so" WINEDEBUG=-all,err+winediag \
     exec wine "$game_exe") >"$data/output.txt" 2>&1 &
  game=$!
}

# Asleep past the stand-still limit: the wait says that the game stands still, and waits on to the
# main menu.
start_held asleep $((2 * limit))
said=$(await "the game's window" has_window && through_intro) || fail "$said"
[ -e "$scratch/held" ] || fail "the game's OpenGL library was not held back (the preloaded library took no hold)"
grep -q "^note: waiting for .*, the game has used no CPU time" <<<"$said" ||
  fail "the wait did not say that the game stood still: $said"
echo "a game asleep loading its OpenGL library for $((2 * limit)) s, past the stand-still limit of $limit s: waited for to its main menu"
stop_wine_game

# Busy past a step's CPU budget of 10 s: the wait gives up, and says at which step.
budget=10
start_held busy $((3 * budget))
said=$( (step_cpu=$budget; fail() { echo "$*"; exit 1; }; await "the game's window" has_window && through_intro) ) &&
  fail "a game busy loading its OpenGL library for $((3 * budget)) s of CPU time was waited for past its step's budget of $budget s"
[ -e "$scratch/held" ] || fail "the game's OpenGL library was not held back in the second run"
grep -q "^waited for [a-z' ]*: the game used [0-9]* s of CPU time at it (the step's budget, KESTRUNDO_STEP_CPU, is $budget s)" <<<"$said" ||
  fail "the wait on a game busy at a step did not give up on its budget: $said"
echo "a game busy loading its OpenGL library: given up ($said)"
echo "PASSED"
rm -rf "$scratch"
exit 0
