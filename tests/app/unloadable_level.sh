#!/usr/bin/env bash
# The game started straight into its race (-fast, as `make run ARGS=-fast` starts it) on demo data
# whose level does not load, its object library removed or cut short: it shows its box that the
# level cannot be read, keeps the reason in its warning log and ends with status 1, a start-up
# that stopped (it used to end with 0, a run that went well to whatever started it).
#
#   unloadable_level.sh GAME KDEMO SCRATCH
set -uo pipefail
game=${1:?usage: unloadable_level.sh GAME KDEMO SCRATCH}
kdemo=${2:?}
scratch=${3:?}
game=$(realpath "$game") kdemo=$(realpath "$kdemo")
# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null' EXIT

rm -rf "$scratch"
mkdir -p "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
"$kdemo" "$scratch/data" >"$scratch/kdemo.txt" 2>&1 || { echo "FAIL: kdemo could not write the data"; exit 1; }
library=$scratch/data/obj/demo.g
cp "$library" "$scratch/demo.g"
# Nobody answers a box here: each is written to the output and answered OK.
export KESTRUNDO_MSGBOX_ANSWERS=${KESTRUNDO_MSGBOX_ANSWERS-}

fail() {
  echo "FAIL: $*"
  [ -f "$out" ] && { echo "--- $out"; tail -n 20 "$out"; }
  for f in raport.txt warning.txt; do
    [ -f "$scratch/data/$f" ] && { echo "--- $f"; tail -n 10 "$scratch/data/$f"; }
  done
  exit 1
}

start_xvfb "$scratch/display" || exit 1
xvfb=$xvfb_pid
display=":$(head -n 1 "$scratch/display")"

for damage in removed "cut short"; do
  cp "$scratch/demo.g" "$library"
  case $damage in
    removed) rm "$library" ;;
    *) truncate -s 300000 "$library" ;;
  esac
  out="$scratch/$damage.txt"
  rm -f "$scratch/data/raport.txt" "$scratch/data/warning.txt"
  # A generous limit: one fault is a game that never ends.
  (cd "$scratch/data" && DISPLAY="$display" XDG_RUNTIME_DIR="$scratch/runtime" timeout 300 "$game" -fast) >"$out" 2>&1
  status=$?
  [ "$status" -ne 124 ] || fail "library $damage: the game ran on"
  grep -q "^message box \[Caution!\]: Cannot read hierarchy file \.\.\.$" "$out" ||
    fail "library $damage: the game did not show that the level cannot be read"
  [ "$status" -eq 1 ] || fail "library $damage: the game ended with status $status, not 1"
  tr -d '\r' <"$scratch/data/warning.txt" | grep -q "^The command line's race did not start: the game ends" ||
    fail "library $damage: the warning log does not say why the game stopped"
  echo "library $damage: the game showed its box and ended with status 1"
done
rm -rf "$scratch"
