#!/usr/bin/env bash
# Two game programs on one X display play a whole network race, both players driving by keys:
# one hosts, the other joins, both rename their drivers on the way ("Host" and "Joiner"), and
# both reach "GO!". Then the players take turns at the keys (one keyboard serves one window at a
# time): the host drives into the lead, the joiner passes it, and the joiner opens its in-race
# menu and holds it open while the host drives on to the finish; the joiner goes back to the race
# by "Back" and drives to the finish too. Both programs must show one race, the server's:
#  - at three moments (after each turn), both list the same places, the leader expected;
#  - their race clocks stay within 0.2 s of each other, the ten seconds under the menu included:
#    each program writes when its race clock passed each whole five seconds, on the system's
#    clock, which the two programs on one machine share;
#  - both show the same results: the same drivers in the same order with the same times.
# Both are then closed and must end with status 0. The demo track's lap is cut to its first
# checkpoint, straight ahead of the grid, and its grid to the front row's two places.
#
#   two_programs_race.sh GAME KDEMO PORT SCRATCH
#
# As two_programs.sh. With TWO_PROGRAMS_PICTURES set, a picture of both windows is kept at each
# of the three moments (SCRATCH/moment-N.png), under the joiner's menu (SCRATCH/join-menu.png)
# and with both results (SCRATCH/results.png).
set -uo pipefail
game_program=${1:?usage: two_programs_race.sh GAME KDEMO PORT SCRATCH}
kdemo=${2:?}
port=${3:?}
scratch=${4:?}
host_name=Host
join_name=Joiner

# shellcheck source=tests/app/two_programs_lib.sh
. "$(dirname "$0")/two_programs_lib.sh"
race_to_go

# The last places line of a side's report ("Places: 1 Host, 2 Joiner").
last_places() {
  grep -E '^Places: ' "$scratch/$1/raport.txt" 2>/dev/null | tail -n 1
}
same_places() {
  local h
  h=$(last_places host)
  [ -n "$h" ] && [ "$h" = "$(last_places join)" ]
}
# A lead is a first place alone: on the grid the two trucks stand level, both first
# ("Places: 1 Host, 1 Joiner", the tie in the names' order), which leads nobody.
leads() {
  [[ "$(last_places "$1")" == "Places: 1 $2, 2 "* ]]
}

# moment N LEADER: both programs list the same places, LEADER first
moment() {
  await "both programs to list the same places (moment $1)" same_places
  local places
  places=$(last_places host)
  [[ "$places" == "Places: 1 $2, 2 "* ]] || fail "moment $1: $2 should lead, both list \"$places\""
  echo "moment $1: both list \"$places\""
  picture "moment-$1"
}

# stop SIDE: the side's player brakes, with the hand brake too, for a second and a half, then holds
# the hand brake alone as long again (a truck let go rolls far on the valley's grass). The brake
# key held on takes the automatic gearbox of a standing truck into reverse: a truck that had taken
# the lead at a crawl stood within the first second and backed behind the other.
stop() {
  to "$1"
  xdotool keydown Down keydown space
  sleep 1.5
  xdotool keyup Down
  sleep 1.5
  xdotool keyup space
}

# nudge SIDE: the side's player gives the truck throttle for a second and a half and stops it: a
# few metres on, whatever the machine's load. (Throttle held until the server listed the lead went
# on for as long as a loaded machine took to write and read that line: on two busy cores the
# host's truck once stood so near the finish that the joiner's, passing it, drove over the line.)
nudge() {
  to "$1"
  # The hand rests on the window played in: keys reach the window under the pointer too.
  xdotool mousemove --window "${window_of[$1]}" 60 300
  sleep 0.3
  xdotool keydown Up
  sleep 1.5
  xdotool keyup Up
  stop "$1"
}

# nudge_to_lead SIDE NAME: the side's player nudges the truck on, once at least, until the server
# lists NAME first alone. A lead the server has not written yet when a nudge ends costs one nudge
# more.
nudge_to_lead() {
  local side=$1 name=$2 n=0
  while ((n < 12)); do
    nudge "$side"
    n=$((n + 1))
    leads host "$name" && break
  done
  await "$name to lead after $n nudges" leads host "$name"
  echo "$side: $name leads after $n nudges"
}

# --- Turn 1: the host nudges its truck into the lead; the server decides it, and both list it.
# The lead from the grid's tie is a matter of centimetres: a nudge's is one its stop keeps.
nudge_to_lead host "$host_name"
moment 1 "$host_name"

# --- Turn 2: the joiner nudges its truck past the host's.
nudge_to_lead join "$join_name"
moment 2 "$join_name"

# --- Turn 3: the joiner holds its in-race menu open for ten seconds; the race goes on under it
# (its truck stands, let go), and the host drives on to the finish meanwhile.
press join Escape
screen join PLANE_MM_MAIN1
menu_open=$SECONDS
picture join-menu
hold host "the host's truck to finish" has_line host "^Truck of $host_name \(driven here\) finished"
moment 3 "$host_name"
remaining=$((10 - (SECONDS - menu_open)))
[ "$remaining" -gt 0 ] && sleep "$remaining"
click join 400 360                    # "Back"
await "the joiner's in-race menu to close by \"Back\"" has_line join "^Detach 0 18[[:space:]]*$"
echo "join: back in the race after $((SECONDS - menu_open)) s under the menu"

# --- The joiner drives to the finish; both show the results.
hold join "the joiner's truck to finish" has_line host "^Truck of $join_name \(driven from another computer\) finished"
screen host PLANE_IG_MM_RESULTS1
screen join PLANE_IG_MM_RESULTS1
sleep 1
picture results

# The race clocks: every whole five seconds both passed, at most 200 ms apart.
clocks=$(
  for side in host join; do
    sed -n -E "s/^Race clock ([0-9]+) s passed at (-?[0-9]+) ms.*/$side \1 \2/p" "$scratch/$side/raport.txt"
  done | awk '
    { at[$1, $2] = $3; marks[$2] = 1 }
    END {
      n = 0; worst = 0
      for (m in marks) {
        if (!(("host", m) in at) || !(("join", m) in at)) continue
        d = at["host", m] - at["join", m]; if (d < 0) d = -d
        if (d > worst) { worst = d; where = m }
        n++
      }
      printf "%d %d %d\n", n, worst, where
    }'
)
read -r marks worst where <<<"$clocks"
echo "race clocks: $marks marks on both, at most $worst ms apart (at $where s)"
[ "$marks" -ge 4 ] || fail "too few race clock marks on both programs ($marks)"
[ "$worst" -le 200 ] || fail "the race clocks stood $worst ms apart at $where s"

# The results: the same drivers, in the same order, with the same times.
host_results=$(grep -E '^Race results:' "$scratch/host/raport.txt" | tail -n 1)
join_results=$(grep -E '^Race results:' "$scratch/join/raport.txt" | tail -n 1)
echo "host: $host_results"
echo "join: $join_results"
[ -n "$host_results" ] || fail "the host shows no results"
[ "$host_results" = "$join_results" ] || fail "the two programs show different results"
[[ "$host_results" == "Race results: 1. $host_name, "*"; 2. $join_name, "* ]] ||
  fail "the results should list $host_name, then $join_name"

quit join
quit host
pids=()
echo "two programs: one race on both, by keys: the same places at three moments, one race clock under a menu, the same results"
