#!/usr/bin/env bash
# Runs the test programs of one or more build folders and ends with one closing line that
# counts the test cases of all of them: "tests: N passed, N failed".
# Usage: run-tests.sh BUILD_DIR...   (run under a display: the window tests need one)
set -uo pipefail

# Wine slot N: an Xvfb display (its number in DIR/N.display) and the prefix $build/wineprefix for
# N = 0, $build/wineprefix-N after it, each made and fully set up before any program starts in it.
# shellcheck source=scripts/xvfb.sh
source "$(dirname "$0")/xvfb.sh"
slot_xvfbs=()
slot_prefixes=()
start_wine_slots() {
  local build=$1 count=$2 dir="$1/wine-slots" n
  rm -rf "$dir"
  mkdir -p "$dir"
  for ((n = 0; n < count; n++)); do
    start_xvfb "$dir/$n.display" || return 1
    slot_xvfbs+=("$xvfb_pid")
    slot_prefixes+=("$build/wineprefix$([ "$n" = 0 ] || echo "-$n")")
  done
  local setups=()
  for ((n = 0; n < count; n++)); do
    # Wine goes on setting a new prefix up in the background after cmd has ended: wait for it.
    ( export WINEPREFIX="${slot_prefixes[$n]}" DISPLAY=":$(cat "$dir/$n.display")" WINEDEBUG=-all
      wine cmd /c exit >/dev/null 2>&1
      wineserver -w >/dev/null 2>&1 ) &
    setups+=($!)
  done
  wait "${setups[@]}"
  local groups=""
  for ((n = 0; n < count; n++)); do
    groups+="${groups:+, }{\"id\": \"$n\", \"slots\": 1}"
  done
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"wineprefix": [%s]}]}\n' "$groups" >"$dir/resources.json"
}
# Each wineserver -k and the stop of the displays is bounded: a Wine server or an X server that
# stands in the kernel on a busy machine does not hold the closing line.
stop_wine_slots() {
  local prefix
  for prefix in "${slot_prefixes[@]}"; do
    WINEPREFIX="$prefix" timeout -k 5 30 wineserver -k >/dev/null 2>&1
  done
  [ ${#slot_xvfbs[@]} -eq 0 ] || end_processes "${slot_xvfbs[@]}"
  slot_xvfbs=()
  slot_prefixes=()
}
trap stop_wine_slots EXIT

status=0
passed=0
failed=0
for build in "$@"; do
  build=$(cd "$build" && pwd)
  results="$build/test-results"
  rm -rf "$results" "$build/test-tmp"
  mkdir -p "$results" "$build/test-tmp"
  output="$results/"
  jobs=$(nproc)
  resources=()
  if grep -q '^CMAKE_TOOLCHAIN_FILE.*mingw' "$build/CMakeCache.txt" 2>/dev/null; then
    # Wine programs run in slots (tests/support/wine_slot.sh): a prefix and an X display each, one
    # program per slot at a time, since windows of two programs on one display or in one prefix
    # take focus and input from each other. Up to three slots, one per core.
    slots=$(( jobs < 3 ? jobs : 3 ))
    start_wine_slots "$build" "$slots" || { status=1; continue; }
    output="$(WINEPREFIX="$build/wineprefix" DISPLAY=":$(cat "$build/wine-slots/0.display")" WINEDEBUG=-all winepath -w "$results")\\"
    jobs=$slots
    resources=(--resource-spec-file "$build/wine-slots/resources.json")
  fi
  echo "== tests of $build"
  if ! GTEST_OUTPUT="xml:$output" ctest --test-dir "$build" --output-on-failure -j "$jobs" "${resources[@]}"; then
    status=1
  fi
  stop_wine_slots
  for xml in "$results"/*.xml; do
    [ -f "$xml" ] || continue
    line=$(grep -m1 '<testsuites ' "$xml")
    t=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$line")
    f=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$line")
    e=$(sed -n 's/.* errors="\([0-9]*\)".*/\1/p' <<<"$line")
    d=$(sed -n 's/.* disabled="\([0-9]*\)".*/\1/p' <<<"$line")
    failed=$((failed + ${f:-0} + ${e:-0}))
    passed=$((passed + ${t:-0} - ${f:-0} - ${e:-0} - ${d:-0}))
  done
done
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  failed=1   # a test program crashed or timed out before writing its results
fi
echo "tests: $passed passed, $failed failed"
exit $status
