# What the app test scripts share: a skip where a tool is missing, and a wait that polls for its
# condition. Sourced; a script that waits sets `limit` (seconds) and defines `fail` first.

# need_tools TOOL...: exits 77 (a skip) where one of them is not installed
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# waits until command "$@" succeeds, polling; the first argument says what is awaited
await() {
  local what=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && fail "waited ${limit} s for $what"
    sleep 0.3
  done
}
