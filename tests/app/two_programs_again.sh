#!/usr/bin/env bash
# Two game programs on one X display play two network races back to back, and the joiner's
# program dies in the second. One hosts, the other joins (drivers "Host" and "Joiner"), both reach
# "GO!" and drive their trucks by keys to the finish; both show the results. Each player goes on
# from the results and the scoreboard to the question "Would you like to try again?":
#  - the joiner answers Yes first: its race does not start on its own, it waits for the server
#    and says so;
#  - the host answers Yes: the second race starts on both computers, the joiner's screens closing.
# In the second race the joiner's program is killed: the host takes its truck out of the race
# within 15 s (ten seconds of silence drop a computer), races on alone, and gets its results when
# its truck finishes, the joiner's truck listed as having left. The host is then closed and must
# end with status 0. The demo track's lap is cut to its first checkpoint, straight ahead of the
# grid, and its grid to the front row's two places.
#
#   two_programs_again.sh GAME KDEMO PORT SCRATCH
#
# As two_programs.sh. With TWO_PROGRAMS_PICTURES set, pictures of both windows are kept with
# the joiner waiting for the server (SCRATCH/join-waits.png), in the second race
# (SCRATCH/second-race.png) and with the host's second results (SCRATCH/results-2.png).
set -uo pipefail
game_program=${1:?usage: two_programs_again.sh GAME KDEMO PORT SCRATCH}
kdemo=${2:?}
port=${3:?}
scratch=${4:?}
host_name=Host
join_name=Joiner

# shellcheck source=tests/app/two_programs_lib.sh
. "$(dirname "$0")/two_programs_lib.sh"
race_to_go

# try_again SIDE: from the results through the scoreboard to the question, answered Yes (Enter)
try_again() {
  local side=$1 asked
  asked=$(grep -c -E '^New Plane PLANE_MM_MESSAGEBOX_BIG ' "$scratch/$side/raport.txt")
  press "$side" Right                 # on from the results
  screen "$side" PLANE_MM_SCOREBOARD
  sleep 0.5
  press "$side" Return                # on from the scoreboard
  screen "$side" PLANE_MM_MESSAGEBOX_BIG $((asked + 1))
  sleep 0.5
  press "$side" Return                # Yes
}

# --- The first race: each player drives to the finish; both show the results.
hold host "the host's truck to finish" has_line host "^Truck of $host_name \(driven here\) finished"
hold join "the joiner's truck to finish" has_line host "^Truck of $join_name \(driven from another computer\) finished"
screen host PLANE_IG_MM_RESULTS1
screen join PLANE_IG_MM_RESULTS1
sleep 1
echo "first race: $(grep -E '^Race results:' "$scratch/host/raport.txt" | tail -n 1)"

# --- Try again: the joiner's Yes waits for the server; the host's starts the race on both.
try_again join
await "the joiner to wait for the server" has_line join "^Another race asked for: waiting for the server to start it"
sleep 2
has_line join "^Common game state 3[[:space:]]*$" 2 && fail "the joiner's race started without the server"
picture join-waits
try_again host
await "the joiner to start again with the server" has_line join "^The server starts the race again"
await "the host to reach \"GO!\" again" has_line host "^Common game state 3[[:space:]]*$" 2
await "the joiner to reach \"GO!\" again" has_line join "^Common game state 3[[:space:]]*$" 2
echo "second race: \"GO!\" on both"
sleep 1
picture second-race

# --- The joiner's program dies: the host takes its truck out of the race within 15 s.
kill -KILL "$(cat "$scratch/join/pid")"
killed=$SECONDS
limit=20 await "the host to take the killed joiner's truck out of the race" \
  has_line host "^Truck of $join_name left the race with its computer"
echo "host: the killed joiner's truck left the race after $((SECONDS - killed)) s"
[ $((SECONDS - killed)) -le 15 ] || fail "the host took $((SECONDS - killed)) s to notice the joiner had gone"
await "the host's places to list the joiner's truck as left" has_line host "^Places: 1 $host_name, left $join_name[[:space:]]*$"

# --- The host races on alone to its results.
hold host "the host's truck to finish again" has_line host "^Truck of $host_name \(driven here\) finished" 2
screen host PLANE_IG_MM_RESULTS1 2
host_results=$(grep -E '^Race results:' "$scratch/host/raport.txt" | tail -n 1 | tr -d '\r')
echo "second race: $host_results"
[[ "$host_results" == "Race results: 1. $host_name, "*"; 2. $join_name, left" ]] ||
  fail "the second results should list $host_name, then $join_name as having left"
sleep 1
picture results-2

quit host
pids=()
echo "two programs: a second race started by the host on both, the joiner's Yes waiting for it; the killed joiner's truck left the race and the host got its results"
