#!/usr/bin/env bash
# Makes the image files the reader tests decode: reference pictures drawn here as plain-text
# PPM/PGM, and every variant of them that ImageMagick's `convert` writes in the formats the game
# reads. It runs on the build machine before the tests (a ctest fixture), so the win64 tests under
# Wine read the same files. Without `convert` it makes nothing and the tests that need the files skip.
# Usage: make_image_fixtures.sh OUTPUT_DIR
set -euo pipefail
out=${1:?usage: make_image_fixtures.sh OUTPUT_DIR}
if ! command -v convert >/dev/null 2>&1; then
  rm -rf "$out"
  echo "convert (ImageMagick) not found: no image fixtures"
  exit 0
fi
# The files depend only on this script and convert: a complete set made by both is kept.
stamp="$(sha256sum "$0" | cut -d' ' -f1) $(convert -version | head -1)"
if [ -f "$out/ready.txt" ] && [ "$(cat "$out/ready.txt")" = "$stamp" ]; then
  exit 0
fi
rm -rf "$out"
mkdir -p "$out"
cd "$out"

W=37   # odd and not a multiple of 4, so every row format pads
H=23

# picture FILE MAGIC CHANNELS: writes a plain-text picture whose channel values come from the
# function `pixel` (x, y in $x, $y; values into the array v).
picture() {
  local file=$1 magic=$2 channels=$3 x y line
  {
    echo "$magic"
    echo "$W $H"
    echo 255
    for ((y = 0; y < H; y++)); do
      line=""
      for ((x = 0; x < W; x++)); do
        pixel
        line+="${v[*]:0:channels} "
      done
      echo "$line"
    done
  } >"$file"
}

pixel() { v=($(((x * 37 + y * 11) & 255)) $(((x * 5 + y * 29 + 7) & 255)) $(((x * y * 3 + 128) & 255))); }
picture full.ppm P3 3
pixel() { v=($(((x * 13 + y * 17 + 40) & 255))); }
picture alpha.pgm P2 1
# 5-bit levels q (0..23) as ceil(q x 255 / 31): convert stores q whether it rounds or truncates
# when it scales to 5 bits (and 2q for a 6-bit green), and the readers give back q << 3.
pixel() {
  local r=$(((x + y) % 24)) g=$(((x * 3 + y * 2) % 24)) b=$((x * y % 24))
  v=($(((r * 255 + 30) / 31)) $(((g * 255 + 30) / 31)) $(((b * 255 + 30) / 31)))
}
picture r5.ppm P3 3
# Up to 240 colours: runs on the left half, no two equal neighbours on the right.
pixel() {
  local c
  if ((x < 20)); then c=$(((x / 4 + y * 3) % 240)); else c=$(((x * 7 + y) % 240)); fi
  v=($(((c * 37) & 255)) $(((c * 91) & 255)) $(((c * 13) & 255)))
}
picture pal256.ppm P3 3
pixel() { local c=$(((x / 3 + y / 2) % 16)); v=($((c * 17)) $((255 - c * 16)) $(((c * 53) & 255))); }
picture pal16.ppm P3 3
pixel() { if (((x / 5 + y / 3) % 2)); then v=(10 220 130); else v=(200 40 90); fi; }
picture pal2.ppm P3 3
pixel() { v=($((x * 4 + y * 5))); }
picture grey.pgm P2 1
pixel() { v=($((x * 7)) $((y * 11)) $((255 - x * 3 - y * 4))); }
picture smooth.ppm P3 3
convert full.ppm alpha.pgm -alpha off -compose CopyOpacity -composite full-alpha.pam

# The conversions run side by side (reducing to a palette takes convert most of a second).
jobs=()
make() {
  convert "$@" &
  jobs+=($!)
}

# TGA. This convert writes TGA rows in the order it holds them and takes the orientation bit of the
# header for a note only; where it does, -flip turns the stored rows into what the bit says.
convert -size 1x2 xc:white xc:black -append tga:probe.tga
first=$(od -An -tu1 -j18 -N1 probe.tga | tr -d ' ')
rm probe.tga
up=""
[ "$first" = 255 ] && up="-flip"
make full.ppm $up tga:tga_24_bottom_up.tga
make full.ppm -orient TopLeft tga:tga_24_top_down.tga
make full.ppm $up -compress RLE tga:tga_24_rle.tga
make full-alpha.pam $up tga:tga_32.tga
make full-alpha.pam -compress RLE -orient TopLeft tga:tga_32_rle_top_down.tga
make r5.ppm $up -depth 5 tga:tga_16.tga
make pal256.ppm $up -type palette tga:tga_mapped.tga
make pal256.ppm -type palette -compress RLE -orient TopLeft tga:tga_mapped_rle_top_down.tga
make grey.pgm $up tga:tga_grey.tga
make grey.pgm $up -compress RLE tga:tga_grey_rle.tga
# PCX
make pal256.ppm -type palette pcx:pcx_8.pcx
make full.ppm pcx:pcx_3_planes.pcx
# BMP: 40-byte information header
make pal2.ppm -type palette bmp3:bmp_1.bmp
make pal16.ppm -type palette bmp3:bmp_4.bmp
make pal256.ppm -type palette -compress none bmp3:bmp_8.bmp
make pal256.ppm -type palette -compress RLE bmp3:bmp_8_rle.bmp
make full.ppm bmp3:bmp_24.bmp
make full-alpha.pam -define bmp3:alpha=true bmp3:bmp_32.bmp
# convert writes 16 bits with this header as bit fields but leaves the masks out (and reads its own
# file back black): the readers refuse it.
make r5.ppm -define bmp:subtype=RGB555 bmp3:bmp_16_no_masks.bmp
# BMP: core (OS/2) header
make pal2.ppm -type palette bmp2:bmp_core_1.bmp
make pal16.ppm -type palette bmp2:bmp_core_4.bmp
make pal256.ppm -type palette bmp2:bmp_core_8.bmp
make full.ppm bmp2:bmp_core_24.bmp
make r5.ppm -define bmp:subtype=RGB555 bmp2:bmp_core_16.bmp
# BMP: V4 header (108 bytes), which convert writes for a picture without a rendering intent
make pal256.ppm -type palette -compress none -intent Undefined bmp:bmp_v4_8.bmp
make r5.ppm -define bmp:subtype=RGB565 -intent Undefined bmp:bmp_v4_16_565.bmp
# BMP: V5 header (124 bytes; the palette follows it), 16 and 32 bits with bit-field masks
make pal16.ppm -type palette bmp:bmp_v5_4.bmp
make pal256.ppm -type palette bmp:bmp_v5_8_rle.bmp
make r5.ppm -define bmp:subtype=RGB555 bmp:bmp_v5_16_555.bmp
make r5.ppm -define bmp:subtype=RGB565 bmp:bmp_v5_16_565.bmp
make full.ppm bmp:bmp_v5_24.bmp
make full-alpha.pam bmp:bmp_v5_32.bmp
# JPEG
make smooth.ppm -quality 95 -sampling-factor 1x1 jpeg:jpeg_rgb.jpg
make smooth.ppm -quality 90 -interlace Plane jpeg:jpeg_progressive.jpeg
make grey.pgm -quality 95 jpeg:jpeg_grey.jpg
make smooth.ppm -colorspace CMYK jpeg:jpeg_cmyk.jpg

for job in "${jobs[@]}"; do
  wait "$job"
done

echo "$stamp" >ready.txt
