#!/usr/bin/env bash
# The game started where it can show nothing ends at once, says why and ends with status 1, a
# start-up that stopped, from the menus and on a fast start alike:
# - where no display can be opened (it used to run on for good, unseen, on a driver that draws
#   nowhere: a two-program test's host did so once on a busy machine, and the test waited for a
#   window that never came), it says so on the standard error;
# - on a display without OpenGL (an X server without GLX) it shows its box that no mode starts
#   and keeps the reason in its warning log (it used to end with status 0 there, a run that went
#   well to whatever started it).
#
#   no_display.sh GAME KDEMO SCRATCH
set -uo pipefail
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
arguments game_program kdemo scratch -- "$@"
game_program=$(realpath "$game_program") kdemo=$(realpath "$kdemo")

demo_data
# Nobody answers a box here: each is written to the output, and a question takes No.
export KESTRUNDO_MSGBOX_ANSWERS=${KESTRUNDO_MSGBOX_ANSWERS-}

# stopped CASE DISPLAY [ARGUMENT...]: the game on DISPLAY ends with status 1 without opening a
# screen; its output is left in $out.
stopped() {
  local name=$1
  run_stopping "$@"
  [ "$status" -eq 1 ] || fail "$name: the game ended with status $status, not 1"
  if grep -q "^New Plane " "$scratch/data/raport.txt" 2>/dev/null; then
    fail "$name: the game opened screens"
  fi
}

n=$(unheld_display)
for args in "" "-fast"; do
  stopped "no display ${args:-(menus)}" ":$n" $args
  grep -q "^Kestrundo: no display could be opened (DISPLAY=:$n)" "$out" || fail "the game did not say why it ended"
done
echo "no display: the game ended with status 1 and said why"

own_xvfb -extension GLX
for args in "" "-fast"; do
  stopped "no OpenGL ${args:-(menus)}" "$display" $args
  grep -q "^message box \[Error\]: Neither cannot start DirectX nor OpenGL in any mode" "$out" ||
    fail "the game did not show that no mode starts"
  grep -q "^The display could not start: OpenGL " "$scratch/data/warning.txt" ||
    fail "the warning log does not say why the game stopped"
done
echo "no OpenGL: the game ended with status 1 and said why"
rm -rf "$scratch"
