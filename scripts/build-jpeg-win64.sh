#!/usr/bin/env bash
# Builds libjpeg-turbo (static, no SIMD) for mingw-w64 from Debian's source package into PREFIX.
# Called by the win64 configure step when PREFIX holds no library yet; the result stays in the
# build folder and is never committed.
set -euo pipefail
PREFIX=${1:?usage: build-jpeg-win64.sh PREFIX}
[ -f "$PREFIX/lib/libjpeg.a" ] && exit 0

work="$(dirname "$PREFIX")/jpeg-src"
mkdir -p "$work"
cd "$work"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

if ! ls -d libjpeg-turbo-*/ >/dev/null 2>&1; then
  # Debian's source archive: add a deb-src twin of the configured binary archive.
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ 2>/dev/null; then
    src=/etc/apt/sources.list.d/debian.sources
    if [ -f "$src" ]; then
      awk 'BEGIN{RS=""; ORS="\n\n"} /Types:[ \t]*deb/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' "$src" \
        | $SUDO tee /etc/apt/sources.list.d/kestrundo-src.sources >/dev/null
    else
      grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' \
        | $SUDO tee /etc/apt/sources.list.d/kestrundo-src.list >/dev/null
    fi
    $SUDO apt-get update -q
  fi
  apt-get source --download-only libjpeg-turbo >/dev/null 2>&1 || apt-get source --download-only libjpeg-turbo
  # apt-get checked every file against the signed archive index; without the maintainers' keyring
  # dpkg-source could only warn that it cannot check the signature again.
  dpkg-source --no-check -x libjpeg-turbo_*.dsc >/dev/null
fi

srcdir=$(ls -d libjpeg-turbo-*/ | head -1)
# Through ccache, as the game's own builds: a fresh clone's first configure then costs little.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S "$srcdir" -B build -G Ninja "${launcher[@]}" \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
  -DCMAKE_BUILD_TYPE=Release -DWITH_SIMD=0 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" -Wno-dev >/dev/null
cmake --build build >/dev/null
cmake --install build >/dev/null
[ -f "$PREFIX/lib/libjpeg.a" ]
