#!/usr/bin/env bash
# The house's virtual display (scripts/with-display.sh), what `make check`, `make test`, `make
# bench` and `make run` without a display start their commands on:
# - a display that does not come never holds its command for good: an X server that ends at once
#   and one that runs on without ever saying it is ready (as a ready signal that was lost leaves
#   its waiter), and ignores SIGTERM besides, end the wrapper, and `make run`'s start script, with
#   125 and a line that says what did not come, the command never started and the server stopped;
# - a server that ignores SIGTERM does not hold the wrapper once its command has ended either: the
#   wrapper ends with the command's status and the server is stopped;
# - the wrapper stopped (SIGTERM, SIGHUP, SIGINT) stops its command, every process the command
#   started and the server, and ends with 128 and the signal's number;
# - on a display that comes, the command can open it, others without its cookie cannot, the
#   command's status is kept and the server is gone afterwards.
#
#   virtual_display.sh SCRIPTS SCRATCH
#
# SCRIPTS is the house's scripts folder, SCRATCH a folder of the test's own. Exits 77 (a skip)
# where Xvfb or xdotool is missing.
set -uo pipefail
scripts=${1:?usage: virtual_display.sh SCRIPTS SCRATCH}
scratch=${2:?}
scripts=$(realpath "$scripts")

# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
need_tools Xvfb xdotool

fail() {
  echo "FAIL: $*"
  echo "--- what it showed"
  cat "$scratch/output.txt" 2>/dev/null
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/bin" "$scratch/build"
# The game of the start script's build folder, which must never start here.
printf '#!/bin/sh\ntouch "%s/game-ran"\n' "$scratch" >"$scratch/build/kestrundo"
chmod +x "$scratch/build/kestrundo"

# Stand-ins for Xvfb, put first on the PATH. Each but the first keeps its id, to see that it was
# stopped, and ignores SIGTERM, as a server standing in the kernel does not answer it.
fake_server() {
  case $1 in
    ends) printf '#!/bin/sh\necho "Fatal server error: no screens found" >&2\nexit 1\n' ;;
    # Stays up, never writing its display number nor signalling anyone.
    silent) printf '#!/bin/sh\ntrap "" TERM\necho $$ >"%s/server-pid"\nexec sleep 600\n' "$scratch" ;;
    # Gives a display number (one nobody holds: the commands here never connect) and stays up.
    comes) printf '#!/bin/sh\ntrap "" TERM\necho $$ >"%s/server-pid"\necho 4242 >&5\nexec sleep 600\n' "$scratch" ;;
  esac >"$scratch/bin/Xvfb"
  chmod +x "$scratch/bin/Xvfb"
  rm -f "$scratch/server-pid"
}

