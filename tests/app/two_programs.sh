#!/usr/bin/env bash
# Two game programs on one X display play a network race, driven as two players would: by keys
# and by the mouse through xdotool. One hosts, the other finds it in the server list and joins;
# both gather-players screens list both players; the host goes on through the track and
# ready-to-go screens; both load the level and reach "GO!". Then the host holds the accelerate
# key until its truck finishes, which drives only its own truck. The host opens its in-race menu
# and goes back to the race by its pointer; the joiner opens it and clicks "Leave", which takes
# it to the main menu. The host hears it go, and since the joiner's truck was the last one
# racing, the host's race ends with its results. Both are then closed and must end with status
# 0. What each program did is read from its report log. The demo track's lap is cut to its first
# checkpoint, straight ahead of the grid, so that holding one key finishes the race, and its grid
# to the front row's two places.
#
#   two_programs.sh GAME KDEMO PORT SCRATCH
#
# GAME is the game program, KDEMO the demo data writer, PORT the session port (each program gets
# it with a loopback address of its own through KESTRUNDO_NET_TEST), SCRATCH a folder for the two
# data sets. Exits 77 (a skip) where Xvfb or xdotool is missing. With TWO_PROGRAMS_PICTURES set,
# a picture of the screen is kept before the host drives (SCRATCH/host-before.png), with the
# joiner's in-race menu open (SCRATCH/join-menu.png) and once the host shows the results
# (SCRATCH/results.png).
set -uo pipefail
game=${1:?usage: two_programs.sh GAME KDEMO PORT SCRATCH}
kdemo=${2:?}
port=${3:?}
scratch=${4:?}

# shellcheck source=tests/app/two_programs_lib.sh
. "$(dirname "$0")/two_programs_lib.sh"
race_to_go

# --- Each player holds the accelerate key until its truck has passed the lap's checkpoint.
# drive SIDE WHAT PATTERN...: the side's player holds Up until every PATTERN is in the report of
# the side named before it ("host:PATTERN" or "join:PATTERN")
all_lines() {
  local wanted
  for wanted in "$@"; do
    has_line "${wanted%%:*}" "${wanted#*:}" || return 1
  done
}
drive() {
  local side=$1 what=$2
  shift 2
  [ -n "${TWO_PROGRAMS_PICTURES:-}" ] && import -window root "$scratch/$side-before.png"
  hold "$side" "$what" all_lines "$@"
  sleep 0.5
}
# The host's truck: its keys drive it, and only it. The joiner's truck still races, so the
# race goes on.
drive host "the host's truck to finish" "host:^Truck of .* \(driven here\) finished"
echo "host: $(grep -E '^Truck of .* \(driven here\) finished' "$scratch/host/raport.txt" | head -n 1)"
grep -qE '^Truck of .*finished' "$scratch/join/raport.txt" && fail "the host's keys finished a truck on the joiner"
grep -qE '^Truck of .* \(driven from another computer\) finished' "$scratch/host/raport.txt" &&
  fail "the host's keys drove the joiner's truck too"
# The host's race clock ran: its truck's time is above zero.
grep -qE '^Truck of .* \(driven here\) finished, race time ([1-9][0-9]*\.[0-9]+|0\.(0[1-9]|[1-9][0-9])) s' \
  "$scratch/host/raport.txt" || fail "the host's race clock did not run"
has_line host "^Common game state 4[[:space:]]*$" && fail "the host ended the race while the joiner still raced"

# --- The in-race menu of a network race (four rows, centred on the 800 x 600 screen: "Config"
# at y 180, "Leave" 240, "Quit" 300, "Back" 360). The host opens it and goes back to the race by
# "Back": its window takes the pointer while the other program runs beside it.
press host Escape
screen host PLANE_MM_MAIN1
sleep 0.5
click host 400 360                    # "Back"
await "the host's in-race menu to close by \"Back\"" has_line host "^Detach 0 18[[:space:]]*$"
echo "host: the in-race menu went back to the race by its pointer"
# The joiner opens it and leaves the race by "Leave".
press join Escape
screen join PLANE_MM_MAIN1
sleep 0.5
[ -n "${TWO_PROGRAMS_PICTURES:-}" ] && import -window root "$scratch/join-menu.png"
click join 400 240                    # "Leave"
screen join PLANE_MM_MAIN_MENU 2
echo "join: left the race for the main menu"
# The host hears the joiner go; its truck had finished and the joiner's was the last one racing,
# so its race ends with its results.
screen host PLANE_IG_MM_RESULTS1
has_line host "^Common game state 4[[:space:]]*$" || fail "the host did not end the race when the joiner left"
echo "host: shows the race results"
[ -n "${TWO_PROGRAMS_PICTURES:-}" ] && import -window root "$scratch/results.png"
sleep 1

# --- Each player closes the game; both programs must end with status 0.
quit join
quit host
pids=()
echo "two programs: the joiner left a network race by its in-race menu, the host's race ended with its results, and both ended normally"
