# What the app test scripts share: their arguments, a skip where a tool is missing, a failure that
# says why and keeps a picture of the screen, a wait that polls for its condition, the game's
# report and window, a key for one step, the way through the intro, a window at rest, and the end
# of a Wine game started in the background. Sourced; a script that waits sets `limit` (seconds);
# one that plays a game started in the background keeps its process id in `game` and its report's
# path in `report`. `game` holds a process id or nothing: a script names the game program's path
# `game_program`, or `game_exe` for the Windows program, which the waits look for among the Wine
# prefix's processes.

# arguments NAME... -- "$@": the script's arguments into the variables NAME... in turn (one each,
# all of them needed), or its usage line (the names in capitals) and status 1 where one is missing
arguments() {
  local names=() name
  while [ "$1" != -- ]; do names+=("$1"); shift; done
  shift
  if [ $# -lt ${#names[@]} ]; then
    echo "usage: ${0##*/} ${names[*]^^}"
    exit 1
  fi
  for name in "${names[@]}"; do
    printf -v "$name" %s "$1"
    shift
  done
}

# need_tools TOOL...: exits 77 (a skip) where one of them is not installed
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# fail MESSAGE: the test fails with MESSAGE, the last lines of each file named in `fail_files`, of
# the game's report and its output (where `report` names one), and a picture of the screen kept
# in the scratch folder (where the script has a display). A script may define its own after
# sourcing this.
fail_files=()
fail() {
  local file
  echo "FAIL: $*"
  for file in "${fail_files[@]}"; do
    [ -s "$file" ] && { echo "--- $file"; tail -n 20 "$file"; }
  done
  [ -n "${report:-}" ] || exit 1
  report_tail
  if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null && import -window root "$scratch/screen.png" 2>/dev/null; then
    echo "screen: $scratch/screen.png"
  fi
  exit 1
}

# demo_data: a fresh scratch folder with the demo data the data writer (`kdemo`) makes, in
# SCRATCH/data, and a runtime folder of the game's own, SCRATCH/runtime
demo_data() {
  rm -rf "$scratch"
  mkdir -p "$scratch/data" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  "$kdemo" "$scratch/data" >"$scratch/kdemo.txt" 2>&1 || fail "kdemo could not write the data"
}

# own_xvfb [OPTION...]: an X display of the script's own (support/xvfb.sh, sourced by the
# script), `display` its name, stopped with the script within seconds whatever its server does
own_xvfb() {
  trap stop_xvfb EXIT
  start_xvfb "$scratch/display" "$@" || exit 1
  display=":$(head -n 1 "$scratch/display")"
}

# run_stopping NAME DISPLAY [ARGUMENT...]: the game (`game_program`) started in the demo data on
# DISPLAY as a start-up that stops, with its output in SCRATCH/NAME.txt (`out`) and its status in
# `status`; the report and the warning log of an earlier start are removed first. A game that
# runs on fails the test after a generous limit (300 s): the fault is one that never ends.
run_stopping() {
  local display=$2
  out=$scratch/$1.txt
  shift 2
  fail_files=("$out" "$scratch/data/raport.txt" "$scratch/data/warning.txt")
  rm -f "$scratch/data/raport.txt" "$scratch/data/warning.txt"
  (cd "$scratch/data" && DISPLAY="$display" XDG_RUNTIME_DIR="$scratch/runtime" timeout 300 "$game_program" "$@") >"$out" 2>&1
  status=$?
  [ "$status" -ne 124 ] || fail "$(basename "$out" .txt): the game ran on"
}

# hold_library CALL: builds the library of support/hold_call.c that, preloaded, holds back CALL
# (dlopen or XOpenDisplay) in a program under test, as SCRATCH/hold_CALL.so
hold_library() {
  cc -shared -fPIC "-DHOLD_${1^^}" -o "$scratch/hold_$1.so" "$(dirname "${BASH_SOURCE[0]}")/../support/hold_call.c" -ldl \
    >"$scratch/cc.txt" 2>&1 || fail "the preloaded library did not build: $(cat "$scratch/cc.txt")"
}

# The waits. A game on a loaded machine is slow, and the machine can hold it still: threads of
# games and of X servers were seen held with no CPU time at all for minutes (the OpenGL driver's
# start, on some processors, moves a thread onto every CPU of the machine in turn to learn the
# cache layout, and waits its turn on each busy one). A game that stands still is therefore no
# failure by itself: it is waited for while the test's time allows, with a note once it has stood
# (no CPU time, no new line in its report) for `limit` seconds. What fails a step is the game's own
# work: a game that runs on a wrong screen uses CPU time all the while, and a step's wait gives up
# once the game has used KESTRUNDO_STEP_CPU seconds of CPU time (default 180) since the step
# began, whatever the clock shows meanwhile: about three minutes of a game that keeps a core busy.
# The healthy steps of the whole-program tests use far less: under Wine the most was the intro up
# to the main menu, 7.6 s of CPU time, and a step of the race's loading or start 6 s
# (KESTRUNDO_STEP_TRACE prints each step's figure). And every wait ends by the test's
# deadline: KESTRUNDO_TEST_TIMEOUT seconds (default 1800, for a script run by hand) from
# KESTRUNDO_TEST_BEGUN (default: when the script started), less a minute for the failure's report
# and the end of its programs. A wait with no game to watch gives up after `limit` seconds with no
# new line in the report (where one is named).
# wait_start starts such a wait; wait_over says whether it is over, and wait_what says why, for
# what was awaited; wait_on WHAT fails the test, saying why, once the wait for WHAT is over.
step_cpu=${KESTRUNDO_STEP_CPU:-180}
clock_ticks=$(getconf CLK_TCK 2>/dev/null || echo 100)
test_timeout=${KESTRUNDO_TEST_TIMEOUT:-1800}
test_deadline=$((${KESTRUNDO_TEST_BEGUN:-$EPOCHSECONDS} + test_timeout - 60))
report_size() { stat -c %s "${report:-/dev/null/none}" 2>/dev/null || echo 0; }
# game_pids: the game's processes: `game`, and under Wine the processes of this prefix that run
# the game's program (`game_exe`), which `game` may have started through another (cmd)
game_pids() {
  [ -n "${game:-}" ] || return 0
  echo "$game"
  [ -n "${WINEPREFIX:-}" ] && [ -n "${game_exe:-}" ] || return 0
  local name=${game_exe##*/} environ pid first
  for environ in $(grep -lsxzF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ); do
    pid=${environ#/proc/} pid=${pid%/environ}
    [ "$pid" = "$game" ] && continue
    first=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null) first=${first%% *}
    [[ ${first,,} == *[/\\]"${name,,}" ]] && echo "$pid"
  done
}
# game_cpu: the CPU time, in clock ticks, that the game's processes have used so far
game_cpu() {
  local pid stat fields total=0
  for pid in $(game_pids); do
    stat=$({ cat "/proc/$pid/stat"; } 2>/dev/null) || continue
    read -r -a fields <<<"${stat##*) }"
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}
wait_start() {
  wait_mark=$(report_size) wait_cpu=$(game_cpu) wait_used=0 wait_moved=$SECONDS wait_noted= wait_why=
  wait_started=$SECONDS
}
# wait_over [WHAT]: the wait is over (wait_why says why); WHAT, what is awaited, for the note on
# a game that stands still
wait_over() {
  local size cpu
  size=$(report_size) cpu=$(game_cpu)
  # The CPU time used in the step grows by what the game's processes used since the last look; a
  # process of the game that ended takes its time out of the sum, which is no time used.
  [ "$cpu" -gt "$wait_cpu" ] && wait_used=$((wait_used + cpu - wait_cpu))
  if [ "$size" != "$wait_mark" ] || [ "$cpu" != "$wait_cpu" ]; then
    wait_moved=$SECONDS wait_noted=
  fi
  wait_mark=$size wait_cpu=$cpu
  if [ -n "${game:-}" ] && [ "$wait_used" -ge $((step_cpu * clock_ticks)) ]; then
    wait_why=busy
  elif [ "$EPOCHSECONDS" -ge "$test_deadline" ]; then
    wait_why=deadline
  elif [ $((SECONDS - wait_moved)) -ge "$limit" ]; then
    if [ -z "${game:-}" ]; then
      wait_why=stood
    elif [ -z "$wait_noted" ]; then
      wait_noted=1
      echo "note: waiting for ${1:-the game}, the game has used no CPU time${report:+ and written nothing} for $limit s; it is waited for while the test's time allows (a loaded machine can hold a program still for minutes)"
    fi
  fi
  [ -n "$wait_why" ]
}
wait_what() {
  local used=$((wait_used / clock_ticks))
  case $wait_why in
    busy) echo "waited for $1: the game used $used s of CPU time at it (the step's budget, KESTRUNDO_STEP_CPU, is $step_cpu s) and ran on without getting there" ;;
    deadline) echo "the test's time ($test_timeout s, KESTRUNDO_TEST_TIMEOUT) is nearly over and $1 has not come${game:+; the game used $used s of CPU time at it${wait_noted:+ and none in its last $((SECONDS - wait_moved)) s}}" ;;
    *) echo "waited ${limit} s for $1${report:+ with no new line in the report of the game}" ;;
  esac
}
wait_on() {
  if wait_over "$1"; then fail "$(wait_what "$1")"; fi
}
# wait_done WHAT: with KESTRUNDO_STEP_TRACE set, a line on the CPU time the game used at the step
# that came, for the budget's choice
wait_done() {
  [ -n "${KESTRUNDO_STEP_TRACE:-}" ] && [ -n "${game:-}" ] || return 0
  wait_over "$1"
  echo "step: $1: $wait_used CPU ticks in $((SECONDS - wait_started)) s"
}

