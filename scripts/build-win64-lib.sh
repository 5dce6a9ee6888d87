#!/usr/bin/env bash
# Builds a static library for mingw-w64 from Debian's source package PACKAGE and installs it into
# PREFIX: the libraries Debian ships for Linux only, made from Debian's own sources (at VERSION when
# it is not empty: the version of the Linux build's package, so that both builds run the same
# code). OPTIONs go to the package's CMake configure step. Called by the win64 configure step
# (cmake/Dependencies.cmake) when PREFIX holds no library yet; the sources and the result stay in
# the build folder and are never committed. The build runs as many jobs as CMAKE_BUILD_PARALLEL_LEVEL
# says (`make win64 JOBS=N` sets it), else as many as Ninja picks for the machine.
#
#   build-win64-lib.sh PREFIX PACKAGE VERSION [OPTION...]
set -euo pipefail
usage="usage: build-win64-lib.sh PREFIX PACKAGE VERSION [OPTION...]"
PREFIX=${1:?$usage}
package=${2:?$usage}
[ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }
version=$3
shift 3

work="$(dirname "$PREFIX")/$package-src"
mkdir -p "$work"
cd "$work"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

if ! ls -d "$package"-*/ >/dev/null 2>&1; then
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
  wanted=$package${version:+=$version}
  apt-get source --download-only "$wanted" >/dev/null 2>&1 || apt-get source --download-only "$wanted"
  # apt-get checked every file against the signed archive index; without the maintainers' keyring
  # dpkg-source could only warn that it cannot check the signature again. Unpacking applies
  # Debian's patches, as Debian's own build does.
  dpkg-source --no-check -x "$package"_*.dsc >/dev/null
fi

srcdir=$(ls -d "$package"-*/ | head -1)
# Through ccache, as the game's own builds: a fresh clone's first configure then costs little.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S "$srcdir" -B build -G Ninja "${launcher[@]}" \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" -Wno-dev "$@" >/dev/null
cmake --build build >/dev/null
cmake --install build >/dev/null
