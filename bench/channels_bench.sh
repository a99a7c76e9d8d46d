#!/usr/bin/env bash
# Five channel packages of about 40 MB each from orb-service on loopback:
# update check -> download -> MD5 check -> install, by the workbench's
# channel manager (bench_channels) against one shell run of curl, md5sum
# and unzip doing the same work, in a memory file system so the disk does
# not decide. Each is timed three times, alternating, and the best run
# counts; peak memory is the largest maximum resident size of the run's
# processes (/usr/bin/time). Run by hand after building (bash
# scripts/build.sh); not part of the test suite.
#
#   bash bench/channels_bench.sh [WORK_FOLDER] [PACKAGE_MB]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/bin
work=${1:-/dev/shm/orb-channels-bench}
size_mb=${2:-40}
count=5
rm -rf "$work"
mkdir -p "$work/data" "$work/runtime"
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export ORB_RUNTIME_DIR=$work/runtime
unset http_proxy https_proxy all_proxy

# Each package: a program, incompressible data and text that deflates to
# about a quarter, sized so that the zip archive is close to size_mb.
ids="" versions="" list=""
for n in $(seq $count); do
  source=sources/Chan$n
  mkdir -p "$source/data"
  printf '#!/bin/sh\necho Chan%s\n' "$n" > "$source/run.sh"
  chmod 755 "$source/run.sh"
  head -c $((size_mb * 1024 * 1024 * 7 / 8)) /dev/urandom > "$source/data/random.bin"
  seq $((n * 1000000)) $((n * 1000000 + size_mb * 1024 * 1024 / 8 / 2)) > "$source/data/table.txt"
  "$bin/orb-service" admin --data data publish-channel --id "$n" --version 1.0.0.1 --from "$work/$source" \
    --name "Chan$n" >/dev/null
  ids+="$n," versions+="0.0.0.0,"
  list+=$(printf '[%s]\nid=%s\ntype=2\nname=Chan%s\nfileName=Chan%s.exe\npath=Channels/Chan%s\n' "$n" "$n" "$n" "$n" "$n")$'\n'
done
rm -rf sources
"$bin/orb-service" --port 0 --data data > service.out 2>&1 &
service_pid=$!
for _ in $(seq 100); do grep -q listening service.out 2>/dev/null && break; sleep 0.1; done
base="http://$(sed -n 's/^listening on //p' service.out)"
check="$base/api/v1/channel/check_for_upgrade?version=&&tag=0&&c_id=${ids%,}&&c_version=${versions%,}"

# The same work by hand: the check, then each package fetched, checked
# against its MD5, unpacked into its version folder and deleted.
cat > by_hand.sh <<'SCRIPT'
set -euo pipefail
root=$2
curl -sf "$1" | jq -r '.channels[] | "\(.name) \(.version) \(.url) \(.md5)"' |
while read -r name version url md5; do
  package="$root/$name$version.zip"
  curl -sf -o "$package" "$url"
  echo "$md5  $package" | md5sum -c --quiet -
  mkdir -p "$root/Channels/$name/$version"
  unzip -q -o "$package" -d "$root/Channels/$name/$version"
  rm "$package"
done
SCRIPT

verify() { # the tree of a run holds every channel, runnable
  for n in $(seq $count); do
    [ "$("$1/Channels/Chan$n/1.0.0.1/run.sh")" = "Chan$n" ] || { echo "Chan$n not installed in $1" >&2; exit 1; }
  done
}

run=0
measure_workbench() { # prints "seconds peak-KiB"
  run=$((run + 1))
  local root=$work/tree-$run app=$work/tree-$run/Channels/ORBHomePage/1.0.0.0
  mkdir -p "$app" "$work/user-$run"
  printf '%s' "$list" > "$app/channel.ini"
  export ORB_REGISTRY_DIR=$work/registry-$run
  "$bin/orb-reg" add 'HKCU\Software\Kelmar\ORB\Services' /v WorkbenchService /d "$base" /f >/dev/null
  /usr/bin/time -f "%e %M" -o time.out "$bin/bench_channels" "$app" "$work/user-$run" >/dev/null
  verify "$root"
  rm -rf "$root" "$work/user-$run" "$ORB_REGISTRY_DIR"
  cat time.out
}

measure_by_hand() {
  run=$((run + 1))
  local root=$work/tree-$run
  mkdir -p "$root"
  /usr/bin/time -f "%e %M" -o time.out bash by_hand.sh "$check" "$root"
  verify "$root"
  rm -rf "$root"
  cat time.out
}

best_orb="" best_hand="" peak_orb="" peak_hand=""
for _ in 1 2 3; do
  read -r t m < <(measure_workbench)
  if [ -z "$best_orb" ] || awk "BEGIN{exit !($t < $best_orb)}"; then best_orb=$t peak_orb=$m; fi
  read -r t m < <(measure_by_hand)
  if [ -z "$best_hand" ] || awk "BEGIN{exit !($t < $best_hand)}"; then best_hand=$t peak_hand=$m; fi
done

total=$(du -cm data/channels/*/*.zip | tail -n1 | cut -f1)
echo "packages: $count zip archives, $total MiB in all"
echo "channel manager      : ${best_orb} s, peak $((peak_orb / 1024)) MiB"
echo "curl + md5sum + unzip: ${best_hand} s, peak $((peak_hand / 1024)) MiB"
awk "BEGIN{printf \"time of the channel manager against curl + unzip: %.2f\n\", $best_orb / $best_hand}"
