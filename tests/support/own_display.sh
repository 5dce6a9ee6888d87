#!/usr/bin/env bash
# Runs one test program on an X display of its own, with a runtime folder and a registry folder of
# its own, so that test programs can run side by side: a window of one program never takes the
# focus from another's, and neither meets the other's single-instance lock or saved settings.
# Exits with the program's status (77, a skip, where Xvfb is missing).
#
#   own_display.sh SCRATCH PROGRAM [ARGUMENT...]
#
# SCRATCH is a folder for this program's display number, runtime folder and registry; it is made
# afresh.
set -uo pipefail
scratch=${1:?usage: own_display.sh SCRATCH PROGRAM [ARGUMENT...]}
shift
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi

rm -rf "$scratch"
mkdir -p "$scratch/runtime" "$scratch/registry"
chmod 700 "$scratch/runtime"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb "$scratch/display" || exit 1
xvfb=$xvfb_pid
trap 'kill "$xvfb" 2>/dev/null' EXIT

DISPLAY=":$(head -n 1 "$scratch/display")" XDG_RUNTIME_DIR="$scratch/runtime" \
  KESTRUNDO_REGISTRY_ROOT="$scratch/registry" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
trap - EXIT
rm -rf "$scratch"
exit "$status"
