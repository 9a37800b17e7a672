#!/usr/bin/env bash
# scripts/fuzz.sh TARGET SECONDS: fuzzes one target in process with libFuzzer for SECONDS, starting
# from its seed corpus in tests/fuzz/corpus/TARGET, and prints the executions reached.
# The target is built with clang under ASan, UBSan and libFuzzer's coverage in build/fuzz-clang/tree,
# from the copy of the sources that scripts/fuzz-transcode.py writes in build/fuzz-clang/src (clang
# has no -fexec-charset=GBK: the copy spells the GBK bytes of narrow literals as escapes).
# scripts/fuzz.sh --list: the targets. scripts/fuzz.sh --build: builds every target.
# scripts/fuzz.sh --merge TARGET: adds what the runs found that reaches new code to the seed corpus.
# scripts/fuzz.sh --replay: builds the replay tree build/fuzz (GCC under ASan and UBSan, the sources
# as shipped) and replays every corpus, as ./test.sh does.
# Findings (crash-*, leak-*, timeout-*, oom-*) are left in build/fuzz-clang/findings/TARGET; the
# script replays each through the replay build and fails when there is one.
# libxml2 and libzip: the clang targets link the instrumented copies of scripts/fuzz-libs.sh (in
# the tree build/fuzz-clang/tree-libs), so the fuzzer sees inside them and ASan checks them.
# KR_FUZZ_LIBS=auto (the default) builds them when they are missing and falls back to Debian's
# libraries (build/fuzz-clang/tree) when they cannot be had; =system uses Debian's; =instrumented
# fails without the copies. The replay run (--replay, GCC) always uses Debian's.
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

# choose_libs: sets tree (the clang tree) and lib_options (how it finds libxml2 and libzip).
libs=$PWD/build/fuzz-libs/prefix
choose_libs() {
  tree=build/fuzz-clang/tree lib_options=()
  case "${KR_FUZZ_LIBS:=auto}" in
    system) return ;;
    auto|instrumented) ;;
    *) echo "KR_FUZZ_LIBS must be auto, system or instrumented, not '$KR_FUZZ_LIBS'" >&2; exit 2 ;;
  esac
  if ! scripts/fuzz-libs.sh; then
    [ "$KR_FUZZ_LIBS" = auto ] || { echo "fuzz: no instrumented libxml2 and libzip" >&2; exit 1; }
    echo "fuzz: falling back to Debian's libxml2 and libzip: the fuzzer is blind inside them" >&2
    return
  fi
  local deps
  deps=$(cat "$libs/link-libs")
  tree=build/fuzz-clang/tree-libs
  # The archives in place of Debian's libraries; what they need goes at the end of every link.
  lib_options=("-DLIBXML2_LIBRARY=$libs/lib/libxml2.a" "-DLIBXML2_INCLUDE_DIR=$libs/include/libxml2"
               "-DCMAKE_PREFIX_PATH=$libs"
               "-DCMAKE_CXX_STANDARD_LIBRARIES=$deps")
}

# check_libs PROGRAM: in the instrumented tree, the program loads neither of Debian's libraries.
check_libs() {
  [ "$tree" = build/fuzz-clang/tree-libs ] || return 0
  if ldd "$1" | grep -E 'lib(xml2|zip)\.so'; then
    echo "fuzz: $1 still loads Debian's libxml2 or libzip" >&2; exit 1
  fi
}

# build: the transcoded copy, every target of the clang tree, and the replay tree.
# Several targets may be fuzzed at once: one of them builds at a time. Every target, because they
# share the libraries of the tree: a library rebuilt for one target from changed sources would no
# longer fit a target built before the change (a wild jump in the first input that crosses them).
build() {
  command -v clang++ >/dev/null || { echo "clang++ is missing: run scripts/install-deps.sh" >&2; exit 1; }
  mkdir -p build/fuzz-clang
  (
    flock 9
    scripts/fuzz-transcode.py . build/fuzz-clang/src
    cmake -S build/fuzz-clang/src -B "$tree" -G Ninja "${fuzz_options[@]}" -DKR_GBK_LITERALS=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${lib_options[@]}" >/dev/null
    cmake --build "$tree" -j "$jobs" --target fuzz_targets >/dev/null
    build_replay >/dev/null
  ) 9>build/fuzz-clang/build.lock
}

