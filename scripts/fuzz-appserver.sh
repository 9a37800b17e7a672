#!/usr/bin/env bash
# scripts/fuzz-appserver.sh [ROUNDS] [ITERATIONS]: long fuzz runs against a live kr-appserver:
# mutated, cut and repeated frames over loopback, the server checked alive after each one. Each
# round takes a new seed; a failing round prints its seed so it can be run again with KR_FUZZ_SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
iterations=${2:-5000}
scripts/build.sh 90 >/dev/null
bin=$PWD/build/90/bin/test_kr_appserver
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((r = 0; r < rounds; r++)); do
  seed=$((RANDOM * 32768 + RANDOM))
  echo "round $r: seed $seed, $iterations iterations"
  if ! (cd "$work" && TMPDIR=$work KRV_REGISTRY=$work/none.reg KR_FUZZ_SEED=$seed KR_FUZZ_ITERATIONS=$iterations \
        "$bin" --gtest_filter='*Fuzz*' --gtest_brief=1); then
    echo "fuzz-appserver: round $r failed with KR_FUZZ_SEED=$seed" >&2
    exit 1
  fi
done
echo "fuzz-appserver: $rounds rounds passed"
