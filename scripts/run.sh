#!/usr/bin/env bash
# Builds everything and starts the workbench, under a virtual X server when
# there is no display. Stops when the workbench ends (or on Ctrl+C).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

bin=build/bin
if [ ! -x "$bin/ORB" ]; then
  echo "The workbench program is not part of this build yet. Built so far:"
  ls "$bin"
  echo
  echo "The registry tool works on the current user's registry store:"
  "$bin/orb-reg" query 'HKEY_CURRENT_USER\Software\Kelmar\ORB' /s || true
  exit 0
fi

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$bin/ORB" "$@"
fi
exec "$bin/ORB" "$@"
