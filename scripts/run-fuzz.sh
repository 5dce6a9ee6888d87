#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, several at once, and ends with one line
# per target: executions, coverage and faults, then "fuzz: N passed, N failed" (a target passes
# when it found no fault). Each target starts from the seeds the writers made and the corpus of
# earlier runs (kept in the build folder); a fault leaves its input in BUILD/fuzz-crashes/, and
# those inputs are run again first on every later run.
# Usage: run-fuzz.sh BUILD_DIR SECONDS [JOBS]
set -uo pipefail
build=$(cd "${1:?usage: run-fuzz.sh BUILD_DIR SECONDS [JOBS]}" && pwd)
seconds=${2:?usage: run-fuzz.sh BUILD_DIR SECONDS [JOBS]}
jobs=${3:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
targets=("$build"/fuzz/fuzz_*)
if [ ! -x "${targets[0]}" ]; then
  echo "run-fuzz.sh: no fuzz targets in $build/fuzz (build the fuzz preset first)"
  exit 1
fi
logs="$build/fuzz-logs"
mkdir -p "$logs" "$build/fuzz-crashes"

run_one() {
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$build/fuzz-corpus/$name" "$build/fuzz-seeds/$name"
  # Each target works in a folder of its own in the build: what the loaders write beside
  # themselves or into the temporary folder stays out of the checkout and away from other runs.
  local work="$build/fuzz-work/$name"
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work" || return
  export TMPDIR="$work"
  # Faults found before are tried first: once found, a fault stays found until it is mended.
  local earlier=("$build/fuzz-crashes/$name"-*)
  if [ -e "${earlier[0]}" ] && ! UBSAN_OPTIONS=halt_on_error=1 "$target" "${earlier[@]}" >"$logs/$name.log" 2>&1; then
    echo 1 >"$logs/$name.status"
    cd "$build" && rm -rf "$work"
    return
  fi
  # Inputs are small: what a loader must handle is damage, not size. Undefined behaviour stops a
  # run as a crash does; leaks are faults too.
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$name-" \
    "$build/fuzz-corpus/$name" "$build/fuzz-seeds/$name" >"$logs/$name.log" 2>&1
  echo $? >"$logs/$name.status"
  # What a target that crashed could not remove itself; its input is kept in fuzz-crashes.
  cd "$build" && rm -rf "$work"
}
export -f run_one
export build seconds logs
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

passed=0
failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  log="$logs/$name.log"
  status=$(cat "$logs/$name.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if [ "$status" -eq 0 ]; then
    faults=0
    passed=$((passed + 1))
  else
    faults=1
    failed=$((failed + 1))
  fi
  printf '%-22s %10s executions, coverage %6s edges, %6s features, %d faults\n' \
    "$name:" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$faults"
  if [ "$faults" -ne 0 ]; then
    grep -m1 -E 'ERROR: |runtime error|deadly signal|Test unit written' "$log" | sed 's/^/    /'
    grep -E 'Test unit written' "$log" | sed 's/^/    /'
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
