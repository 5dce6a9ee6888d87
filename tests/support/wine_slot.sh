#!/usr/bin/env bash
# Runs a command of the win64 tests in the Wine slot ctest gave it: each slot is a Wine prefix
# (its own wineserver, registry and named locks) with an X display of its own, so two programs in
# two slots never take the focus or a lock from each other, and one slot runs one program at a time.
#
#   wine_slot.sh SLOTS_DIR COMMAND [ARGUMENT...]
#
# run-tests.sh makes the slots: SLOTS_DIR/N.display holds slot N's display number, and slot N's
# prefix is $WINEPREFIX for N = 0 and $WINEPREFIX-N after it. ctest names the slot in
# CTEST_RESOURCE_GROUP_0_WINEPREFIX ("id:N,slots:1"); without it (ctest run by hand, without the
# resource file) the command runs on $WINEPREFIX and $DISPLAY as they are, and no other program
# may use that prefix meanwhile.
set -uo pipefail
slots=${1:?usage: wine_slot.sh SLOTS_DIR COMMAND [ARGUMENT...]}
shift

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
"$@"
status=$?
# The Wine session ends with the program. Wine's own processes (the desktop, the services) were
# started by it and hold its output open: left to linger, they keep ctest waiting for the end of
# that output long after the program is done. The slot runs nothing else meanwhile.
wineserver -k >/dev/null 2>&1
exit "$status"
