#!/usr/bin/env bash
# The whole-program scripts' wait for a step (script_lib.sh's await), on stand-ins for a game, with
# small limits set through its variables:
# - a game that keeps busy without ever writing the awaited line, waited for as a script run by
#   hand waits (no test time given), is given up once it has used the step's CPU budget, and the
#   failure names the step and says the game ran on (such a wait used to go on for good);
# - a game held with no CPU time (stopped) for longer than the stand-still limit is waited for, and
#   once let go and its line written, the step passes (such a wait used to give up);
# - a game held for good is given up at the test's deadline, which says so.
# Each case asserts the order of events (the wait's note on a game that stands still comes before
# the game is let go; the busy game runs until the wait gives up), not durations: only generous
# outer bounds.
#
#   script_waits.sh SCRATCH
set -uo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tests/app/script_lib.sh
. "$here/script_lib.sh"
arguments scratch -- "$@"

rm -rf "$scratch"
mkdir -p "$scratch"
stand_ins=()
trap 'for pid in "${stand_ins[@]}"; do kill -KILL "$pid" 2>/dev/null; done' EXIT

# wait_for_step NAME STAND_IN_PID [VARIABLE=VALUE...]: the wait for the line "^awaited" in
# SCRATCH/NAME.report, in a script of its own (the variables in its environment, the test's time
# taken from there alone), with the stand-in as its game and a stand-still limit of 1 s; its
# output goes to SCRATCH/NAME.txt and its status to SCRATCH/NAME.status
wait_for_step() {
  local name=$1 pid=$2
  shift 2
  : >"$scratch/$name.report"
  env -u KESTRUNDO_TEST_TIMEOUT -u KESTRUNDO_TEST_BEGUN "$@" bash -c '
    . "$1/script_lib.sh"
    limit=1 game=$2 report=$3
    fail() { echo "FAIL: $*"; exit 1; }
    await "the awaited line" report_has "^awaited"
    echo "came"' _ "$here" "$pid" "$scratch/$name.report" >"$scratch/$name.txt" 2>&1
  echo $? >"$scratch/$name.status"
}
# ended NAME: the wait of that name has ended
ended() { [ -s "$scratch/$1.status" ]; }
# within SECONDS WHAT CONDITION...: waits for CONDITION, failing the test with WHAT after a bound
# far beyond what the case needs on any machine
within() {
  local end=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "$what"
    sleep 0.2
  done
}
fail() {
  echo "FAIL: $*"
  for file in "$scratch"/*.txt; do
    [ -f "$file" ] && { echo "--- $file"; cat "$file"; }
  done
  exit 1
}

# A busy game on a wrong screen, run by hand: a budget of 2 s of CPU time.
bash -c 'while :; do :; done' &
busy=$!
stand_ins+=("$busy")
wait_for_step busy "$busy" KESTRUNDO_STEP_CPU=2 &
within 240 "the wait on a busy game that never writes its line did not end" ended busy
kill -0 "$busy" 2>/dev/null || fail "the busy stand-in ended before the wait did"
{ kill -KILL "$busy"; wait "$busy"; } 2>/dev/null
[ "$(cat "$scratch/busy.status")" = 1 ] || fail "the wait on a busy game did not fail"
grep -q "^FAIL: waited for the awaited line: the game used [0-9]* s of CPU time at it (the step's budget, KESTRUNDO_STEP_CPU, is 2 s)" \
  "$scratch/busy.txt" || fail "the busy game's failure does not name its step and budget"
echo "a busy game that never writes its line: given up ($(grep '^FAIL' "$scratch/busy.txt"))"

# A game held with no CPU time past the stand-still limit, then let go: it stops itself, and
# writes its line once continued.
bash -c 'kill -STOP $$; echo awaited >>"$1"' _ "$scratch/held.report" &
held=$!
stand_ins+=("$held")
within 60 "the held stand-in did not stop" bash -c "grep -q '^State:.*T' /proc/$held/status"
wait_for_step held "$held" &
within 240 "the wait on a held game neither noted the stand-still nor ended" \
  bash -c "grep -q '^note: waiting for the awaited line, the game has used no CPU time' '$scratch/held.txt' || [ -s '$scratch/held.status' ]"
ended held && fail "the wait gave up on a game held with no CPU time"
kill -CONT "$held"
within 240 "the wait on the held game did not end once it was let go" ended held
[ "$(cat "$scratch/held.status")" = 0 ] && grep -q '^came$' "$scratch/held.txt" ||
  fail "the wait on the game let go did not pass its step"
echo "a game held past the stand-still limit, then let go: waited for"

# A game held for good: the test's deadline (a minute before its time, here 63 s, is up) ends the
# wait, and its failure says so.
bash -c 'kill -STOP $$' &
frozen=$!
stand_ins+=("$frozen")
within 60 "the frozen stand-in did not stop" bash -c "grep -q '^State:.*T' /proc/$frozen/status"
wait_for_step frozen "$frozen" KESTRUNDO_TEST_TIMEOUT=63 "KESTRUNDO_TEST_BEGUN=$EPOCHSECONDS" &
within 240 "the wait on a game held for good did not end" ended frozen
[ "$(cat "$scratch/frozen.status")" = 1 ] || fail "the wait on a game held for good did not fail"
grep -q "^FAIL: the test's time (63 s, KESTRUNDO_TEST_TIMEOUT) is nearly over and the awaited line has not come" \
  "$scratch/frozen.txt" || fail "the failure at the deadline does not say so"
echo "a game held for good: given up at the test's deadline"
echo "PASSED"
rm -rf "$scratch"
exit 0
