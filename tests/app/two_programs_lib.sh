# What the two-program tests share: one X display for two game programs, each started on demo data
# of its own (the lap cut to the first checkpoint, driven into twice, and the grid to the front
# row's two places), the player's keys and clicks through xdotool, waits for report lines, the
# host's and the joiner's journey from the intro to "GO!", and closing both. Sourced by a test
# script after it has set game_program (the game's path), kdemo, port and scratch.
#
# The ASan build is slow: every wait polls for its condition, up to a generous limit.

# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
need_tools Xvfb xdotool

limit=${TWO_PROGRAMS_WAIT:-120}

pids=()
xvfb_pid=
finish() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  stop_xvfb
  wait 2>/dev/null
}
trap finish EXIT

fail() {
  echo "FAIL: $*"
  for side in host join; do
    if [ -f "$scratch/$side/raport.txt" ]; then
      echo "--- $side report (last lines)"
      tail -n 25 "$scratch/$side/raport.txt"
    fi
    [ -s "$scratch/$side/warning.txt" ] && { echo "--- $side warnings"; cat "$scratch/$side/warning.txt"; }
    [ -s "$scratch/$side/output.txt" ] && { echo "--- $side output"; tail -n 25 "$scratch/$side/output.txt"; }
  done
  if [ -n "${DISPLAY:-}" ]; then
    echo "--- windows named Kestrundo (window id, owner's pid); host $(cat "$scratch/host/pid" 2>/dev/null), join $(cat "$scratch/join/pid" 2>/dev/null)"
    for win in $(xdotool search --name Kestrundo 2>/dev/null); do
      echo "$win $(xdotool getwindowpid "$win" 2>&1)"
    done
    echo "--- the focus: $(xdotool getwindowfocus 2>&1); the pointer: $(xdotool getmouselocation 2>&1)"
  fi
  if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
    import -window root "$scratch/screen.png" 2>/dev/null && echo "screen: $scratch/screen.png"
  fi
  exit 1
}

# has_line SIDE PATTERN [COUNT]: the side's report holds at least COUNT lines matching PATTERN
has_line() {
  local n
  n=$(grep -c -E -- "$2" "$scratch/$1/raport.txt" 2>/dev/null)
  [ "${n:-0}" -ge "${3:-1}" ]
}

# picture NAME: with TWO_PROGRAMS_PICTURES set, a picture of the whole display (both windows) as
# SCRATCH/NAME.png
picture() {
  [ -n "${TWO_PROGRAMS_PICTURES:-}" ] && import -window root "$scratch/$1.png"
  return 0
}

# One display for both, wide enough for the two 800x600 windows side by side.
rm -rf "$scratch"
mkdir -p "$scratch"
start_xvfb "$scratch/display" -screen 0 1700x700x24 || fail "the X display did not start"
export DISPLAY=":$(head -n 1 "$scratch/display")"

# start SIDE OWN_ADDRESS: writes the side's demo data and starts its game; sets window to its id
window=
declare -A window_of
start() {
  local side=$1 address=$2 folder="$scratch/$1"
  mkdir -p "$folder/runtime"
  chmod 700 "$folder/runtime"
  # Two start positions, abreast in the front row: the truck that drives alone to the first
  # checkpoint never stands behind the other one and pushes it through (the grid's rows are
  # shuffled, and a truck two rows behind the other in its lane drove it over the line).
  "$kdemo" "$folder" --starts 2 >"$folder/kdemo.txt" 2>&1 || fail "kdemo could not write the $side data"
  # The lap: the first checkpoint twice, so that driving into it once finishes both laps.
  sed -i -E 's/^"checkDesc"=.*$/"checkDesc"="1, 1"/' "$folder/config.qv"
  grep -q '^"checkDesc"="1, 1"' "$folder/config.qv" || fail "the $side lap could not be cut short"
  (
    cd "$folder" || exit 1
    # Its own runtime folder, so the single-instance lock lets both run. The game's leak report
    # at exit stays on: a leak ends the program with 1 instead of its status.
    XDG_RUNTIME_DIR="$folder/runtime" KESTRUNDO_NET_TEST="$port,127.255.255.255,$address" \
      exec "$game_program" >"$folder/output.txt" 2>&1
  ) &
  local pid=$!
  pids+=("$pid")
  echo "$pid" >"$folder/pid"
  # --all: xdotool's search takes a window that meets any one condition unless told otherwise,
  # and the other side's window is named Kestrundo too.
  await "the $side window" bash -c "xdotool search --all --pid $pid --name Kestrundo >'$folder/window' 2>/dev/null"
  window=$(head -n 1 "$folder/window")
  window_of[$side]=$window
}

# to SIDE: gives the side's own window the keyboard focus unless it has it already, and waits
# until the display says so.
to() {
  local win=${window_of[$1]}
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ] && return
  xdotool windowfocus --sync "$win" 2>/dev/null
  await "the $1 window to take the focus" bash -c "[ \"\$(xdotool getwindowfocus 2>/dev/null)\" = $win ]"
}

# press SIDE KEY...: keys to the side's own window
press() {
  to "$1"
  shift
  xdotool key "$@"
}

# The game draws its own pointer where the system pointer stands in its window.
# point SIDE X Y: puts the mouse at (X, Y) of the side's own window
point() {
  to "$1"
  xdotool mousemove --window "${window_of[$1]}" --sync "$2" "$3"
  sleep 0.3
}

# click SIDE X Y
click() {
  point "$@"
  xdotool click 1
}

# screen SIDE NAME [COUNT]: waits for the side's COUNT-th opening of that screen
screen() {
  await "$1 to open $2" has_line "$1" "^New Plane $2 " "${3:-1}"
}

