# What the app test scripts share: a skip where a tool is missing, a wait that polls for its
# condition, the game's report and window, a key for one step, the way through the intro, a
# window at rest, and the end of a Wine game started in the background. Sourced; a script that
# waits sets `limit` (seconds) and defines `fail` first; one that plays a game started in the
# background keeps its process id in `game` and its report's path in `report`. `game` holds a
# process id or nothing: a script names the game program's path `game_program`, or `game_exe` for
# the Windows program, which the waits look for among the Wine prefix's processes.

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

# The waits give up on a game that stands still, not on a slow one: a loaded machine slows a game
# down, and some of its steps write nothing to its report for minutes there. The OpenGL driver's
# start is one: on some processors the driver learns their cache layout by moving the loading
# thread onto every CPU of the machine in turn, outside the test's own cores too, and where those
# are busy the thread waits its turn on each, runnable, with a tick of CPU time now and then (seen
# for 30 to 80 s beside busy cores). A wait is over once, for `limit` seconds, the game's report
# (where `report` names one) got nothing new and the game's process (where `game` names one) used
# no CPU time; a game that runs on without reaching what is awaited is given up once the test's
# own time is nearly over (KESTRUNDO_TEST_TIMEOUT seconds from KESTRUNDO_TEST_BEGUN, where the
# test sets them), with what it waited for. wait_start starts such a wait; wait_over says whether
# it is over, and wait_what says why, for what was awaited.
report_size() { stat -c %s "${report:-/dev/null/none}" 2>/dev/null || echo 0; }
# The test's end: the whole test's limit less a minute for the failure's report and the end of
# its programs.
test_deadline=
[ -n "${KESTRUNDO_TEST_TIMEOUT:-}" ] &&
  test_deadline=$((${KESTRUNDO_TEST_BEGUN:-$EPOCHSECONDS} + KESTRUNDO_TEST_TIMEOUT - 60))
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
  wait_mark=$(report_size) wait_cpu=$(game_cpu) wait_moved=$SECONDS wait_why=
}
wait_over() {
  local size cpu
  size=$(report_size) cpu=$(game_cpu)
  if [ "$size" != "$wait_mark" ] || [ "$cpu" != "$wait_cpu" ]; then
    wait_mark=$size wait_cpu=$cpu wait_moved=$SECONDS
  fi
  if [ $((SECONDS - wait_moved)) -ge "$limit" ]; then
    wait_why=stood
  elif [ -n "$test_deadline" ] && [ "$EPOCHSECONDS" -ge "$test_deadline" ]; then
    wait_why=deadline
  else
    return 1
  fi
}
wait_what() {
  if [ "$wait_why" = deadline ]; then
    echo "the test's time (${KESTRUNDO_TEST_TIMEOUT} s) is nearly over and $1 has not come; the game ran on meanwhile"
  elif [ -n "${game:-}" ]; then
    echo "waited for $1: for ${limit} s the game used no CPU time${report:+ and wrote no new line in its report}"
  elif [ -n "${report:-}" ]; then
    echo "waited ${limit} s for $1 with no new line in the game's report"
  else
    echo "waited ${limit} s for $1"
  fi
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
    wait_over && fail "$(wait_what "$what")"
    sleep 0.3
  done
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
    wait_over && fail "$(wait_what "the intro to reach the main menu")"
    kill -0 "$game" 2>/dev/null || fail "the game ended in its intro"
    xdotool windowfocus "$(game_window)" 2>/dev/null
    xdotool key space
    sleep 0.5
  done
}

# at_rest PICTURE: pictures the game's window until two pictures in a row are the same (what
# fades in has come), and keeps the last as PICTURE
at_rest() {
  local win next=${1%.png}-next.png end=$((SECONDS + limit))
  win=$(game_window)
  import -window "$win" "$1" 2>/dev/null
  while :; do
    sleep 0.5
    kill -0 "$game" 2>/dev/null || fail "the game ended before its window came to rest"
    import -window "$win" "$next" 2>/dev/null
    [ "$(compare -metric AE "$1" "$next" null: 2>&1)" = 0 ] && break
    [ $SECONDS -ge $end ] && fail "the game's window did not come to rest"
    mv "$next" "$1"
  done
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
