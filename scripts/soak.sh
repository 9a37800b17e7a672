#!/usr/bin/env bash
# scripts/soak.sh [ROUNDS] [CALLS] [KILLS]: long load runs against kr-appserver on SQLite and
# PostgreSQL: 64 clients making CALLS mixed calls each against a model, and KILLS SIGKILLs at
# random moments with restarts, the job runner killed with the server and its runs taken again.
# Each round takes a new seed; a failing round prints its seed so it can be run again with
# KR_LOAD_SEED.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
calls=${2:-200}
kills=${3:-20}
scripts/build.sh 90 >/dev/null
bin=$PWD/build/90/bin/test_appserver_load
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((r = 0; r < rounds; r++)); do
  seed=$((RANDOM * 32768 + RANDOM))
  echo "round $r: seed $seed, $calls calls per client, $kills kills"
  if ! (TMPDIR=$work KRV_REGISTRY=$work/none.reg KR_LOAD_SEED=$seed KR_LOAD_CALLS=$calls \
        KR_LOAD_KILLS=$kills KR_LOAD_RUNNER_EVERY_ROUND=1 KR_LOAD_CLIENTS=${KR_LOAD_CLIENTS:-64} no_proxy=127.0.0.1,localhost \
        "$bin" --gtest_filter='Kinds/LoadTest.Many*:Kinds/LoadTest.Killed*' --gtest_brief=1); then
    echo "soak: round $r failed with KR_LOAD_SEED=$seed" >&2
    exit 1
  fi
done
echo "soak: $rounds rounds passed"
