#!/usr/bin/env bash
# The layer check: every #include "folder/..." in src/ must name the file's own folder or one
# listed before it in src/layers.txt. Prints each upward include as file:line and fails on any.
# Usage: check-layers.sh [SOURCE_ROOT]   (default: the repository this script belongs to)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
layers="$root/src/layers.txt"
[ -f "$layers" ] || { echo "check-layers: $layers is missing" >&2; exit 2; }

cd "$root"
find src -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
  xargs -0 awk -v layers="$layers" '
    BEGIN {
      n = 0
      while ((getline line < layers) > 0) {
        if (line ~ /^[a-z0-9]+$/) rank[line] = n++
      }
      bad = 0
    }
    FNR == 1 {
      split(FILENAME, part, "/")
      own = part[2]
      if (!(own in rank)) { printf "%s: folder %s is not in src/layers.txt\n", FILENAME, own; bad = 1 }
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      path = $0
      sub(/^[^"]*"/, "", path)
      sub(/".*$/, "", path)
      if (index(path, "/") == 0) next
      target = substr(path, 1, index(path, "/") - 1)
      if ((target in rank) && (own in rank) && rank[target] > rank[own]) {
        printf "%s:%d: %s includes %s, which lies above it\n", FILENAME, FNR, own, path
        bad = 1
      }
    }
    END { exit bad }
  ' && echo "layer check: every include points down" && exit 0
echo "layer check: FAILED (the layer order is in src/layers.txt)" >&2
exit 1
