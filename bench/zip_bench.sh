#!/usr/bin/env bash
# Zip extraction and compression against Info-ZIP and bsdtar, on one corpus
# of about 200 MB in a memory file system (so the disk does not decide):
#   extraction of one archive (made by zip -6): unzip -o, bsdtar -xf, orb-zip
#   compression of the corpus: zip -6 -r, orb-zip create
#   raw inflate and deflate rates of zlib and libdeflate over the same bytes.
# Each extraction is timed three times and the best run counts. Run by hand
# after building (bash scripts/build.sh); not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/bin
work=${1:-/dev/shm/orb-zip-bench}
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 "$OLDPWD/bench/make_zip_corpus.py" corpus
corpus_bytes=$(du -sb corpus | cut -f1)
echo "corpus: $(find corpus -type f | wc -l) files, $((corpus_bytes / 1000000)) MB"

# Prints "seconds peak-KiB" of one command.
measure() {
  /usr/bin/time -f "%e %M" -o time.out "$@" >/dev/null 2>&1
  cat time.out
}

best() { # command... ; the best of three runs, each into a fresh folder
  local best_time="" best_peak=""
  for _ in 1 2 3; do
    rm -rf out && mkdir out
    read -r t peak < <(measure "$@")
    if [ -z "$best_time" ] || awk "BEGIN{exit !($t < $best_time)}"; then best_time=$t best_peak=$peak; fi
  done
  echo "$best_time $best_peak"
}

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
rate() { awk "BEGIN{printf \"%.0f\", $corpus_bytes / $1 / 1000000}"; }

echo
echo "== compression (time, archive size, peak memory)"
read -r zip_t zip_peak < <(measure zip -6 -q -r ref.zip corpus)
read -r orb_t orb_peak < <(measure "$bin/orb-zip" create ours.zip corpus)
zip_size=$(stat -c %s ref.zip)
orb_size=$(stat -c %s ours.zip)
printf "%-10s %6.2f s %5s MB/s  %10d bytes  %6d KiB\n" "zip -6" "$zip_t" "$(rate "$zip_t")" "$zip_size" "$zip_peak"
printf "%-10s %6.2f s %5s MB/s  %10d bytes  %6d KiB\n" "orb-zip" "$orb_t" "$(rate "$orb_t")" "$orb_size" "$orb_peak"
echo "orb-zip / zip -6: time $(ratio "$orb_t" "$zip_t"), size $(ratio "$orb_size" "$zip_size")"

echo
echo "== extraction of ref.zip (best of 3: time, output rate, peak memory)"
read -r unzip_t unzip_peak < <(best unzip -o -q ref.zip -d out)
read -r tar_t tar_peak < <(best bsdtar -xf ref.zip -C out)
read -r orbx_t orbx_peak < <(best "$bin/orb-zip" extract ref.zip out)
diff -r corpus out/corpus >/dev/null && echo "(orb-zip output checked against the corpus)"
for row in "unzip -o:$unzip_t:$unzip_peak" "bsdtar -xf:$tar_t:$tar_peak" "orb-zip:$orbx_t:$orbx_peak"; do
  IFS=: read -r name t peak <<<"$row"
  printf "%-10s %6.2f s %5s MB/s  %6d KiB\n" "$name" "$t" "$(rate "$t")" "$peak"
done
echo "orb-zip / unzip: $(ratio "$orbx_t" "$unzip_t"), orb-zip / bsdtar: $(ratio "$orbx_t" "$tar_t")"

echo
echo "== raw codec rates over the same entries (MB/s of uncompressed data)"
ORB_BENCH_ZIP=$work/ref.zip "$bin/bench_zip_codec" --benchmark_format=console 2>/dev/null \
  | awk '/bytes_per_second|^[a-zA-Z]+.*\/iterations/ {print}'
