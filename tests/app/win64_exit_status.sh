#!/usr/bin/env bash
# The Windows game's answers to whatever started it, played under Wine on the data of kdemo.exe, as
# the Linux program gives them: a start-up that stops (no levels; no display for its window, from
# the menus and on a fast start; a fast start whose level does not load) ends with status 1; a
# second copy started beside the running one ends with status 1 and says why, and the first runs
# on; the running copy, left through Exit (a tap: press and release at once) and Yes, ends with
# status 0.
#
#   win64_exit_status.sh KDEMO_EXE GAME_EXE SCRATCH
#
# Runs in a Wine slot (support/wine_slot.sh): the display and the prefix are the test's alone.
set -uo pipefail
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
arguments kdemo_exe game_exe scratch -- "$@"
kdemo_exe=$(realpath "$kdemo_exe") game_exe=$(realpath "$game_exe")
# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
need_tools xdotool import compare

limit=${EXIT_STATUS_WAIT:-120}
data=$scratch/data
report=$data/raport.txt
game=
fail_files=("$scratch"/stopped/output.txt "$scratch"/no-display/output.txt "$scratch"/unloadable/output.txt "$scratch"/second.txt)
trap stop_wine_game EXIT

running() { kill -0 "$game" 2>/dev/null; }

# tap X Y: the pointer to (X, Y) of the window, and a press and release at once there
tap() {
  xdotool mousemove --window "$(game_window)" --sync "$1" "$2"
  xdotool click 1
}

# run_game [ARGUMENT...]: the game, in the current folder, with its status as Windows gives it. A
# program's last thread ends with its status set; if its Unix process is slow to follow (a loaded
# machine, graphics libraries to unload), Wine kills that process, and a shell that waits on it
# sees 137. cmd waits on the Windows process and ends with its exit code.
run_game() { exec wine cmd /c "$(winepath -w "$game_exe")" "$@"; }

rm -rf "$scratch"
mkdir -p "$scratch/stopped" "$data"

# A start-up that stops: a folder without levels.
printf '#QV v1.0\r\n[Path]\r\n"Raport" = "raport.txt"\r\n' >"$scratch/stopped/config.qv"
(cd "$scratch/stopped" && run_game) >"$scratch/stopped/output.txt" 2>&1
code=$?
grep -q "^message box \[Exit\]: " "$scratch/stopped/output.txt" || fail "the start-up without levels did not stop at the catalogue"
[ "$code" = 1 ] || fail "the start-up that stopped ended with status $code, not 1"
echo "a stopped start-up: status 1"

wine "$kdemo_exe" "$(winepath -w "$data")" >"$scratch/kdemo.txt" 2>&1 || fail "kdemo.exe failed"

# A start whose display cannot start: the game finds no X server (the session's desktop keeps its
# own), in a copy of the data that leaves the folder of the runs below as kdemo.exe wrote it.
cp -r "$data" "$scratch/no-display"
no_display=":$(unheld_display)"
for args in "" "-fast"; do
  (cd "$scratch/no-display" && export DISPLAY=$no_display && run_game $args) >"$scratch/no-display/output.txt" 2>&1
  code=$?
  grep -q "^message box \[Error\]: Neither cannot start DirectX nor OpenGL in any mode" \
    <(tr -d '\r' <"$scratch/no-display/output.txt") || fail "the start without a display ($args) did not say why it stopped"
  [ "$code" = 1 ] || fail "the start without a display ($args) ended with status $code, not 1"
done
echo "a display that cannot start: status 1"

# A fast start whose level does not load, its object library removed or cut short: the game shows
# its box that the level cannot be read, says why in its warning log and ends with status 1. The
# copy's configuration reads the level from the data folder, whose library is spoilt for these runs
# and put back after them.
cp -r "$data" "$scratch/unloadable"
library=$data/obj/demo.g
cp "$library" "$scratch/demo.g"
for damage in removed "cut short"; do
  cp "$scratch/demo.g" "$library"
  case $damage in
    removed) rm "$library" ;;
    *) truncate -s 300000 "$library" ;;
  esac
  rm -f "$scratch/unloadable/warning.txt"
  (cd "$scratch/unloadable" && run_game -fast) >"$scratch/unloadable/output.txt" 2>&1
  code=$?
  grep -q "^message box \[Caution!\]: Cannot read hierarchy file \.\.\.$" <(tr -d '\r' <"$scratch/unloadable/output.txt") ||
    fail "the fast start on a library $damage did not show that the level cannot be read"
  [ "$code" = 1 ] || fail "the fast start on a library $damage ended with status $code, not 1"
  tr -d '\r' <"$scratch/unloadable/warning.txt" | grep -q "^The command line's race did not start: the game ends" ||
    fail "the fast start on a library $damage did not say in its warning log why it stopped"
done
cp "$scratch/demo.g" "$library"
echo "a fast start whose level cannot load: status 1"

# The game, through its intro to the main menu. Wine's own word on a window it refuses goes to
# the game's output.
(cd "$data" && export WINEDEBUG=-all,err+winediag && run_game) >"$data/output.txt" 2>&1 &
game=$!
await "the game's window" has_window
through_intro

# A second copy beside it ends at once, says why and leaves the first running.
(cd "$data" && run_game) >"$scratch/second.txt" 2>&1
code=$?
grep -q "^Kestrundo is already running" <(tr -d '\r' <"$scratch/second.txt") || fail "the second copy did not say why it ended"
[ "$code" = 1 ] || fail "the second copy ended with status $code, not 1"
running || fail "the running copy ended with the second"
echo "a second copy: status 1"

# The window has the focus back and the main menu is at rest, so that a click is taken.
xdotool windowfocus "$(game_window)" 2>/dev/null
at_rest "$scratch/menu.png"

# Exit and Yes; the picture on the way out gives way by itself.
tap 775 67       # "Exit" in the menu bar
await "the box that asks whether to leave" report_has "^New Plane PLANE_MM_MESSAGEBOX_[A-Z]* "
# Enter answers the box's first button, Yes (a click can come before the box takes it, on
# Linux too)
xdotool windowfocus "$(game_window)" 2>/dev/null
xdotool key Return
wait_start
while running; do
  wait_on "the game to end after Exit and Yes"
  sleep 0.3
done
wait "$game"
code=$?
game=
[ "$code" = 0 ] || fail "the game left through Exit and Yes ended with status $code, not 0"
echo "a normal end: status 0"
echo "PASSED"
rm -rf "$scratch"
exit 0
