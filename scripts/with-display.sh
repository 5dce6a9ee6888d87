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
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: with-display.sh COMMAND [ARGUMENT...]" >&2; exit 125; }
# shellcheck source=scripts/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrundo-display.XXXXXX") || exit 125
xvfb_pid=
trap 'stop_xvfb; rm -rf "$dir"' EXIT
xvfb_authority "$dir/authority" || exit 125
xvfb_who="with-display.sh" start_xvfb "$dir/display" -auth "$dir/authority" || {
  echo "with-display.sh: not started: $*" >&2
  exit 125
}
DISPLAY=":$(head -n 1 "$dir/display")" XAUTHORITY="$dir/authority" "$@"
status=$?
exit "$status"
