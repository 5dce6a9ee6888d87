#!/usr/bin/env bash
# The game started where no display can be opened ends at once and says so on the standard error,
# where it used to run on for good, unseen, on a driver that draws nowhere (a two-program test's
# host did so once on a busy machine, and the test waited for a window that never came).
#
#   no_display.sh GAME KDEMO SCRATCH
set -uo pipefail
game=${1:?usage: no_display.sh GAME KDEMO SCRATCH}
kdemo=${2:?}
scratch=${3:?}

rm -rf "$scratch"
mkdir -p "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
"$kdemo" "$scratch/data" >"$scratch/kdemo.txt" 2>&1 || { echo "FAIL: kdemo could not write the data"; exit 1; }

# A display number no server holds.
n=4242
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done

# A generous limit: the fault is a game that never ends.
(cd "$scratch/data" && DISPLAY=":$n" XDG_RUNTIME_DIR="$scratch/runtime" timeout 300 "$game") >"$scratch/output.txt" 2>&1
status=$?
if [ "$status" -eq 124 ]; then
  echo "FAIL: the game ran on without a display"
  exit 1
fi
[ "$status" -ne 0 ] || { echo "FAIL: the game ended with status 0 without a display"; exit 1; }
grep -q "^Kestrundo: no display could be opened (DISPLAY=:$n)" "$scratch/output.txt" || {
  echo "FAIL: the game did not say why it ended"
  cat "$scratch/output.txt"
  exit 1
}
if grep -q "^New Plane " "$scratch/data/raport.txt" 2>/dev/null; then
  echo "FAIL: the game opened screens without a display"
  exit 1
fi
echo "no display: the game ended with status $status and said why"
