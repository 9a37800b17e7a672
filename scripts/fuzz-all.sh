#!/usr/bin/env bash
# scripts/fuzz-all.sh SECONDS [PARALLEL] [TARGET...]: fuzzes every target (or the ones named) for
# SECONDS each through scripts/fuzz.sh, PARALLEL at a time (6 unless told; the machine is shared),
# and prints one line per target: executions, executions a second, findings.
# Each target's log stays in build/fuzz-clang/findings/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz-all.sh SECONDS [PARALLEL] [TARGET...]}
parallel=${2:-6}
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(scripts/fuzz.sh --list)

# The instrumented libxml2 and libzip, tried once for all the runs (see scripts/fuzz.sh).
if [ "${KR_FUZZ_LIBS:-auto}" = auto ] && ! scripts/fuzz-libs.sh; then
  echo "fuzz-all: falling back to Debian's libxml2 and libzip: the fuzzer is blind inside them" >&2
  export KR_FUZZ_LIBS=system
fi
# Build first, once: the runs then start together.
scripts/fuzz.sh --build
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} sh -c \
  'scripts/fuzz.sh "$1" "$2" >"$3/$1.out" 2>&1; echo $? >"$3/$1.rc"' _ {} "$seconds" "$results"

status=0
printf '%-16s %12s %8s  %s\n' target executions exec/s result
for t in "${targets[@]}"; do
  line=$(grep -m1 "^fuzz $t:" "$results/$t.out" || true)
  execs=$(sed -n 's/^fuzz [a-z0-9_]*: \([0-9?]*\) executions.*/\1/p' <<<"$line")
  speed=$(sed -n 's/.*(\([0-9?]*\)\/s).*/\1/p' <<<"$line")
  if [ "$(cat "$results/$t.rc")" = 0 ]; then
    result=clean
  else
    status=1
    result=$(grep -m3 '^finding:\|failed' "$results/$t.out" | tr '\n' ' ' || true)
    [ -n "$result" ] || result="failed: $(tail -1 "$results/$t.out")"
  fi
  printf '%-16s %12s %8s  %s\n' "$t" "${execs:-?}" "${speed:-?}" "$result"
done
exit $status
