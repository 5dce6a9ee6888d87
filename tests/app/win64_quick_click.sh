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
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
arguments kdemo_exe game_exe scratch -- "$@"
kdemo_exe=$(realpath "$kdemo_exe") game_exe=$(realpath "$game_exe")
need_tools xdotool import

limit=${QUICK_CLICK_WAIT:-120}
data=$scratch/data
report=$data/raport.txt
game=
trap stop_wine_game EXIT

# quick_click X Y: the pointer to (X, Y) of the window and a press and release there, in one go
quick_click() { xdotool mousemove --window "$(game_window)" "$1" "$2" click 1; }

rm -rf "$scratch"
mkdir -p "$data"
wine "$kdemo_exe" "$(winepath -w "$data")" >"$scratch/kdemo.txt" 2>&1 || fail "kdemo.exe failed"

# Wine's own word on a window it refuses goes to the game's output.
(cd "$data" && WINEDEBUG=-all,err+winediag exec wine "$game_exe") >"$data/output.txt" 2>&1 &
game=$!
await "the game's window" has_window
through_intro

# At once on "Circuit Race".
quick_click 400 240
await "the driver screen after a quick click on a mode" report_has "^New Plane PLANE_MM_DRIVER "
echo "a quick click right after the mode list opened: taken"

# Through the driver, truck, track and ready-to-go screens into the race, a key a screen; once the
# race is under way (an Escape while it loads would ask whether to give the loading up), its
# in-game menu.
press Return "the truck screen" "^New Plane PLANE_MM_CAR "
press Return "the track screen" "^New Plane PLANE_MM_TRACK "
press Return "the ready-to-go screen" "^New Plane PLANE_MM_READY_TO_GO "
press Return "the race's loading" "^New Plane PLANE_MM_LOADING "
await "the race to start" report_has "^Race: GO!"
press Escape "the in-game menu" "^New Plane PLANE_MM_IG "
modes=$(report_count "^New Plane PLANE_MM_SINGLE_GAME_MODE ")
drivers=$(report_count "^New Plane PLANE_MM_DRIVER ")
quick_click 400 270   # "Leave"
await "the mode list after leaving the race" report_has "^New Plane PLANE_MM_SINGLE_GAME_MODE " $((modes + 1))

# The menu's pointer puts the system pointer where it stands: where "Leave" was clicked.
read -r x y < <(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')
eval "$(xdotool getwindowgeometry --shell "$(game_window)")"
[ "$((x - X))" = 400 ] && [ "$((y - Y))" = 270 ] ||
  fail "after the race the pointer stood at ($((x - X)), $((y - Y))), not where the race was left (400, 270)"
echo "after the race the pointer stands where the race was left"

# At once on "Dizoz Erevi".
quick_click 400 300
await "the driver screen after a quick click after the race" report_has "^New Plane PLANE_MM_DRIVER " $((drivers + 1))
echo "a quick click right after leaving a race: taken"
echo "PASSED"
rm -rf "$scratch"
exit 0
