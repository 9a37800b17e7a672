#!/usr/bin/env bash
# scripts/fuzz.sh TARGET SECONDS: runs one fuzz target under afl-fuzz for SECONDS, starting from
# its seed corpus in tests/fuzz/corpus/TARGET. Targets are built with afl-g++ (GCC with AFL++'s
# instrumenting assembler) under ASan and UBSan in build/fuzz-afl.
# scripts/fuzz.sh --list: the targets. scripts/fuzz.sh --replay: builds the replay tree
# build/fuzz (plain GCC under ASan and UBSan) and replays every corpus, as ./test.sh does.
# Findings are left in build/fuzz-afl/findings/TARGET/default/{crashes,hangs}; the script
# replays each through the replay build and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR=${CCACHE_DIR:-${HOME:-/tmp}/.cache/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime
jobs=$(nproc)
fuzz_options=(-DKR_EDITION=90 -DKR_FUZZ=ON -DKR_COMMON_TESTS=OFF -DKR_WITH_QT=OFF -DKR_BENCH=OFF)

build_replay() {
  cmake -S . -B build/fuzz -G Ninja "${fuzz_options[@]}" >/dev/null
  cmake --build build/fuzz -j "$jobs" --target fuzz_targets
}

case "${1:-}" in
  --list)
    sed -n 's/^kr_fuzz(\([a-z0-9_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt
    exit 0 ;;
  --replay)
    build_replay
    cd build/fuzz && exec ctest -L fuzz --output-on-failure -j "$jobs" ;;
  ""|-*)
    echo "usage: scripts/fuzz.sh TARGET SECONDS | --list | --replay" >&2; exit 2 ;;
esac

target=$1
seconds=${2:-60}
corpus=tests/fuzz/corpus/$target
[ -d "$corpus" ] || { echo "no corpus for target '$target' (scripts/fuzz.sh --list)" >&2; exit 2; }
command -v afl-fuzz >/dev/null || { echo "afl-fuzz is missing: run scripts/install-deps.sh" >&2; exit 1; }

# Several targets may be fuzzed at once: one of them builds at a time.
mkdir -p build
(
  flock 9
  cmake -S . -B build/fuzz-afl -G Ninja "${fuzz_options[@]}" \
    -DCMAKE_C_COMPILER=afl-gcc -DCMAKE_CXX_COMPILER=afl-g++ >/dev/null
  AFL_QUIET=1 cmake --build build/fuzz-afl -j "$jobs" --target "fuzz_$target" >/dev/null
  build_replay >/dev/null
) 9>build/fuzz.lock

# Milliseconds an input may take: Krlanguage.dll reads OpenCC's tables in every new process.
timeout_ms=1000
[ "$target" = big5 ] && timeout_ms=5000
out=build/fuzz-afl/findings/$target
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out"
# Each input runs in a fresh process forked from the fork server: no state survives between
# inputs. Leaks are reported by the replay afterwards, not during the run.
(cd "$work" && HOME=$work TMPDIR=$work KRV_REGISTRY=$work/none.reg \
  AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1 \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:symbolize=0 UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1 \
  afl-fuzz -m none -t "$timeout_ms" -V "$seconds" -i "$OLDPWD/$corpus" -o "$OLDPWD/$out" -- \
  "$OLDPWD/build/fuzz-afl/bin/fuzz_$target" @@ >"$OLDPWD/$out/afl.log" 2>&1) || {
  tail -20 "$out/afl.log"; echo "fuzz: afl-fuzz failed for $target" >&2; exit 1; }

stats=$out/default/fuzzer_stats
execs=$(sed -n 's/^execs_done *: *//p' "$stats")
speed=$(sed -n 's/^execs_per_sec *: *//p' "$stats")
echo "fuzz $target: $execs executions in $seconds s ($speed/s)"
found=0
for f in "$out"/default/crashes/id:* "$out"/default/hangs/id:*; do
  [ -e "$f" ] || continue
  found=$((found + 1))
  echo "finding: $f"
  (cd "$work" && HOME=$work TMPDIR=$work KRV_REGISTRY=$work/none.reg timeout 10 \
     "$OLDPWD/build/fuzz/bin/fuzz_$target" "$OLDPWD/$f" 2>&1 | head -30) || true
done
[ "$found" -eq 0 ] || { echo "fuzz $target: $found findings" >&2; exit 1; }
