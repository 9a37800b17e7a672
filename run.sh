#!/usr/bin/env bash
# Installs what is missing, builds the 9.0 edition and starts the demo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh 90
host=build/90/bin/krhost
if [ ! -x "$host" ]; then
  echo "The suite host (krhost) is not built yet: built the 9.0 edition in build/90; nothing to start."
  exit 0
fi
# Real windows on a display; without one the host drives the window headless and prints what happens.
mode=--headless
if [ -n "${DISPLAY:-}" ]; then mode=--gui; fi
exec "$host" --library build/90/bin/MERX52C.dll "$mode" "$@"
