#!/usr/bin/env bash
# InstallDepsTest.sh INSTALL-DEPS-SCRIPT: runs the installer against a stand-in apt-get and dpkg-query
# that report one package missing, and checks that apt-get is told to wait for the package manager's lock.
set -euo pipefail
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
# Every package is installed but cmake.
for last; do :; done
[ "$last" = cmake ] && exit 1
echo "install ok installed"
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >> "$APT_CALLS"
STUB
cat > "$work/bin/id" <<'STUB'
#!/bin/sh
echo 0
STUB
chmod +x "$work/bin/"*
export APT_CALLS="$work/calls" KR_APT_LOCK_TIMEOUT=17
out=$(PATH="$work/bin:$PATH" bash "$script" 2>&1)
fail() { echo "FAILED: $*"; echo "--- output:"; echo "$out"; echo "--- apt-get calls:"; cat "$APT_CALLS" 2>/dev/null; exit 1; }
[ -s "$APT_CALLS" ] || fail "apt-get was not called"
grep -Eq "(^| )install .*cmake" "$APT_CALLS" || fail "cmake was not installed"
while read -r call; do
  case " $call " in
    *" -o DPkg::Lock::Timeout=17 "*) ;;
    *) fail "apt-get $call does not wait for the lock" ;;
  esac
done < "$APT_CALLS"
grep -qi "lock" <<<"$out" || fail "the installer does not say what it may wait for"
echo "passed"
