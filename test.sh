#!/usr/bin/env bash
# Installs what is missing, builds both editions and runs every test of both.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
status=0
echo "== include arrows"
scripts/check-includes.py || status=1
for edition in 90 70; do
  echo "== edition $edition: build"
  scripts/build.sh "$edition"
  echo "== edition $edition: tests"
  (cd "build/$edition" && ctest --output-on-failure -j "$(nproc)") || status=1
done
echo "== fuzz targets: corpus replay under ASan and UBSan"
scripts/fuzz.sh --replay || status=1
exit $status
