#!/usr/bin/env bash
# Runs one test program on an X display of its own, with a runtime folder and a registry folder of
# its own, so that test programs can run side by side: a window of one program never takes the
# focus from another's, and neither meets the other's single-instance lock or saved settings.
# Exits with the program's status (77, a skip, where Xvfb is missing).
#
#   own_display.sh SCRATCH PROGRAM [ARGUMENT...]
#
# SCRATCH is a folder for this program's runtime folder and registry; it is made afresh.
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

# The display itself is the house's (scripts/with-display.sh): one that does not come fails the
# program's test with a line that says so.
XDG_RUNTIME_DIR="$scratch/runtime" KESTRUNDO_REGISTRY_ROOT="$scratch/registry" \
  bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/with-display.sh" "$@"
status=$?
rm -rf "$scratch"
exit "$status"
