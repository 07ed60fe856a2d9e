#!/usr/bin/env bash
# Prints which folders of the source tree include which: one line for each
# pair of a folder under src/ and another folder of src/ whose headers its
# files include, with the number of such includes, sorted.
# Usage: scripts/include_picture.sh [SRC_DIR]   (default: src of this tree)
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
cd "$src"
folders=$(find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n')
for from in $folders; do
  grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$from" \
    --include='*.cpp' --include='*.h' 2>/dev/null \
    | sed -E 's/.*"([^/"]+)\/$/\1/' \
    | while read -r to; do
        [ "$to" != "$from" ] && [ -d "$to" ] && echo "$from -> $to"
      done || true
done | sort | uniq -c | awk '{ printf "%-10s -> %-10s %3d\n", $2, $4, $1 }'
