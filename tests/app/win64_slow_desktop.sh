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
wine_slot=${1:?usage: win64_slow_desktop.sh WINE_SLOT SLOTS_DIR DESKTOP_EXE SCRATCH}
slots=${2:?}
desktop_exe=${3:?}
scratch=${4:?}
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
need_tools cc

rm -rf "$scratch"
mkdir -p "$scratch"
# Twelve seconds: past Wine's ten, with a margin that no machine's own pace has to make up. Every
# desktop process is held back, as a slow machine holds back each new session's, and leaves a mark
# that it was.
cat >"$scratch/slow_desktop.c" <<'SOURCE'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

void* XOpenDisplay(const char* name) {
  void* (*real)(const char*) = (void* (*)(const char*))dlsym(RTLD_NEXT, "XOpenDisplay");
  const char* mark = getenv("SLOW_DESKTOP_MARK");
  char line[4096];
  int file = open("/proc/self/cmdline", O_RDONLY);
  ssize_t size = file < 0 ? 0 : read(file, line, sizeof line - 1);
  if (file >= 0) close(file);
  for (ssize_t i = 0; i < size; i++)
    if (line[i] == '\0') line[i] = ' ';
  line[size > 0 ? size : 0] = '\0';
  static int held;
  if (mark && !held && strstr(line, "explorer.exe") && strstr(line, "/desktop")) {
    held = 1;
    FILE* out = fopen(mark, "a");
    if (out) fclose(out);
    sleep(12);
  }
  return real(name);
}
SOURCE
cc -shared -fPIC -o "$scratch/slow_desktop.so" "$scratch/slow_desktop.c" -ldl >"$scratch/cc.txt" 2>&1 ||
  { echo "FAIL: the preloaded library did not build:"; cat "$scratch/cc.txt"; exit 1; }

# The test in the session: a window of a second program (another holder: the desktop process it
# starts ends, since one is up).
started=$SECONDS
SLOW_DESKTOP_MARK="$scratch/held" LD_PRELOAD="$scratch/slow_desktop.so" bash "$wine_slot" "$slots" "$desktop_exe" \
  bash -c 'wine "$1" "$(winepath -w "$2")" & holder=$!
           until [ -s "$2" ]; do kill -0 "$holder" 2>/dev/null || break; sleep 0.2; done
           grep -q "^ready" "$2"' _ "$desktop_exe" "$scratch/window" >"$scratch/output.txt" 2>&1
status=$?
cat "$scratch/output.txt"
[ "$status" = 0 ] || { echo "FAIL: the session whose desktop was slow ended with status $status"; exit 1; }
[ -e "$scratch/held" ] || { echo "FAIL: the desktop process was not held back (the preloaded library took no hold)"; exit 1; }
grep -q '^ready' "$scratch/window" ||
  { echo "FAIL: the second program's window in that session was not made ($(cat "$scratch/window" 2>/dev/null))"; exit 1; }
echo "a desktop slower than Wine's ten seconds: its session made windows ($((SECONDS - started)) s)"
echo "PASSED"
rm -rf "$scratch"
exit 0
