#!/usr/bin/env bash
# Two game programs on one X display play a network race, driven as two players would: by keys
# and by the mouse through xdotool. One hosts, the other finds it in the server list and joins
# (each renames its driver on the way: "Host" and "Joiner"); both gather-players screens list both
# players; the host goes on through the track and ready-to-go screens; both load the level and
# reach "GO!". The host opens its in-race menu and goes back to the race by its pointer; the
# joiner opens it and clicks "Leave", which takes it to the main menu, and closes the game. The
# host hears it go: its truck leaves the race (the host's places list it as left, the host's view
# reads "1/1"), and the host is asked whether to finish the game; it answers No (Esc) and races
# on alone. Then the host holds the accelerate key until its truck finishes, which drives only
# its own truck, and its race ends with its results, the joiner's truck listed as having left.
# The host is then closed. Both programs must end with status 0. What each program did is read
# from its report log. The demo track's lap is cut to its first checkpoint, straight ahead of the
# grid, so that holding one key finishes the race, and its grid to the front row's two places.
#
#   two_programs.sh GAME KDEMO PORT SCRATCH
#
# GAME is the game program, KDEMO the demo data writer, PORT the session port (each program gets
# it with a loopback address of its own through KESTRUNDO_NET_TEST), SCRATCH a folder for the two
# data sets. Exits 77 (a skip) where Xvfb or xdotool is missing. With TWO_PROGRAMS_PICTURES set,
# a picture of the screen is kept with the joiner's in-race menu open (SCRATCH/join-menu.png),
# with the host's question (SCRATCH/host-question.png), racing alone (SCRATCH/host-alone.png) and
# once the host shows the results (SCRATCH/results.png).
set -uo pipefail
game_program=${1:?usage: two_programs.sh GAME KDEMO PORT SCRATCH}
kdemo=${2:?}
port=${3:?}
scratch=${4:?}
host_name=Host
join_name=Joiner

# shellcheck source=tests/app/two_programs_lib.sh
. "$(dirname "$0")/two_programs_lib.sh"
race_to_go

# --- The in-race menu of a network race (four rows, centred on the 800 x 600 screen: "Config"
# at y 180, "Leave" 240, "Quit" 300, "Back" 360). The host opens it and goes back to the race by
# "Back": its window takes the pointer while the other program runs beside it.
press host Escape
screen host PLANE_MM_MAIN1
sleep 0.5
click host 400 360                    # "Back"
await "the host's in-race menu to close by \"Back\"" has_line host "^Detach 0 18[[:space:]]*$"
echo "host: the in-race menu went back to the race by its pointer"

# --- The joiner opens it and leaves the race by "Leave", its truck still on the grid.
press join Escape
screen join PLANE_MM_MAIN1
sleep 0.5
picture join-menu
click join 400 240                    # "Leave"
screen join PLANE_MM_MAIN_MENU 2
echo "join: left the race for the main menu"
# The joiner's player is done: it closes the game, which must end with status 0.
quit join

# The host hears it go: the joiner's truck leaves the race, and the host is asked whether to
# finish the game. No (Esc) races on, alone: first of one.
await "the host to take the joiner's truck out of the race" has_line host "^Truck of $join_name left the race with its computer"
await "the host's places to list the joiner's truck as left" has_line host "^Places: 1 $host_name, left $join_name[[:space:]]*$"
screen host PLANE_MM_MESSAGEBOX_SMALL 2   # the first was the renaming's
sleep 0.5
picture host-question
closed=$(grep -c -E '^Detach 5 ' "$scratch/host/raport.txt")
press host Escape                     # No: race on
await "the host's question to close" has_line host "^Detach 5 " $((closed + 1))
echo "host: the joiner's truck left the race; the host races on alone"
has_line host "^Common game state 4[[:space:]]*$" && fail "the host's race ended when the joiner left"

# --- The host holds the accelerate key until its truck has passed the lap's checkpoint: its
# keys drive its truck, and only it.
hold host "the host's truck to finish" has_line host "^Truck of $host_name \(driven here\) finished"
picture host-alone
grep -qE "^Truck of $join_name .*finished" "$scratch/host/raport.txt" && fail "the joiner's truck finished after it left"
grep -qE '^Truck of .* \(driven here\) finished, race time ([1-9][0-9]*\.[0-9]+|0\.(0[1-9]|[1-9][0-9])) s' \
  "$scratch/host/raport.txt" || fail "the host's race clock did not run"

# Its truck was the last one racing: the race ends with its results, the joiner's truck last, as
# having left.
screen host PLANE_IG_MM_RESULTS1
has_line host "^Common game state 4[[:space:]]*$" || fail "the host's race did not end when its truck finished"
host_results=$(grep -E '^Race results:' "$scratch/host/raport.txt" | tail -n 1 | tr -d '\r')
echo "host: $host_results"
[[ "$host_results" == "Race results: 1. $host_name, "*"; 2. $join_name, left" ]] ||
  fail "the results should list $host_name, then $join_name as having left"
sleep 1
picture results

# --- The host's player closes the game too.
quit host
pids=()
echo "two programs: the joiner left a network race by its in-race menu, the host raced on alone and ended with its results, and both ended normally"
