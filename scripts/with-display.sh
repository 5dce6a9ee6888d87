#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb, 1024x768, 24 bits, no TCP) and stops the
# display afterwards: the house's commands that need a display on a machine without one (make
# check, test, bench and run).
#
#   with-display.sh COMMAND [ARGUMENT...]
#
# The command gets DISPLAY and XAUTHORITY: only clients holding the display's cookie may connect.
# Exits with the command's status; with 125, after a line that says what did not come, when the
# display does not start (scripts/xvfb.sh: the wait for it is bounded by KESTRUNDO_XVFB_WAIT).
# Stopped itself (SIGTERM, SIGHUP, SIGINT), it stops the command with every process the command
# started, then the display, and exits with 128 and the signal's number. The display is stopped
# within seconds in every case, whatever its server does (scripts/xvfb.sh: end_processes).
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: with-display.sh COMMAND [ARGUMENT...]" >&2; exit 125; }
# shellcheck source=scripts/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# command_tree: the command's processes, the command's own and every one below it. Each is
# stopped (SIGSTOP) as it is found, so that none starts another, or ends and leaves its children
# to init, before the whole tree is listed; end_processes sends them SIGCONT with their SIGTERM.
command_tree() {
  local found=$command_pid next
  tree=()
  while [ -n "$found" ]; do
    # shellcheck disable=SC2086 # a list of ids
    kill -STOP $found 2>/dev/null
    # shellcheck disable=SC2206
    tree+=($found)
    next=$(pgrep -d, -P "$(tr ' ' , <<<"$found")")
    found=${next//,/ }
  done
}

# stopped SIGNAL NUMBER: the script was asked to stop.
stopped() {
  trap '' TERM HUP INT PIPE
  echo "with-display.sh: stopped by SIG$1: stopping the command and the display" >&2
  if [ -n "$command_pid" ]; then
    command_tree
    end_processes "${tree[@]}"
  fi
  exit $((128 + $2))
}

dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrundo-display.XXXXXX") || exit 125
xvfb_pid=
command_pid=
trap 'stop_xvfb; rm -rf "$dir"' EXIT
trap 'stopped TERM 15' TERM
trap 'stopped HUP 1' HUP
trap 'stopped INT 2' INT
xvfb_authority "$dir/authority" || exit 125
xvfb_who="with-display.sh" start_xvfb "$dir/display" -auth "$dir/authority" || {
  echo "with-display.sh: not started: $*" >&2
  exit 125
}
# The command runs in the background, so that a signal to the script is taken at once rather than
# when the command ends; it keeps the script's standard input, and SIGINT and SIGQUIT, which a
# shell's background commands otherwise ignore.
exec 3<&0
(
  trap - INT QUIT
  export DISPLAY=":$(head -n 1 "$dir/display")" XAUTHORITY="$dir/authority"
  exec "$@" <&3 3<&-
) &
command_pid=$!
exec 3<&-
wait "$command_pid"
status=$?
command_pid=
exit "$status"