# to_servers SIDE [NAME]: from the start through the intro and the main menu to the server list;
# with NAME, the player renames the driver to it on the way
to_servers() {
  local side=$1 name=${2:-}
  # A key for each intro picture, until the main menu is up.
  local end=$((SECONDS + limit))
  until has_line "$side" "^New Plane PLANE_MM_SINGLE_GAME_MODE "; do
    [ $SECONDS -ge $end ] && fail "the $side intro did not reach the main menu"
    press "$side" space
    sleep 0.5
  done
  sleep 1
  click "$side" 471 67     # "Multiplayer Event" in the menu bar
  screen "$side" PLANE_MM_MULTI_MODE
  sleep 0.5
  click "$side" 400 240    # "Network Game"
  screen "$side" PLANE_MM_DRIVER
  sleep 0.5
  if [ -n "$name" ]; then
    click "$side" 391 422  # "Rename Driver"
    screen "$side" PLANE_MM_MESSAGEBOX_SMALL
    sleep 0.5
    for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool key BackSpace; done
    xdotool type --delay 50 "$name"
    xdotool key Return
    await "the $side driver to be renamed" has_line "$side" "^Detach 5 "
    sleep 0.5
  fi
  press "$side" Return     # the driver as it stands
  screen "$side" PLANE_MM_MULTI_SERVER
  sleep 0.5
}

# hold SIDE WHAT CONDITION...: the side's player holds the accelerate key until CONDITION holds
hold() {
  local side=$1 what=$2
  shift 2
  to "$side"
  # The hand rests on the window played in: keys reach the window under the pointer too.
  xdotool mousemove --window "${window_of[$side]}" 60 300
  sleep 0.3
  xdotool keydown Up
  await "$what" "$@"
  xdotool keyup Up
}

# race_to_go: the host hosts a circuit race, the joiner finds it and joins, both lists show both
# players, the host goes on through the track and ready-to-go screens, and both load the level
# and reach "GO!"; each race window is then put on its side of the display. With host_name and
# join_name set, each player first renames the driver to that name.
race_to_go() {
  # --- The host: its window on the left.
  start host 127.0.0.2
  host_window=$window
  xdotool windowmove "$host_window" 0 50
  to host
  sleep 0.5
  to_servers host "${host_name:-}"
  click host 368 137                       # "Host Game Server"
  screen host PLANE_MM_MULTI_GAME_MODE
  sleep 0.5
  press host Return                     # Circuit Race
  screen host PLANE_MM_CAR
  sleep 0.5
  press host Return                     # the truck as it stands
  screen host PLANE_MM_MULTI_NET
  echo "host: gathering players"

  # --- The joiner: its window on the right, the mouse brought over it.
  start join 127.0.0.3
  join_window=$window
  xdotool windowmove "$join_window" 900 50
  sleep 0.5
  to join
  point join 400 300
  sleep 0.5
  to_servers join "${join_name:-}"
  await "the joiner to find the server" has_line join "^SERVER FOUND "
  sleep 1
  click join 314 197                       # the first server's row
  sleep 0.5
  click join 509 137                       # "Join Game"
  screen join PLANE_MM_CAR
  sleep 0.5
  press join Return                     # the truck as it stands
  screen join PLANE_MM_MULTI_NET
  echo "join: waiting on the gather-players screen"

  # Both lists show both players, each with a known truck and a stage.
  both_listed() {
    grep -E "^Gather players \(2\): [^;]*, [^;]*, Demo Truck, [^;]+; [^;]*, [^;]*, Demo Truck, " "$scratch/$1/raport.txt" |
      tail -n 1 >"$scratch/$1/gathered.txt"
    [ -s "$scratch/$1/gathered.txt" ]
  }
  await "the host to list both players" both_listed host
  await "the joiner to list both players" both_listed join
  echo "host lists: $(cat "$scratch/host/gathered.txt")"
  echo "join lists: $(cat "$scratch/join/gathered.txt")"

  # --- The host goes on; both load the level and count down to "GO!".
  to host
  sleep 1
  press host Return                     # on from the gathered players
  screen host PLANE_MM_TRACK
  sleep 0.5
  press host Return                     # the track as it stands
  screen host PLANE_MM_READY_TO_GO
  sleep 0.5
  press host Return                     # ready to go
  await "the host to reach \"GO!\"" has_line host "^Common game state 3[[:space:]]*$"
  await "the joiner to reach \"GO!\"" has_line join "^Common game state 3[[:space:]]*$"
  echo "both reached common game state 3"
  # The race opens a window of its own on each side, in the middle of the display: each is found
  # again and put side by side, as the players sit.
  for side in host join; do
    pid=$(cat "$scratch/$side/pid")
    xdotool search --all --pid "$pid" --name Kestrundo >"$scratch/$side/window" 2>/dev/null ||
      fail "the $side race has no window"
    window_of[$side]=$(head -n 1 "$scratch/$side/window")
    x=0
    [ "$side" = join ] && x=900
    xdotool windowmove "${window_of[$side]}" "$x" 50
  done
}

# quit SIDE: closes the side's program, which must end with status 0.
quit() {
  local side=$1 pid
  pid=$(cat "$scratch/$side/pid")
  # A race has no Alt+Q (only the menus have), and this display has no window manager to close
  # a window: the program is asked to quit as a window manager's close asks it (SDL turns the
  # signal into the same quit request).
  kill -TERM "$pid"
  local end=$((SECONDS + limit))
  while kill -0 "$pid" 2>/dev/null; do
    [ $SECONDS -ge $end ] && fail "the $side program did not end when closed"
    sleep 0.3
  done
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "the $side program ended with status $status"
  echo "$side: ended with status 0"
}
