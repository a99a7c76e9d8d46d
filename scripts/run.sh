#!/usr/bin/env bash
# Builds everything, installs it into the user's install tree
# ($ORB_INSTALL_ROOT, else ~/.local/opt/ORB: the loader, the workbench in
# "Channels/ORBHomePage/<version>/", the updater, "Core", "Apps"), starts the
# reference service (orb-service) on the user's copy of the sample data,
# points the workbench at it and starts the workbench through the loader,
# under a virtual X server when there is no display. Runs until
# the workbench ends (Ctrl+C, or the exit request:
# build/bin/orb-msg pipe //./Pipe/ORB 2027); the service ends with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

# The service's data lives with the user's data and is kept between runs,
# so what an operator published (orb-service admin) is still there.
data_home="${XDG_DATA_HOME:-$HOME/.local/share}/ORB"
service_data="$data_home/service-data"
mkdir -p "$data_home"
if [ ! -d "$service_data" ]; then
  build/bin/orb-service init "$service_data"
fi

service_out="$(mktemp)"
service_pid=""
stop_service() {
  if [ -n "$service_pid" ]; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -f "$service_out"
}
trap stop_service EXIT

# The usual port when it is free, else any free one.
start_service() {
  build/bin/orb-service --port "$1" --data "$service_data" --log "$data_home/service.log" >"$service_out" &
  service_pid=$!
  for _ in $(seq 100); do
    if grep -q '^listening on ' "$service_out"; then
      return 0
    fi
    if ! kill -0 "$service_pid" 2>/dev/null; then
      wait "$service_pid" 2>/dev/null || true
      service_pid=""
      return 1
    fi
    sleep 0.1
  done
  return 1
}
start_service 18680 || start_service 0 || { echo "orb-service did not start" >&2; exit 1; }
address="http://$(sed -n 's/^listening on //p' "$service_out" | head -n1)"
echo "orb-service: $address (data: $service_data)"

for service in WorkbenchService UpdateService ClientWebService ServiceSite AccountApi; do
  build/bin/orb-reg add 'HKCU\Software\Kelmar\ORB\Services' /v "$service" /d "$address" /f >/dev/null
done

# The installed tree, recorded where the loader, the clean-up and the
# channel check look for it. A version installed earlier, or by the updater,
# stays beside this one; the loader starts the newest.
install_root="${ORB_INSTALL_ROOT:-$HOME/.local/opt/ORB}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)"
cmake --install build --prefix "$install_root" >/dev/null
build/bin/orb-reg add 'HKCU\Software\Kelmar\ORB' /v Path /d "$install_root" /f >/dev/null
build/bin/orb-reg add 'HKCU\Software\Kelmar\ORB' /v Version /d "$version" /f >/dev/null
# A first run has no such value yet: the query fails, which is no error here.
current="$({ build/bin/orb-reg query 'HKCU\Software\Kelmar\ORB\Channels\ORBHomePage' /v Version 2>/dev/null || true; } \
  | awk '$1 == "Version" { print $3 }')"
if [ -z "$current" ]; then
  build/bin/orb-reg add 'HKCU\Software\Kelmar\ORB\Channels\ORBHomePage' /v Version /d "$version" /f >/dev/null
fi
echo "installed into $install_root"

# Qt's software OpenGL buys nothing for a widgets window and costs start-up time.
export QT_XCB_GL_INTEGRATION="${QT_XCB_GL_INTEGRATION:-none}"
status=0
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: the workbench runs under Xvfb."
  xvfb-run -a -s "-screen 0 1280x800x24" bash scripts/start-workbench.sh "$install_root" "$version" "$@" || status=$?
else
  bash scripts/start-workbench.sh "$install_root" "$version" "$@" || status=$?
fi
exit "$status"
