#!/usr/bin/env bash
# The Windows data maker and game on their own data, held against the Linux build's: the font
# archive kdemo.exe writes is the Linux kdemo's byte for byte, kdemo.exe says it took the DejaVu
# files from beside itself, and the main menu of kestrundo.exe on that data shows its item texts
# as the Linux game's main menu does, on Direct3D 8 and on OpenGL (boxes in place of the glyphs
# differ from them in most of the texts' pixels).
#
#   win64_own_data.sh KDEMO_EXE GAME_EXE LINUX_BUILD SCRATCH
#
# Runs in a Wine slot (support/wine_slot.sh): the display and the prefix are the test's alone, and
# the Linux programs run on the same display, one program at a time.
set -uo pipefail
kdemo_exe=${1:?usage: win64_own_data.sh KDEMO_EXE GAME_EXE LINUX_BUILD SCRATCH}
game_exe=${2:?}
linux=${3:?}
scratch=${4:?}
linux_kdemo=$linux/tools/kdemo
linux_game=$linux/kestrundo
if [ ! -x "$linux_kdemo" ] || [ ! -x "$linux_game" ]; then
  echo "SKIP: no Linux build in $linux to hold the Windows one against"
  exit 77
fi
for tool in xdotool import compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

limit=${OWN_DATA_WAIT:-120}
game=

fail() {
  echo "FAIL: $*"
  for f in "$scratch"/*/kdemo.txt "$scratch"/*/output.txt; do
    [ -s "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }
  done
  for f in "$scratch"/*/raport.txt; do
    [ -f "$f" ] && { echo "--- $f (last lines)"; tail -n 15 "$f"; }
  done
  import -window root "$scratch/screen.png" 2>/dev/null && echo "screen: $scratch/screen.png"
  exit 1
}

stop_game() {
  [ -n "$game" ] || return 0
  kill -KILL "$game" 2>/dev/null
  wait "$game" 2>/dev/null
  game=
  # Wine's own processes of the program (its slot runs nothing else)
  wineserver -k >/dev/null 2>&1
  return 0
}
trap stop_game EXIT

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

in_main_menu() { grep -q '^New Plane PLANE_MM_SINGLE_GAME_MODE ' "$1/raport.txt" 2>/dev/null; }

# main_menu NAME FOLDER COMMAND...: starts the game in FOLDER, passes the intro with a key a
# picture until the main menu is up, and keeps the window's picture once two pictures in a row
# are the same (the menu has faded in), as SCRATCH/NAME.png.
main_menu() {
  local name=$1 folder=$2 win= end
  shift 2
  ( cd "$folder" && exec "$@" >"$folder/output.txt" 2>&1 ) &
  game=$!
  await "the $name window" bash -c "xdotool search --onlyvisible --name Kestrundo >'$folder/window' 2>/dev/null"
  win=$(head -n 1 "$folder/window")
  end=$((SECONDS + limit))
  until in_main_menu "$folder"; do
    [ $SECONDS -ge $end ] && fail "the $name intro did not reach the main menu"
    kill -0 "$game" 2>/dev/null || fail "the $name game ended"
    xdotool windowfocus "$win" 2>/dev/null
    xdotool key space
    sleep 0.5
  done
  # The pointer out of the way of the items, so that none is lit.
  xdotool mousemove --window "$win" 795 595
  import -window "$win" "$scratch/$name.png" 2>/dev/null
  end=$((SECONDS + limit))
  while :; do
    sleep 0.5
    import -window "$win" "$scratch/$name-next.png" 2>/dev/null
    [ "$(compare -metric AE "$scratch/$name.png" "$scratch/$name-next.png" null: 2>&1)" = 0 ] && break
    [ $SECONDS -ge $end ] && fail "the $name main menu did not come to rest"
    mv "$scratch/$name-next.png" "$scratch/$name.png"
  done
  rm -f "$scratch/$name-next.png"
  stop_game
}

rm -rf "$scratch"
mkdir -p "$scratch/linux/runtime" "$scratch/win"
chmod 700 "$scratch/linux/runtime"

# The data of both builds' kdemo.
"$linux_kdemo" "$scratch/linux" >"$scratch/linux/kdemo.txt" 2>&1 || fail "the Linux kdemo failed"
wine "$kdemo_exe" "$(winepath -w "$scratch/win")" >"$scratch/win/kdemo.txt" 2>&1 || fail "kdemo.exe failed"
wineserver -k >/dev/null 2>&1
exe_folder=$(winepath -w "$(dirname "$kdemo_exe")")
grep -qF "kdemo: fonts: DejaVu from $exe_folder" <(tr -d '\r' <"$scratch/win/kdemo.txt") ||
  fail "kdemo.exe did not take the fonts from beside itself ($exe_folder)"
cmp "$scratch/linux/data/r_fonts.bmb" "$scratch/win/data/r_fonts.bmb" ||
  fail "the glyphs kdemo.exe writes are not the Linux kdemo's"
echo "r_fonts.bmb: the same $(stat -c %s "$scratch/win/data/r_fonts.bmb") bytes from both"

# The main menu of each game on its own data.
XDG_RUNTIME_DIR="$scratch/linux/runtime" KESTRUNDO_REGISTRY_ROOT="$scratch/linux/registry" \
  main_menu linux "$scratch/linux" "$linux_game"
for type in 1 0; do
  # display/type: 1 Direct3D 8, 0 OpenGL; the line after the section's head is kdemo's blank one,
  # then this one.
  sed -i "/^\[display\]\r\?\$/{n;s/^.*\$/\"type\"=\"$type\"\r/}" "$scratch/win/config.qv"
  grep -q "^\"type\"=\"$type\"" "$scratch/win/config.qv" || fail "display/type $type could not be set"
  main_menu "win-type$type" "$scratch/win" wine "$game_exe"
done
