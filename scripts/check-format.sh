#!/usr/bin/env bash
# Fails when a C or C++ source of the tree is not formatted with .clang-format; prints the files.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
if ! git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 -r -P "$(nproc)" -n 25 clang-format --dry-run --Werror 2>"$log"; then
  grep -o '^[^:]*\.\(c\|cpp\|h\):' "$log" | sort -u | sed 's/:$//; s/^/not formatted: /' >&2
  rm -f "$log"
  echo "Run clang-format -i on the files above." >&2
  exit 1
fi
rm -f "$log"
