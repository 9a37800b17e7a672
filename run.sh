#!/usr/bin/env bash
# Installs what is missing, builds the 9.0 edition, lays out the demo installation under
# build/90/demo/ the first time (--reset-demo: again) and starts the demo against it.
# KRV_REGISTRY set beforehand points the host at another installation instead.
set -euo pipefail
cd "$(dirname "$0")"
reset=
args=()
for arg in "$@"; do
  if [ "$arg" = --reset-demo ]; then reset=--reset; else args+=("$arg"); fi
done
scripts/install-deps.sh
scripts/build.sh 90
host=build/90/bin/krhost
if [ ! -x "$host" ]; then
  echo "The suite host (krhost) is not built yet: built the 9.0 edition in build/90; nothing to start."
  exit 0
fi
if [ -z "${KRV_REGISTRY:-}" ]; then
  build/90/bin/kr-demo build/90/demo $reset
  export KRV_REGISTRY="$PWD/build/90/demo/registry.reg"
else
  echo "using the installation of KRV_REGISTRY=$KRV_REGISTRY"
fi
# Real windows on a display; without one the host drives the window headless and prints what happens.
mode=--headless
if [ -n "${DISPLAY:-}" ]; then mode=--gui; fi
script=()
case " ${args[*]:-} " in
  *" --gui "*) mode=--gui ;;
  *" --headless "*) mode=--headless ;;
esac
# Headless without a script of its own: submit a MERX52 job (PDF and HTML) and show where its outputs are.
submit=
if [ "$mode" = --headless ] && [[ " ${args[*]:-} " != *" --script "* ]]; then
  script=(--script show,caption,click:chkHTML,ok)
  submit=1
fi
# The demo's Portal web service, at the address the demo database names ("Portal WS"), while the host runs.
portal=
if [ -x build/90/bin/kr-portal ]; then
  build/90/bin/kr-portal --users suite/web/portal-users.tsv --port 8090 >/dev/null &
  portal=$!
  trap 'kill "$portal" 2>/dev/null; wait "$portal" 2>/dev/null' EXIT
fi
# The demo's web report site, at the address the demo database names (CMSMA), on the installation's outputs.
webreport=
if [ -x build/90/bin/kr-webreport ]; then
  build/90/bin/kr-webreport --port 8080 >/dev/null &
  webreport=$!
  trap 'kill $portal $webreport 2>/dev/null; wait 2>/dev/null' EXIT
fi
if [ -z "$submit" ]; then
  "$host" --library build/90/bin/MERX52C.dll "$mode" "${script[@]}" "${args[@]}"
  exit
fi
out=$(mktemp)
trap 'rm -f "$out"; kill $portal $webreport 2>/dev/null; wait 2>/dev/null' EXIT
status=0
"$host" --library build/90/bin/MERX52C.dll "$mode" "${script[@]}" "${args[@]}" | tee "$out" || status=$?
job=$(sed -n 's/^ResultValue \([0-9]\{12,\}\)$/\1/p' "$out" | tail -1)
if [ -z "$job" ]; then
  echo "no job was submitted"
  exit "$status"
fi
# The client's job runner runs it before the host ends; kr-appserver's, when one serves the database.
for _ in $(seq 1 120); do
  run=$(build/90/bin/kr-jobs --json show "$job" | grep '"run": ' | tail -1 || true)
  case "$run" in *'"status": "done"'*|*'"status": "failed"'*) break ;; esac
  sleep 0.5
done
field() { sed -n "s/.*\"$1\": \"\([^\"]*\)\".*/\1/p" <<<"$run"; }
echo "job $job: $(field status) $(field log)"
for file in $(field outputs); do
  case "$file" in
    *.pdf) echo "PDF:  $file" ;;
    *.html) echo "HTML: $file" ;;
    *) echo "output: $file" ;;
  esac
done
exit "$status"
