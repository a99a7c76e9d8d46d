#!/usr/bin/env bash
# orb-service against a plain `python3 -m http.server` in one run:
#  1. sequential GETs of a small file, curl reusing one connection (curl -K
#     with a list of addresses), requests per second for both;
#  2. 200 MB downloads, whole and ranged, with the service's peak memory
#     (/usr/bin/time) against the same with a 20 MB file.
# Usage: bash bench/service_bench.sh [build-dir] [requests]
set -euo pipefail
build="${1:-build}"
requests="${2:-3000}"
service="$build/bin/orb-service"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/data"
head -c 1024 /dev/urandom > "$work/data/small.bin"

wait_line() {  # file pattern
  for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
  echo "no '$2' in $1" >&2; return 1
}

"$service" --port 0 --data "$work/data" > "$work/service.out" &
pids+=($!)
wait_line "$work/service.out" '^listening on '
service_port="$(sed -n 's/^listening on 127.0.0.1://p' "$work/service.out")"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/data" > "$work/python.out" 2>&1 &
pids+=($!)
wait_line "$work/python.out" 'port '
python_port="$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/python.out" | head -n1)"

rate() {  # port -> requests per second
  local list="$work/list-$1"
  : > "$list"
  for _ in $(seq "$requests"); do
    printf 'url = "http://127.0.0.1:%s/small.bin"\noutput = "/dev/null"\n' "$1" >> "$list"
  done
  local start end
  start=$(date +%s.%N)
  curl -q -s -K "$list"
  end=$(date +%s.%N)
  python3 -c "print(f'{$requests / ($end - $start):.0f}')"
}

rate "$service_port" > /dev/null  # warm-up
service_rate=$(rate "$service_port")
python_rate=$(rate "$python_port")
echo "sequential GETs of 1 KiB ($requests, one curl): orb-service $service_rate/s, python3 http.server $python_rate/s," \
     "ratio $(python3 -c "print(f'{$service_rate / $python_rate:.1f}')")x"

peak_memory() {  # size-in-MiB -> "peak KiB, seconds for whole + ranged"
  local size=$1 folder="$work/large-$1"
  mkdir -p "$folder"
  truncate -s "${size}M" "$folder/large.bin"
  /usr/bin/time -f '%M' -o "$work/time-$size" "$service" --port 0 --data "$folder" > "$work/large-$size.out" &
  local timer=$!
  wait_line "$work/large-$size.out" '^listening on '
  local port
  port="$(sed -n 's/^listening on 127.0.0.1://p' "$work/large-$size.out")"
  local start end
  start=$(date +%s.%N)
  curl -q -s -o /dev/null "http://127.0.0.1:$port/large.bin"
  curl -q -s -o /dev/null -r "$((size * 1024 * 1024 / 4))-$((size * 1024 * 1024 * 3 / 4))" "http://127.0.0.1:$port/large.bin"
  curl -q -s -o /dev/null -r "-1048576" "http://127.0.0.1:$port/large.bin"
  end=$(date +%s.%N)
  kill -TERM "$(pgrep -P "$timer")"
  wait "$timer" || true
  echo "$(cat "$work/time-$size") KiB peak, $(python3 -c "print(f'{$end - $start:.2f}')") s"
}

echo "20 MB file, whole + half ranged + last MiB: $(peak_memory 20)"
echo "200 MB file, whole + half ranged + last MiB: $(peak_memory 200)"
