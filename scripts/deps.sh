#!/usr/bin/env bash
# Installs every Debian package that both builds, their tests and the demo data need.
# Idempotent: packages already present are not fetched again.
set -euo pipefail

PACKAGES=(
  # Linux build
  cmake ninja-build ccache g++ make pkg-config libsdl2-dev libopenal-dev libjpeg62-turbo-dev zlib1g-dev
  googletest libbenchmark-dev libfreetype-dev fonts-dejavu-core
  # headless runs: X server (the house writes its cookie itself), Mesa's software OpenGL, picture
  # conversion for image tests
  xvfb libgl1-mesa-dri imagemagick
  # the headless make run presses keys and moves the mouse as a player would
  xdotool
  # win64 build and its tests under Wine
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
  wine wine64
  # building libjpeg-turbo and FreeType for mingw from Debian's source packages
  dpkg-dev
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "deps.sh: installing ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
