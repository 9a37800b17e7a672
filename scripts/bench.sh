#!/usr/bin/env bash
# scripts/bench.sh [benchmark options...]: builds the 9.0 edition, runs every benchmark program
# of it, and writes the ratio of each figure to its baseline (bench/ratios.txt) into one table,
# printed and kept in build/90/bench-results.md. Options go to every program
# (e.g. --benchmark_filter=10MB, --benchmark_min_time=0.1); without any, each benchmark runs three
# times and the table takes the medians.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh 90
results=build/90/bench-results
rm -rf "$results"
mkdir -p "$results"
failed=0
[ $# -gt 0 ] || set -- --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
for b in build/90/bin/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  if ! "$b" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@"; then
    echo "== $name failed" >&2
    failed=1
  fi
done
echo
python3 scripts/bench_table.py bench/ratios.txt "$results" build/90/bench-results.md
exit $failed
