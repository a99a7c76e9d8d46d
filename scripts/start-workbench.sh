#!/usr/bin/env bash
# Starts the installed workbench through its loader and returns when the
# workbench ends. The loader starts the workbench and ends at once, so this
# waits for the workbench's window to appear (at most 30 s) and then for it
# to go. Usage: start-workbench.sh INSTALL_ROOT VERSION [ARGUMENTS...]
set -euo pipefail
install_root="$1"
version="$2"
shift 2
"$install_root/ORBLoader" "$@"
spy="$install_root/Channels/ORBHomePage/$version/orb-spy"
for _ in $(seq 300); do
  "$spy" find ORB_MAIN_FRAME >/dev/null 2>&1 && break
  sleep 0.1
done
while "$spy" find ORB_MAIN_FRAME >/dev/null 2>&1; do
  sleep 1
done
