#!/usr/bin/env bash
# A quick click on the Windows game, played under Wine on the data of kdemo.exe: the pointer moved
# and a press and release made at once (as a touchpad's tap is, all read by the game together) is
# taken where the pointer went: right after the mode list opens, on "Leave" right as the in-game
# menu opens, and right after the race is left; and the mode list opened after the race has the
# pointer where the player left it (on "Leave"), not where it stood before the race.
#
#   win64_quick_click.sh KDEMO_EXE GAME_EXE SCRATCH
#
# Runs in a Wine slot (support/wine_slot.sh): the display and the prefix are the test's alone.
set -uo pipefail
kdemo_exe=${1:?usage: win64_quick_click.sh KDEMO_EXE GAME_EXE SCRATCH}
game_exe=${2:?}
scratch=${3:?}
kdemo_exe=$(realpath "$kdemo_exe") game_exe=$(realpath "$game_exe")
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
need_tools xdotool import

limit=${QUICK_CLICK_WAIT:-120}
data=$scratch/data
game=

fail() {
  echo "FAIL: $*"
  [ -f "$data/raport.txt" ] && { echo "--- $data/raport.txt (screens)"; tr -d '\r' <"$data/raport.txt" | grep "New Plane" | tail -n 8; }
  import -window root "$scratch/screen.png" 2>/dev/null && echo "screen: $scratch/screen.png"
  exit 1
}

trap stop_wine_game EXIT

count() { tr -d '\r' <"$data/raport.txt" 2>/dev/null | grep -c "$1"; }
has_line() { [ "$(count "$1")" -ge "${2:-1}" ]; }
running() { kill -0 "$game" 2>/dev/null; }
# The game's window of the moment: the race opens a window of its own, and so does the menu after it.
win() { xdotool search --onlyvisible --name Kestrundo | head -n 1; }
# press_until KEY WHAT PATTERN [COUNT]: KEY every half second until the COUNT-th line PATTERN
press_until() {
  local end=$((SECONDS + limit))
  until has_line "$3" "${4:-1}"; do
    [ $SECONDS -ge $end ] && fail "$2 did not come"
    running || fail "the game ended before $2"
    xdotool windowfocus "$(win)" 2>/dev/null
    xdotool key "$1"
    sleep 0.5
  done
}
# quick_click X Y: the pointer to (X, Y) of the window and a press and release there, in one go
quick_click() { xdotool mousemove --window "$(win)" "$1" "$2" click 1; }

rm -rf "$scratch"
mkdir -p "$data"
wine "$kdemo_exe" "$(winepath -w "$data")" >"$scratch/kdemo.txt" 2>&1 || fail "kdemo.exe failed"
wineserver -k >/dev/null 2>&1

(cd "$data" && exec wine "$game_exe") >"$data/output.txt" 2>&1 &
game=$!
await "the game's window" eval '[ -n "$(win)" ]'
press_until space "the mode list" "^New Plane PLANE_MM_SINGLE_GAME_MODE "

# At once on "Circuit Race".
quick_click 400 240
await "the driver screen after a quick click on a mode" has_line "^New Plane PLANE_MM_DRIVER "
echo "a quick click right after the mode list opened: taken"

# Through the driver, truck and track screens into the race, and its in-game menu.
press_until Return "the race" "^New Plane PLANE_MM_LOADING "
press_until Escape "the in-game menu" "^New Plane PLANE_MM_IG "
modes=$(count "^New Plane PLANE_MM_SINGLE_GAME_MODE ")
drivers=$(count "^New Plane PLANE_MM_DRIVER ")
quick_click 400 270   # "Leave"
await "the mode list after leaving the race" has_line "^New Plane PLANE_MM_SINGLE_GAME_MODE " $((modes + 1))

# The menu's pointer puts the system pointer where it stands: where "Leave" was clicked.
read -r x y < <(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')
eval "$(xdotool getwindowgeometry --shell "$(win)")"
[ "$((x - X))" = 400 ] && [ "$((y - Y))" = 270 ] ||
  fail "after the race the pointer stood at ($((x - X)), $((y - Y))), not where the race was left (400, 270)"
echo "after the race the pointer stands where the race was left"

# At once on "Dizoz Erevi".
quick_click 400 300
await "the driver screen after a quick click after the race" has_line "^New Plane PLANE_MM_DRIVER " $((drivers + 1))
echo "a quick click right after leaving a race: taken"
echo "PASSED"
rm -rf "$scratch"
exit 0