# gone WHAT PID: the process ends soon (SIGKILL takes a moment on a busy machine; a minute is only
# a bound for "never").
gone() {
  local what=$1 pid=$2 end=$((SECONDS + 60))
  [ -n "$pid" ] || fail "$what was never started"
  while kill -0 "$pid" 2>/dev/null && [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" != Z ]; do
    [ $SECONDS -lt $end ] || { kill -KILL "$pid"; fail "$what was left running"; }
    sleep 0.2
  done
}

# The wrapper's bound, shortened: the silent server never gives a number, however long it waits.
export KESTRUNDO_XVFB_WAIT=3
for server in ends silent; do
  for entry in with-display.sh run-game.sh; do
    case_name="$entry, a server that $([ "$server" = ends ] && echo "ends at once" || echo "never says it is ready")"
    fake_server "$server"
    rm -f "$scratch/game-ran" "$scratch/command-ran"
    if [ "$entry" = with-display.sh ]; then
      command=(bash "$scripts/with-display.sh" touch "$scratch/command-ran")
    else
      command=(bash "$scripts/run-game.sh" "$scratch/build")
    fi
    # A limit far beyond the wrapper's own and its grace for the server: the fault is a wait for
    # good. SIGKILL follows: a shell waiting for its server takes SIGTERM only once it has gone.
    env -u DISPLAY PATH="$scratch/bin:$PATH" timeout -k 10 120 "${command[@]}" >"$scratch/output.txt" 2>&1
    code=$?
    [ "$code" != 124 ] && [ "$code" != 137 ] || fail "$case_name: still waiting after 120 s"
    [ "$code" = 125 ] || fail "$case_name: ended with $code, not 125"
    grep -q "the virtual display did not come: " "$scratch/output.txt" || fail "$case_name: no line says the display did not come"
    if [ "$server" = ends ]; then
      grep -q "Xvfb ended before it gave its display number" "$scratch/output.txt" || fail "$case_name: the line does not say the server ended"
      grep -q "Fatal server error: no screens found" "$scratch/output.txt" || fail "$case_name: the server's own message is not shown"
    else
      grep -q "Xvfb gave no display number within 3 s" "$scratch/output.txt" || fail "$case_name: the line does not say what did not come"
      gone "$case_name: the server" "$(cat "$scratch/server-pid" 2>/dev/null)"
    fi
    if [ "$entry" = run-game.sh ]; then
      grep -q "^kestrundo was not started: its virtual display did not come (exit code 125)" "$scratch/output.txt" ||
        fail "$case_name: the start script's verdict is missing"
    fi
    [ -e "$scratch/command-ran" ] && fail "$case_name: the command ran without a display"
    [ -e "$scratch/game-ran" ] && fail "$case_name: the game started without a display"
  done
done
echo "a display that does not come: 125 and a line that says so, the server stopped"

# A server that ignores SIGTERM, after its command has ended.
fake_server comes
env -u DISPLAY PATH="$scratch/bin:$PATH" timeout -k 10 120 bash "$scripts/with-display.sh" sh -c 'exit 3' >"$scratch/output.txt" 2>&1
code=$?
[ "$code" != 124 ] && [ "$code" != 137 ] || fail "a server that ignores SIGTERM: still waiting for it after 120 s"
[ "$code" = 3 ] || fail "a server that ignores SIGTERM: ended with $code, not the command's 3"
gone "a server that ignores SIGTERM: the server" "$(cat "$scratch/server-pid" 2>/dev/null)"
echo "a server that ignores SIGTERM: the command's status, the server stopped"

# The wrapper stopped while its command runs: the command (a shell) and the process it started in
# the background are both stopped, and so is the server (one that ignores SIGTERM).
for signal in TERM HUP INT; do
  fake_server comes
  rm -f "$scratch/command-pid" "$scratch/child-pid"
  # A shell's background commands ignore SIGINT: the wrapper is given it back.
  (
    trap - INT QUIT
    exec env -u DISPLAY PATH="$scratch/bin:$PATH" bash "$scripts/with-display.sh" bash -c \
      'sleep 300 & echo $! >"$1/child-pid"; echo $$ >"$1/command-pid"; sleep 300; echo ran on' command "$scratch"
  ) >"$scratch/output.txt" 2>&1 &
  wrapper=$!
  end=$((SECONDS + 120))
  until [ -s "$scratch/command-pid" ]; do
    kill -0 "$wrapper" 2>/dev/null || fail "SIG$signal: the wrapper ended before its command started"
    [ $SECONDS -lt $end ] || { kill "$wrapper"; fail "SIG$signal: the command did not start within 120 s"; }
    sleep 0.2
  done
  kill "-$signal" "$wrapper"
  end=$((SECONDS + 120))
  while kill -0 "$wrapper" 2>/dev/null; do
    [ $SECONDS -lt $end ] || { kill -KILL "$wrapper"; fail "SIG$signal: the wrapper still ran 120 s after it"; }
    sleep 0.2
  done
  wait "$wrapper"
  code=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$code" = "$expected" ] || fail "SIG$signal: the wrapper ended with $code, not $expected"
  gone "SIG$signal: the command" "$(cat "$scratch/command-pid")"
  gone "SIG$signal: the command's background process" "$(cat "$scratch/child-pid")"
  gone "SIG$signal: the server" "$(cat "$scratch/server-pid")"
  grep -q "ran on" "$scratch/output.txt" && fail "SIG$signal: the command ran on"
done
echo "the wrapper stopped: its command, what the command started and the server are stopped"
rm -f "$scratch/bin/Xvfb"
unset KESTRUNDO_XVFB_WAIT

# A display that comes: the command sees it (and notes its authority file, which names its server
# alone), one without the cookie is refused, and the command's own status comes back.
probe='echo "$XAUTHORITY" >"$1/authority" && xdotool getdisplaygeometry >"$1/geometry" &&
  ! XAUTHORITY=/dev/null xdotool getdisplaygeometry >/dev/null 2>&1 && exit 7'
env -u DISPLAY bash "$scripts/with-display.sh" bash -c "$probe" probe "$scratch" >"$scratch/output.txt" 2>&1
code=$?
[ "$(cat "$scratch/geometry" 2>/dev/null)" = "1024 768" ] || fail "the command did not see its 1024x768 display"
[ "$code" = 7 ] || fail "the wrapper ended with $code, not the command's 7 (or a client without the cookie got in)"
authority=$(cat "$scratch/authority")
pgrep -f -- "^Xvfb .*-auth $authority\$" >/dev/null && fail "the display's server was left running"
[ -e "$authority" ] && fail "the display's authority file was left behind"
echo "a display that comes: the command's own status, the server stopped afterwards"
rm -rf "$scratch"
exit 0