# waits until command "$@" succeeds, polling; the first argument says what is awaited. A game
# started in the background (its process id in `game`) that ends meanwhile fails the wait at once.
await() {
  local what=$1
  shift
  wait_start
  until "$@"; do
    if [ -n "${game:-}" ] && ! kill -0 "$game" 2>/dev/null; then
      "$@" && return 0   # it came, and then the game ended
      fail "the game ended while waiting for $what"
    fi
    wait_on "$what"
    sleep 0.3
  done
  wait_done "$what"
}

# report_count PATTERN: the lines of the game's report that match PATTERN (a grep pattern)
report_count() { tr -d '\r' <"$report" 2>/dev/null | grep -c -- "$1"; }
# report_has PATTERN [COUNT]: the report holds at least COUNT (default 1) such lines
report_has() { [ "$(report_count "$1")" -ge "${2:-1}" ]; }
# report_tail: the last lines of the game's report and of its output, for a failure's message
report_tail() {
  local output
  output=$(dirname "$report")/output.txt
  [ -s "$output" ] && { echo "--- $output (last lines)"; tail -n 20 "$output"; }
  [ -f "$report" ] && { echo "--- $report (last lines)"; tr -d '\r' <"$report" | grep -v '^$' | tail -n 15; }
  return 0
}

