#!/usr/bin/env bash
# A Wine session whose desktop process is slower to come up than Wine's own ten seconds still
# gets a desktop that makes windows, and the program in it gets its window: the session is started
# by wine_slot.sh, as every win64 test's is, with the desktop process's connection to the X server
# held back twelve seconds (a preloaded library that acts in that process alone), as a loaded
# machine holds it back.
#
#   win64_slow_desktop.sh WINE_SLOT SLOTS_DIR DESKTOP_EXE SCRATCH
#
# Runs in a Wine slot as the win64 tests do (the slot's variables reach wine_slot.sh).
set -uo pipefail
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
arguments wine_slot slots desktop_exe scratch -- "$@"
need_tools cc

rm -rf "$scratch"
mkdir -p "$scratch"
# Twelve seconds: past Wine's ten, with a margin that no machine's own pace has to make up. Every
# desktop process is held back, as a slow machine holds back each new session's, and leaves a mark
# that it was.
hold_library XOpenDisplay

# The test in the session: a window of a second program (another holder: the desktop process it
# starts ends, since one is up).
started=$SECONDS
HOLD_PROCESS="explorer.exe /desktop" HOLD_HOW=asleep HOLD_SECONDS=12 HOLD_MARK="$scratch/held" \
  LD_PRELOAD="$scratch/hold_XOpenDisplay.so" bash "$wine_slot" "$slots" "$desktop_exe" \
  bash -c 'wine "$1" "$(winepath -w "$2")" & holder=$!
           until [ -s "$2" ]; do kill -0 "$holder" 2>/dev/null || break; sleep 0.2; done
           grep -q "^ready" "$2"' _ "$desktop_exe" "$scratch/window" >"$scratch/output.txt" 2>&1
status=$?
cat "$scratch/output.txt"
[ "$status" = 0 ] || fail "the session whose desktop was slow ended with status $status"
[ -e "$scratch/held" ] || fail "the desktop process was not held back (the preloaded library took no hold)"
grep -q '^ready' "$scratch/window" ||
  fail "the second program's window in that session was not made ($(cat "$scratch/window" 2>/dev/null))"
echo "a desktop slower than Wine's ten seconds: its session made windows ($((SECONDS - started)) s)"
echo "PASSED"
rm -rf "$scratch"
exit 0
