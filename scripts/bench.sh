#!/usr/bin/env bash
# Builds the 9.0 edition and runs every benchmark program in it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh 90
for b in build/90/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
