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
game=${1:?usage: no_display.sh GAME KDEMO SCRATCH}
kdemo=${2:?}
scratch=${3:?}
game=$(realpath "$game") kdemo=$(realpath "$kdemo")
# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

xvfb_pid=
trap stop_xvfb EXIT

rm -rf "$scratch"
mkdir -p "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
"$kdemo" "$scratch/data" >"$scratch/kdemo.txt" 2>&1 || { echo "FAIL: kdemo could not write the data"; exit 1; }
# Nobody answers a box here: each is written to the output, and a question takes No.
export KESTRUNDO_MSGBOX_ANSWERS=${KESTRUNDO_MSGBOX_ANSWERS-}

fail() {
  echo "FAIL: $*"
  [ -f "$out" ] && { echo "--- $out"; tail -n 20 "$out"; }
  for f in raport.txt warning.txt; do
    [ -f "$scratch/data/$f" ] && { echo "--- $f"; tail -n 10 "$scratch/data/$f"; }
  done
  exit 1
}

# stopped CASE DISPLAY [ARGUMENT...]: the game on DISPLAY ends with status 1 without opening a
# screen; its output is left in $out.
stopped() {
  local name=$1 display=$2
  shift 2
  out=$scratch/$name.txt
  rm -f "$scratch/data/raport.txt" "$scratch/data/warning.txt"
  # A generous limit: one fault is a game that never ends.
  (cd "$scratch/data" && DISPLAY="$display" XDG_RUNTIME_DIR="$scratch/runtime" timeout 300 "$game" "$@") >"$out" 2>&1
  local status=$?
  [ "$status" -ne 124 ] || fail "$name: the game ran on"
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

start_xvfb "$scratch/display" -extension GLX || exit 1
for args in "" "-fast"; do
  stopped "no OpenGL ${args:-(menus)}" ":$(head -n 1 "$scratch/display")" $args
  grep -q "^message box \[Error\]: Neither cannot start DirectX nor OpenGL in any mode" "$out" ||
    fail "the game did not show that no mode starts"
  grep -q "^The display could not start: OpenGL " "$scratch/data/warning.txt" ||
    fail "the warning log does not say why the game stopped"
done
echo "no OpenGL: the game ended with status 1 and said why"
rm -rf "$scratch"
