#!/usr/bin/env bash
# Starts the game from the demo data folder; on a machine without a display, on Xvfb.
set -euo pipefail
build=${1:?usage: run-game.sh BUILD_DIR}
build=$(cd "$build" && pwd)
shift   # the rest goes to the game
data="$build/demo"
mkdir -p "$data"
if [ -x "$build/tools/kdemo" ]; then
  "$build/tools/kdemo" "$data"
elif ! ls "$data"/*.qv >/dev/null 2>&1; then
  # Until the demo data writer exists: a configuration naming one level and one truck, so the
  # start-up gets as far as the menu, with the logs beside it.
  printf '%s\r\n' '#QV v1.0' '' '###################################################' '#' '# config file' '#' \
    '###################################################' \
    '[Path]' '"Raport"="raport.txt"' '"Warning"="warning.txt"' \
    '[level\Demo]' '"name"="Demo"' '[car\Demo]' '"name"="Demo"' > "$data/config.qv"
fi
cd "$data"
set +e
if [ -n "${DISPLAY:-}" ]; then
  "$build/kestrundo" "$@"
else
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/kestrundo" "$@"
fi
code=$?
# The game returns 1 after a normal run and 0 when its start-up stopped early.
echo "kestrundo ended with exit code $code"
[ "$code" -eq 1 ] && exit 0
exit 1
