#!/usr/bin/env bash
# The Windows game whose OpenGL driver is slow to load, as a loaded machine makes it at the first
# start after a build, is waited for while it works on: for twice the waits' limit, the loading
# of the system's OpenGL library in the game's process first keeps the CPU busy (the game reaches
# its main menu) and then, in a second run, sleeps (the wait gives up, saying which step stood
# still). A preloaded library holds that loading back in the game's process alone, and leaves a
# mark that it did.
#
#   win64_slow_gl.sh KDEMO_EXE GAME_EXE SCRATCH
#
# Runs in a Wine slot (support/wine_slot.sh): the display and the prefix are the test's alone.
set -uo pipefail
kdemo_exe=${1:?usage: win64_slow_gl.sh KDEMO_EXE GAME_EXE SCRATCH}
game_exe=${2:?}
scratch=${3:?}
kdemo_exe=$(realpath "$kdemo_exe") game_exe=$(realpath "$game_exe")
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
need_tools xdotool cc

limit=${SLOW_GL_WAIT:-20}
data=$scratch/data
report=$data/raport.txt
game=

fail() {
  echo "FAIL: $*"
  report_tail
  import -window root "$scratch/screen.png" 2>/dev/null && echo "screen: $scratch/screen.png"
  exit 1
}

trap stop_wine_game EXIT

rm -rf "$scratch"
mkdir -p "$data"
cat >"$scratch/slow_gl.c" <<'SOURCE'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

void* dlopen(const char* name, int flags) {
  void* (*real)(const char*, int) = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
  const char* mark = getenv("SLOW_GL_MARK");
  const char* how = getenv("SLOW_GL_HOW");
  static int held;
  if (mark && how && !held && name && strstr(name, "libGL.so")) {
    char line[4096];
    int file = open("/proc/self/cmdline", O_RDONLY);
    ssize_t size = file < 0 ? 0 : read(file, line, sizeof line - 1);
    if (file >= 0) close(file);
    line[size > 0 ? size : 0] = '\0';
    if (strstr(line, "kestrundo.exe")) {
      held = 1;
      FILE* out = fopen(mark, "a");
      if (out) fclose(out);
      int seconds = atoi(getenv("SLOW_GL_SECONDS") ? getenv("SLOW_GL_SECONDS") : "0");
      if (strcmp(how, "busy") == 0) {
        time_t end = time(NULL) + seconds;
        volatile unsigned spin = 0;
        while (time(NULL) < end) spin++;
      } else {
        sleep(seconds);
      }
    }
  }
  return real(name, flags);
}
SOURCE
cc -shared -fPIC -o "$scratch/slow_gl.so" "$scratch/slow_gl.c" -ldl >"$scratch/cc.txt" 2>&1 ||
  { echo "FAIL: the preloaded library did not build:"; cat "$scratch/cc.txt"; exit 1; }
wine "$kdemo_exe" "$(winepath -w "$data")" >"$scratch/kdemo.txt" 2>&1 || fail "kdemo.exe failed"

# start_held HOW: the game, its OpenGL library's loading held back HOW (busy or asleep) for twice
# the waits' limit
start_held() {
  rm -f "$report" "$scratch/held"
  (cd "$data" && SLOW_GL_HOW=$1 SLOW_GL_SECONDS=$((2 * limit)) SLOW_GL_MARK="$scratch/held" \
     LD_PRELOAD="$scratch/slow_gl.so" WINEDEBUG=-all,err+winediag exec wine "$game_exe") >"$data/output.txt" 2>&1 &
  game=$!
}

# Busy: the game is waited for, past the limit, to its main menu.
start_held busy
started=$SECONDS
await "the game's window" has_window
through_intro
[ -e "$scratch/held" ] || fail "the game's OpenGL library was not held back (the preloaded library took no hold)"
echo "a game busy loading its OpenGL library for $((2 * limit)) s, past the waits' $limit s: waited for ($((SECONDS - started)) s to its main menu)"
stop_wine_game

# Asleep: the wait gives up on the game that stands still, and says at which step.
start_held asleep
said=$( (fail() { echo "$*"; exit 1; }; await "the game's window" has_window && through_intro) ) &&
  fail "a game asleep for $((2 * limit)) s loading its OpenGL library was waited for"
[ -e "$scratch/held" ] || fail "the game's OpenGL library was not held back in the second run"
grep -q "used no CPU time" <<<"$said" || fail "the wait on a game that stood still did not say so: $said"
echo "a game asleep loading its OpenGL library: given up ($said)"
echo "PASSED"
rm -rf "$scratch"
exit 0
