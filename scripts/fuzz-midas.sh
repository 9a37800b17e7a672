#!/usr/bin/env bash
# scripts/fuzz-midas.sh [ROUNDS] [ITERATIONS]: long fuzz runs of the socket connection's wire:
# decoders fed mutated payloads, and a live server fed mutated frames over loopback. Each round
# takes a new seed; a failing round prints its seed so it can be run again with KR_FUZZ_SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
iterations=${2:-200000}
scripts/build.sh 90 >/dev/null
bin=build/90/bin/test_midas
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((r = 0; r < rounds; r++)); do
  seed=$((RANDOM * 32768 + RANDOM))
  echo "round $r: seed $seed, $iterations iterations"
  if ! (cd "$work" && KR_FUZZ_SEED=$seed KR_FUZZ_ITERATIONS=$iterations \
        "$OLDPWD/$bin" --gtest_filter='*Fuzz*' --gtest_brief=1); then
    echo "fuzz-midas: round $r failed with KR_FUZZ_SEED=$seed" >&2
    exit 1
  fi
done
echo "fuzz-midas: $rounds rounds passed"
