#!/usr/bin/env bash
# Runs the test programs of one or more build folders and ends with one closing line that
# counts the test cases of all of them: "tests: N passed, N failed".
# Usage: run-tests.sh BUILD_DIR...   (run under a display: the window tests need one)
set -uo pipefail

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
  if grep -q '^CMAKE_TOOLCHAIN_FILE.*mingw' "$build/CMakeCache.txt" 2>/dev/null; then
    # Create the Wine prefix once, before test programs start in parallel.
    WINEPREFIX="$build/wineprefix" WINEDEBUG=-all wine cmd /c exit >/dev/null 2>&1 || true
    # ... and let it finish setting up (it goes on in the background after cmd has ended).
    WINEPREFIX="$build/wineprefix" wineserver -w >/dev/null 2>&1 || true
    output="$(WINEPREFIX="$build/wineprefix" WINEDEBUG=-all winepath -w "$results")\\"
    # One Wine program at a time: windows of parallel programs on the one display take focus
    # and input from each other.
    jobs=1
  fi
  echo "== tests of $build"
  if ! GTEST_OUTPUT="xml:$output" ctest --test-dir "$build" --output-on-failure -j "$jobs"; then
    status=1
  fi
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
