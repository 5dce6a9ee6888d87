#!/usr/bin/env bash
# The Windows data maker and game on their own data, held against the Linux build's: every file
# kdemo.exe writes, fonts, levels and all, is the Linux kdemo's byte for byte (config.qv but for
# its folders' paths), kdemo.exe says it took the DejaVu files from beside itself, and the main
# menu of kestrundo.exe on that data shows its item texts as the Linux game's main menu does, on
# Direct3D 8 and on OpenGL (boxes in place of the glyphs differ from them in most of the texts'
# pixels), and each report names the back end that drew.
#
#   win64_own_data.sh KDEMO_EXE GAME_EXE LINUX_BUILD SCRATCH
#
# Runs in a Wine slot (support/wine_slot.sh): the display and the prefix are the test's alone, and
# the Linux programs run on the same display, one program at a time.
set -uo pipefail
# shellcheck source=tests/app/script_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_lib.sh"
arguments kdemo_exe game_exe linux scratch -- "$@"
kdemo_exe=$(realpath "$kdemo_exe") game_exe=$(realpath "$game_exe") linux=$(realpath "$linux")
linux_kdemo=$linux/tools/kdemo
linux_game=$linux/kestrundo
if [ ! -x "$linux_kdemo" ] || [ ! -x "$linux_game" ]; then
  echo "SKIP: no Linux build in $linux to hold the Windows one against"
  exit 77
fi
need_tools xdotool import compare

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

trap stop_wine_game EXIT

# differing A B: the count of pixels of two pictures of the same size that differ by more than
# a tenth in a channel
differing() {
  local count
  count=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1) || [ $? = 1 ] || fail "cannot compare $1 with $2: $count"
  printf '%.0f' "$count"
}

# bright PICTURE: the count of its pixels brighter than half, the texts' on the menu's dark panel
bright() { convert "$1" -colorspace gray -threshold 50% -format '%[fx:round(mean*w*h)]' info:; }

# main_menu NAME FOLDER COMMAND...: starts the game in FOLDER, passes the intro with a key a
# picture until the main menu is up, and keeps the window's picture once two pictures in a row
# are the same (the menu has faded in), as SCRATCH/NAME.png.
main_menu() {
  local name=$1 folder=$2
  shift 2
  report=$folder/raport.txt
  ( cd "$folder" && exec "$@" >"$folder/output.txt" 2>&1 ) &
  game=$!
  await "the $name window" has_window
  through_intro
  # The pointer out of the way of the items, so that none is lit.
  xdotool mousemove --window "$(game_window)" 795 595
  at_rest "$scratch/$name.png"
  stop_wine_game
}

rm -rf "$scratch"
mkdir -p "$scratch/linux/runtime" "$scratch/win"
chmod 700 "$scratch/linux/runtime"

# The data of both builds' kdemo.
"$linux_kdemo" "$scratch/linux" >"$scratch/linux/kdemo.txt" 2>&1 || fail "the Linux kdemo failed"
wine "$kdemo_exe" "$(winepath -w "$scratch/win")" >"$scratch/win/kdemo.txt" 2>&1 || fail "kdemo.exe failed"
exe_folder=$(winepath -w "$(dirname "$kdemo_exe")")
grep -qF "kdemo: fonts: DejaVu from $exe_folder" <(tr -d '\r' <"$scratch/win/kdemo.txt") ||
  fail "kdemo.exe did not take the fonts from beside itself ($exe_folder)"
# Every file, the same from both: the archives (the fonts' glyphs lie in r_fonts.bmb, their records
# in kz_hud.bmb and r_level.bmb too), the textures, and the levels, whose vertices, animation keys
# and shadow extents the writers work out with sines and cosines. Only config.qv's paths differ:
# each names its own folder.
made() { (cd "$1" && find . -type f ! -name kdemo.txt ! -name config.qv | sort); }
[ "$(made "$scratch/linux")" = "$(made "$scratch/win")" ] ||
  fail "kdemo.exe writes other files than the Linux kdemo: $(diff <(made "$scratch/linux") <(made "$scratch/win") | grep '^[<>]' | head -5)"
count=0
while read -r file; do
  cmp "$scratch/linux/$file" "$scratch/win/$file" || fail "the ${file#./} that kdemo.exe writes is not the Linux kdemo's"
  count=$((count + 1))
done < <(made "$scratch/linux")
[ "$count" -gt 0 ] || fail "the Linux kdemo wrote nothing"
echo "$count files: the same bytes from both"
settings() { tr -d '\r' <"$1/config.qv" | grep -vE '^"(dir|Objects|Textures|World)"='; }
diff <(settings "$scratch/linux") <(settings "$scratch/win") >/dev/null ||
  fail "the config.qv of kdemo.exe differs from the Linux one's in more than its paths"

# The main menu of each game on its own data.
XDG_RUNTIME_DIR="$scratch/linux/runtime" KESTRUNDO_REGISTRY_ROOT="$scratch/linux/registry" \
  main_menu linux "$scratch/linux" "$linux_game"
for type in 1 0; do
  # display/type: 1 Direct3D 8, 0 OpenGL; the line after the section's head is kdemo's blank one,
  # then this one.
  sed -i "/^\[display\]\r\?\$/{n;s/^.*\$/\"type\"=\"$type\"\r/}" "$scratch/win/config.qv"
  grep -q "^\"type\"=\"$type\"" "$scratch/win/config.qv" || fail "display/type $type could not be set"
  main_menu "win-type$type" "$scratch/win" wine "$game_exe"
  # the back end asked for is the one that drew (OpenGL names its renderer in the report)
  if grep -q '^OPEN GL RENDERER' "$scratch/win/raport.txt"; then drew=0; else drew=1; fi
  [ "$drew" = "$type" ] || fail "display/type $type started the other back end"
  # and the report names the back end that runs
  names=$(tr -d '\r' <"$scratch/win/raport.txt" | grep '^Version 5.0 ')
  want=$([ "$type" = 1 ] && echo DIRECTX || echo OPENGL)
  [ "$names" = "Version 5.0 $want" ] || fail "the report of display/type $type names its back end as '$names'"
done

# The texts of the items on their panel and of the menu bar, in the 800 x 600 window: each
# Windows back end's frame differs from the Linux frame in few of the texts' pixels (a letter's
# edge drawn a little otherwise), where boxes would differ in most of them.
for region in 330x230+235+165 505x22+290+57; do
  convert "$scratch/linux.png" -crop "$region" +repage "$scratch/linux-texts.png"
  texts=$(bright "$scratch/linux-texts.png")
  [ "$texts" -gt 500 ] || fail "the Linux main menu shows no texts in $region ($texts bright pixels)"
  for type in 1 0; do
    convert "$scratch/win-type$type.png" -crop "$region" +repage "$scratch/win-texts.png"
    off=$(differing "$scratch/linux-texts.png" "$scratch/win-texts.png")
    echo "display/type $type, $region: $off of the Linux frame's pixels differ (its texts: $texts bright pixels)"
    [ $((off * 10)) -le "$texts" ] || fail "the texts of display/type $type in $region are not the Linux frame's"
  done
done
echo "PASSED"
