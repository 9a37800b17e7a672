#!/usr/bin/env bash
# run-on-xvfb.sh PROGRAM [ARGS...]: runs the program on a private Xvfb display and answers its exit
# status. The X server picks a free display itself (-displayfd), so parallel runs never collide.
set -u
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null; }
xvfb_pid=$XVFB_PID
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null' EXIT
number=
read -r -t 30 -u "${XVFB[0]}" number || true
if [ -z "$number" ]; then
  echo "Xvfb did not start (package xvfb, scripts/install-deps.sh)" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