case "${1:-}" in
  --build)
    choose_libs
    build
    for t in $("$0" --list); do check_libs "$tree/bin/fuzz_$t"; done
    exit 0 ;;
  --list)
    sed -n 's/^kr_fuzz(\([a-z0-9_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt
    exit 0 ;;
  --replay)
    build_replay
    cd build/fuzz && exec ctest -L fuzz --output-on-failure -j "$jobs" ;;
  --merge)
    # Adds to the seed corpus the inputs of the last runs that reach code it does not, as found-NN.
    target=${2:?usage: scripts/fuzz.sh --merge TARGET}
    seeds=tests/fuzz/corpus/$target found=build/fuzz-clang/findings/$target/corpus
    [ -d "$seeds" ] && [ -d "$found" ] || { echo "nothing to merge for '$target'" >&2; exit 2; }
    choose_libs
    build
    merged=$(mktemp -d)
    trap 'rm -rf "$merged"' EXIT
    cp "$seeds"/* "$merged"/
    before=$(ls "$merged" | wc -l)
    (cd "$merged" && HOME=$merged TMPDIR=$merged KRV_REGISTRY=$merged/none.reg \
      "$OLDPWD/$tree/bin/fuzz_$target" -set_cover_merge=1 -use_counters=0 -timeout=10 "$merged" "$OLDPWD/$found" \
      >"$OLDPWD/build/fuzz-clang/findings/$target/merge.log" 2>&1)
    next=$(ls "$seeds" | sed -n 's/^found-0*\([0-9][0-9]*\)$/\1/p' | sort -n | tail -1)
    next=$(( ${next:--1} + 1 ))
    for f in $(ls "$merged" | sort); do
      [ -e "$seeds/$f" ] && continue
      mv "$merged/$f" "$seeds/$(printf 'found-%02d' "$next")"
      next=$((next + 1))
    done
    echo "merge $target: $(( $(ls "$seeds" | wc -l) - before )) inputs added to $seeds"
    exit 0 ;;
  ""|-*)
    echo "usage: scripts/fuzz.sh TARGET SECONDS | --list | --replay | --build | --merge TARGET" >&2; exit 2 ;;
esac

target=$1
seconds=${2:-60}
seeds=tests/fuzz/corpus/$target
[ -d "$seeds" ] || { echo "no corpus for target '$target' (scripts/fuzz.sh --list)" >&2; exit 2; }
[ "$seconds" -gt 0 ] || { echo "SECONDS must be more than 0" >&2; exit 2; }

choose_libs
build
check_libs "$tree/bin/fuzz_$target"

out=$PWD/build/fuzz-clang/findings/$target
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* "$out"/slow-unit-* "$out/fuzz.log"
mkdir -p "$out/corpus"
# One process runs every input: what the target loads once (OpenCC's tables, libraries) stays
# loaded. An input that takes more than 10 s is a hang; one that leaks is a finding too.
# Inputs that reach new code are kept in $out/corpus, where the next run starts from them too.
# The targets whose input is an XML text mutate with libxml2's own dictionary of XML tokens, which
# scripts/fuzz-libs.sh keeps from its source package.
dict=()
case "$target" in
  lang|recipients|webanswer) [ -f "$libs/xml.dict" ] && dict=("-dict=$libs/xml.dict") ;;
esac
status=0
(cd "$work" && HOME=$work TMPDIR=$work KRV_REGISTRY=$work/none.reg \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$OLDPWD/$tree/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$out/" "${dict[@]}" "$out/corpus" "$OLDPWD/$seeds" >"$out/fuzz.log" 2>&1) || status=$?

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/fuzz.log")
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/fuzz.log")
echo "fuzz $target: ${execs:-?} executions in $seconds s (${speed:-?}/s), $(ls "$out/corpus" | wc -l) new inputs kept"
found=0
for f in "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* "$out"/slow-unit-*; do
  [ -e "$f" ] || continue
  found=$((found + 1))
  echo "finding: $f"
  (cd "$work" && HOME=$work TMPDIR=$work KRV_REGISTRY=$work/none.reg timeout 20 \
     "$OLDPWD/build/fuzz/bin/fuzz_$target" "$f" 2>&1 | head -30) || true
done
if [ "$found" -eq 0 ] && [ "$status" -ne 0 ]; then
  tail -30 "$out/fuzz.log"; echo "fuzz: the fuzzer failed for $target" >&2; exit 1
fi
[ "$found" -eq 0 ] || { grep -A25 -m1 'ERROR\|WARNING\|runtime error' "$out/fuzz.log" || true
                        echo "fuzz $target: $found findings (log: $out/fuzz.log)" >&2; exit 1; }
