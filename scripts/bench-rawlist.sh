#!/usr/bin/env bash
# Catalogue benchmark: `corvane raw list` of a generated client store of 2,000 recordings
# (20 client folders, formats 106 and 110, warm cache) against a minimal peer program that
# reads the same main-header, extended-block, channel-header, data-block-header and control
# bytes of each file with plain positioned reads, in the same run. Prints the median wall time
# of each and the ratio. Target: raw list / peer <= 3.0.
#
#   scripts/bench-rawlist.sh [RUNS]     RUNS timed runs of each program (default 11)
#
# Builds a release build in build-bench/ (its own folder) and keeps its files there.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-11}"
build="${CORVANE_BENCH_BUILD:-build-bench}"
work="$build/bench-rawlist"
count=2000

echo "== building (release, $build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target corvane corvane-bench-make-store \
  corvane-bench-rawlist-peer >/dev/null
bin="$build/bin"

store="$work/store"
if [ "$(find "$store" -iname '*.raw' 2>/dev/null | wc -l)" -ne "$count" ]; then
  echo "== generating $count recordings in $store"
  rm -rf "$store" && mkdir -p "$store"
  "$bin/corvane-bench-make-store" "$store" "$count"
fi

list_cmd=("$bin/corvane" raw list "$store")
peer_cmd=("$bin/corvane-bench-rawlist-peer" "$store")

# Warm the cache, and check both programs see every recording.
lines=$("${list_cmd[@]}" | wc -l)
peer_lines=$("${peer_cmd[@]}" | wc -l)
if [ "$lines" -ne "$count" ] || [ "$peer_lines" -ne "$count" ]; then
  echo "expected $count lines; raw list gave $lines, the peer $peer_lines" >&2
  exit 1
fi

# shellcheck source=scripts/bench-common.sh
. scripts/bench-common.sh

echo "== timing, $runs runs each, two rounds in opposite order"
t_list=$(median_ms "${list_cmd[@]}")
t_peer=$(median_ms "${peer_cmd[@]}")
t_peer2=$(median_ms "${peer_cmd[@]}")
t_list2=$(median_ms "${list_cmd[@]}")
t_list=$(awk -v a="$t_list" -v b="$t_list2" 'BEGIN {printf "%.2f", (a<b)?a:b}')
t_peer=$(awk -v a="$t_peer" -v b="$t_peer2" 'BEGIN {printf "%.2f", (a<b)?a:b}')

echo "store: $store ($count recordings)"
printf '%-32s %10s\n' "program" "median ms"
printf '%-32s %10s\n' "corvane raw list" "$t_list"
printf '%-32s %10s\n' "minimal reader (peer)" "$t_peer"
awk -v l="$t_list" -v p="$t_peer" 'BEGIN {
  r = l / p
  printf "raw list / peer:  %.2f  (target <= 3.00) %s\n", r, (r <= 3.0) ? "met" : "MISSED"
}'
