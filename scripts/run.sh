#!/usr/bin/env bash
# Builds everything and starts the workbench, under a virtual X server when
# there is no display. Runs until the workbench ends (Ctrl+C, or the exit
# request: build/bin/orb-msg pipe //./Pipe/ORB 2027).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

# Qt's software OpenGL buys nothing for a widgets window and costs start-up time.
export QT_XCB_GL_INTEGRATION="${QT_XCB_GL_INTEGRATION:-none}"
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: the workbench runs under Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/bin/ORB "$@"
fi
exec build/bin/ORB "$@"
