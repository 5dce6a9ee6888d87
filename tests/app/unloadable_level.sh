#!/usr/bin/env bash
# The game started straight into its race (-fast, as `make run ARGS=-fast` starts it) on demo data
# whose level does not load, its object library removed or cut short: it shows its box that the
# level cannot be read, keeps the reason in its warning log and ends with status 1, a start-up
# that stopped (it used to end with 0, a run that went well to whatever started it).
#
#   unloadable_level.sh GAME KDEMO SCRATCH
set -uo pipefail
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
# shellcheck source=tests/support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
arguments game_program kdemo scratch -- "$@"
game_program=$(realpath "$game_program") kdemo=$(realpath "$kdemo")

demo_data
library=$scratch/data/obj/demo.g
cp "$library" "$scratch/demo.g"
# Nobody answers a box here: each is written to the output and answered OK.
export KESTRUNDO_MSGBOX_ANSWERS=${KESTRUNDO_MSGBOX_ANSWERS-}
own_xvfb

for damage in removed "cut short"; do
  cp "$scratch/demo.g" "$library"
  case $damage in
    removed) rm "$library" ;;
    *) truncate -s 300000 "$library" ;;
  esac
  run_stopping "library $damage" "$display" -fast
  grep -q "^message box \[Caution!\]: Cannot read hierarchy file \.\.\.$" "$out" ||
    fail "library $damage: the game did not show that the level cannot be read"
  [ "$status" -eq 1 ] || fail "library $damage: the game ended with status $status, not 1"
  tr -d '\r' <"$scratch/data/warning.txt" | grep -q "^The command line's race did not start: the game ends" ||
    fail "library $damage: the warning log does not say why the game stopped"
  echo "library $damage: the game showed its box and ended with status 1"
done
rm -rf "$scratch"
