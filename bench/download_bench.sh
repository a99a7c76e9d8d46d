#!/usr/bin/env bash
# One 500 MB download from orb-service on loopback, by the download library
# (orb-get, a background task of libCorvane) against curl -o, in one run,
# in a memory file system so the disk does not decide. Each is timed three
# times, alternating, and the best run counts; peak memory is the process's
# maximum resident size. Run by hand after building (bash scripts/build.sh);
# not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/bin
work=${1:-/dev/shm/orb-download-bench}
size_mb=${2:-500}
rm -rf "$work"
mkdir -p "$work/data" "$work/registry" "$work/runtime"
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export ORB_REGISTRY_DIR=$work/registry ORB_RUNTIME_DIR=$work/runtime
unset http_proxy https_proxy all_proxy

head -c $((size_mb * 1024 * 1024)) /dev/urandom > data/package.bin
"$bin/orb-service" --port 0 --data data > service.out 2>&1 &
service_pid=$!
for _ in $(seq 100); do grep -q listening service.out 2>/dev/null && break; sleep 0.1; done
url="http://$(sed -n 's/^listening on //p' service.out)/package.bin"

measure() { # prints "seconds peak-KiB"
  rm -f out.bin out.bin.cvpart out.bin.cvmeta
  /usr/bin/time -f "%e %M" -o time.out "$@" >/dev/null 2>&1
  cmp -s out.bin data/package.bin || { echo "download differs: $*" >&2; exit 1; }
  cat time.out
}

best_lib="" best_curl="" peak_lib="" peak_curl=""
for _ in 1 2 3; do
  read -r t m < <(measure "$bin/orb-get" "$url" -o out.bin)
  if [ -z "$best_lib" ] || awk "BEGIN{exit !($t < $best_lib)}"; then best_lib=$t peak_lib=$m; fi
  read -r t m < <(measure curl -s -o out.bin "$url")
  if [ -z "$best_curl" ] || awk "BEGIN{exit !($t < $best_curl)}"; then best_curl=$t peak_curl=$m; fi
done

rate() { awk "BEGIN{printf \"%.0f\", $size_mb / $1}"; }
echo "file: $size_mb MiB"
echo "orb-get : ${best_lib} s, $(rate "$best_lib") MiB/s, peak $((peak_lib / 1024)) MiB"
echo "curl -o : ${best_curl} s, $(rate "$best_curl") MiB/s, peak $((peak_curl / 1024)) MiB"
awk "BEGIN{printf \"throughput of orb-get against curl: %.2f\n\", $best_curl / $best_lib}"
