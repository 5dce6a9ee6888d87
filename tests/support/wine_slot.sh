#!/usr/bin/env bash
# Runs a command of the win64 tests in the Wine slot ctest gave it: each slot is a Wine prefix
# (its own wineserver, registry and named locks) with an X display of its own, so two programs in
# two slots never take the focus or a lock from each other, and one slot runs one program at a time.
#
#   wine_slot.sh SLOTS_DIR DESKTOP_EXE COMMAND [ARGUMENT...]
#
# run-tests.sh makes the slots: SLOTS_DIR/N.display holds slot N's display number, and slot N's
# prefix is $WINEPREFIX for N = 0 and $WINEPREFIX-N after it. ctest names the slot in
# CTEST_RESOURCE_GROUP_0_WINEPREFIX ("id:N,slots:1"); without it (ctest run by hand, without the
# resource file) the command runs on $WINEPREFIX and $DISPLAY as they are, and no other program
# may use that prefix meanwhile.
#
# The command runs in a Wine session whose desktop has shown that it makes windows, held for the
# command's whole length by DESKTOP_EXE (support/wine_desktop.cpp). Left to itself, Wine gives a
# new session's desktop process ten seconds to come up; on a loaded machine it can take longer,
# and the session then refuses every window of every program ("no driver could be loaded"). The
# holder starts that process itself and waits for it as long as it takes, bounded here by
# WINE_DESKTOP_WAIT seconds (default 300); the command runs once, in that session.
set -uo pipefail
slots=${1:?usage: wine_slot.sh SLOTS_DIR DESKTOP_EXE COMMAND [ARGUMENT...]}
desktop_exe=${2:?usage: wine_slot.sh SLOTS_DIR DESKTOP_EXE COMMAND [ARGUMENT...]}
shift 2

# The test's time runs from here, the desktop's wait included (tests/app/script_lib.sh).
export KESTRUNDO_TEST_BEGUN=$EPOCHSECONDS

group=${CTEST_RESOURCE_GROUP_0_WINEPREFIX:-}
if [[ $group =~ ^id:([0-9]+), ]]; then
  slot=${BASH_REMATCH[1]}
  if [ ! -s "$slots/$slot.display" ]; then
    echo "wine_slot.sh: slot $slot has no display in $slots (run the win64 tests through run-tests.sh)"
    exit 1
  fi
  export DISPLAY=":$(cat "$slots/$slot.display")"
  [ "$slot" = 0 ] || export WINEPREFIX="$WINEPREFIX-$slot"
fi

# Wine's own processes of the session (the desktop, the services) are started by its first
# program and keep that program's output open: here, the holder's log, not the command's output,
# which ctest reads to its end.
held=$(mktemp -d) || exit 1
# Ends the session with whatever is left in it, and the holder's files.
end_session() {
  wineserver -k >/dev/null 2>&1
  rm -rf "$held"
}
trap end_session EXIT

# Wine's first program of a session runs the session's start-up, which starts the menu builder; that
# asks for the desktop at once and would start it with Wine's own ten-second wait, ahead of the
# holder. The tests want no menu entries made for their programs either.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# The holder, and the session with it. Drive Z: of a prefix is the Unix root, as Wine makes it: no
# Wine program is needed for the path before the session is up. Wine's word on a refused window
# goes to the holder's log.
ready=$held/ready
(WINEDEBUG=-all,err+winediag exec wine "$desktop_exe" "Z:${ready//\//\\}" </dev/null >>"$held/holder.log" 2>&1) &
holder=$!
bound=${WINE_DESKTOP_WAIT:-300}
begun=$SECONDS
until [ -s "$ready" ]; do
  if ! kill -0 "$holder" 2>/dev/null; then
    [ -s "$ready" ] && break
    wait "$holder"
    echo "wine_slot.sh: the desktop holder ended with status $? before it said whether its window was made; its log:"
    tail -n 20 "$held/holder.log"
    exit 1
  fi
  if [ $((SECONDS - begun)) -ge "$bound" ]; then
    echo "wine_slot.sh: the Wine session's desktop on $DISPLAY was not up after $bound s (WINE_DESKTOP_WAIT); the holder's log:"
    tail -n 20 "$held/holder.log"
    exit 1
  fi
  sleep 0.2
done
if ! grep -q '^ready' "$ready"; then
  echo "wine_slot.sh: the Wine session's desktop on $DISPLAY refused a window ($(cat "$ready")); the holder's log:"
  tail -n 20 "$held/holder.log"
  exit 1
fi
echo "wine_slot.sh: the Wine session's desktop was up in $((SECONDS - begun)) s"

"$@"
status=$?
exit "$status"