# game_window: the game's window of the moment (a race opens a window of its own, and so does the
# menu after it), looked up afresh each time
game_window() { xdotool search --onlyvisible --name Kestrundo 2>/dev/null | head -n 1; }
# has_window: the game has a window up
has_window() { [ -n "$(game_window)" ]; }

# press KEY WHAT PATTERN: KEY once on the game's window, then waits for the report's next line
# that matches PATTERN (the screen or state the key is for). One key for one step: a second one
# could act on the screen the first opened.
press() {
  local before
  before=$(report_count "$3")
  xdotool windowfocus "$(game_window)" 2>/dev/null
  xdotool key "$1"
  await "$2" report_has "$3" $((before + 1))
}

# through_intro: a key for each intro picture until the main menu (its mode list) is up, the
# report read between keys: the intro's pictures leave no line of their own, and a key the main
# menu takes acts on nothing there
through_intro() {
  wait_start
  until report_has "^New Plane PLANE_MM_SINGLE_GAME_MODE "; do
    wait_on "the intro to reach the main menu"
    kill -0 "$game" 2>/dev/null || fail "the game ended in its intro"
    xdotool windowfocus "$(game_window)" 2>/dev/null
    xdotool key space
    sleep 0.5
  done
  wait_done "the intro to reach the main menu"
}

# at_rest PICTURE: pictures the game's window until two pictures in a row are the same (what
# fades in has come), and keeps the last as PICTURE
at_rest() {
  local win next=${1%.png}-next.png
  win=$(game_window)
  import -window "$win" "$1" 2>/dev/null
  wait_start
  while :; do
    sleep 0.5
    kill -0 "$game" 2>/dev/null || fail "the game ended before its window came to rest"
    import -window "$win" "$next" 2>/dev/null
    [ "$(compare -metric AE "$1" "$next" null: 2>&1)" = 0 ] && break
    wait_on "the game's window to come to rest"
    mv "$next" "$1"
  done
  wait_done "the game's window to come to rest"
  rm -f "$next"
}

# stop_wine_game: ends the game program started in the background (its process id in `game`, if
# any). The Wine session stays: its desktop is held for the whole test (support/wine_slot.sh).
stop_wine_game() {
  [ -n "${game:-}" ] || return 0
  kill -KILL "$game" 2>/dev/null
  wait "$game" 2>/dev/null
  game=
  return 0
}
