# Sourced by the test scripts: start_xvfb FILE [OPTION...] and stop_xvfb, the house's own start of
# an Xvfb server (scripts/xvfb.sh: -displayfd, a bounded wait, a line that says what did not come),
# and unheld_display.
# shellcheck source=scripts/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

# unheld_display: a display number that no server holds (from 4242 on), for a program that must
# find no display.
unheld_display() {
  local n=4242
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  echo "$n"
}
