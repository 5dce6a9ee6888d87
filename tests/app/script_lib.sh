# What the app test scripts share: a skip where a tool is missing, a wait that polls for its
# condition, and the end of a Wine game started in the background. Sourced; a script that waits sets `limit` (seconds) and defines `fail` first.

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

# stop_wine_game: ends the game program started in the background (its process id in `game`, if
# any) and Wine's own processes of it (a Wine slot runs nothing else)
stop_wine_game() {
  [ -n "${game:-}" ] || return 0
  kill -KILL "$game" 2>/dev/null
  wait "$game" 2>/dev/null
  game=
  wineserver -k >/dev/null 2>&1
  return 0
}
