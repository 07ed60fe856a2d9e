#!/usr/bin/env bash
# Lays out every C++ file of the tree by .clang-format.
#   scripts/format.sh          rewrite the files in place
#   scripts/format.sh --check  rewrite nothing; list the files that differ and
#                              fail when there is one
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
command -v clang-format >/dev/null || scripts/install-missing.sh clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  status=0
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "not laid out: $f"
      status=1
    fi
  done
  exit $status
fi
printf '%s\n' "${files[@]}" | xargs -P "${JOBS:-4}" -n 20 clang-format -i --style=file
