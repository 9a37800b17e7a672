#!/usr/bin/env bash
# scripts/build.sh EDITION [cmake options...]: configures and builds one edition in build/EDITION.
set -euo pipefail
cd "$(dirname "$0")/.."
edition=${1:-90}; shift || true
jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-${HOME:-/tmp}/.cache/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime
common=ON
[ "$edition" = 90 ] || common=OFF
if ! pkg-config --exists Qt6Widgets 2>/dev/null && [ ! -f /usr/lib/x86_64-linux-gnu/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake ] \
   && ! compgen -G "/usr/lib/*/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" >/dev/null; then
  echo "Qt 6 Widgets is not installed (package qt6-base-dev): run scripts/install-deps.sh" >&2
  exit 1
fi
cmake -S . -B "build/$edition" -G Ninja -DKR_EDITION="$edition" -DKR_COMMON_TESTS=$common "$@" >/dev/null
cmake --build "build/$edition" -j "$jobs"
