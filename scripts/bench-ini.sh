#!/usr/bin/env bash
# INI benchmark: `corvane ini load` and `corvane ini set` of generated settings files (20,000 and
# 100,000 sections of three options, and one section holding a 100 MiB value), warm cache,
# against Python's configparser reading and writing the same files in the same run
# (bench/ini/configparser_peer.py: load prints every option as JSON, set rewrites the file
# through a flushed temporary file renamed over it). Prints the median wall time and the peak
# memory of each, the ratios, and the peak memory of corvane over the file's size.
#
#   scripts/bench-ini.sh [RUNS]     RUNS timed runs of each program (default 5)
#
# Builds a release build in build-bench/ (its own folder) and keeps its files there. The peer is
# run by the system's Python.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
build="${CORVANE_BENCH_BUILD:-build-bench}"
work="$build/bench-ini"
py=/usr/bin/python3

scripts/deps.sh time

echo "== building (release, $build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target corvane >/dev/null
corvane="$build/bin/corvane"
peer=bench/ini/configparser_peer.py

mkdir -p "$work"
make_input() {  # NAME KIND COUNT
  if [ ! -s "$work/$1.ini" ]; then
    echo "== generating $work/$1.ini"
    "$py" bench/ini/make_ini.py "$2" "$3" "$work/$1.ini"
  fi
}
make_input sections-20k sections 20000
make_input sections-100k sections 100000
make_input value-100m value 100

# shellcheck source=scripts/bench-common.sh
. scripts/bench-common.sh

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
best() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (a<b)?a:b}'; }

rows=()
# NAME OPERATION: times corvane and the peer, two rounds in opposite order, and measures each
# one's peak memory. `set` works on a copy of the input for each program, set once before the
# timing so that every timed run writes the same bytes.
measure() {
  local name=$1 op=$2 input="$work/$1.ini" key ours theirs
  key=$([ "${name%%-*}" = value ] && echo big.other=2 || echo client010000.name=Changed)
  if [ "$op" = load ]; then
    ours=("$corvane" ini load "$input")
    theirs=("$py" "$peer" load "$input")
  else
    cp "$input" "$work/ours.ini"
    cp "$input" "$work/peer.ini"
    ours=("$corvane" ini set "$work/ours.ini" "$key")
    theirs=("$py" "$peer" set "$work/peer.ini" "$key")
  fi
  cat "$input" >/dev/null
  "${ours[@]}" >/dev/null
  "${theirs[@]}" >/dev/null
  local t1 t2 p1 p2 m_ours m_theirs size
  t1=$(median_ms "${ours[@]}")
  p1=$(median_ms "${theirs[@]}")
  p2=$(median_ms "${theirs[@]}")
  t2=$(median_ms "${ours[@]}")
  m_ours=$(peak_kb "${ours[@]}")
  m_theirs=$(peak_kb "${theirs[@]}")
  size=$(stat -c %s "$input")
  rows+=("$name $op $size $(best "$t1" "$t2") $(best "$p1" "$p2") $m_ours $m_theirs")
}

echo "== timing, $runs runs each, two rounds in opposite order"
for name in sections-20k sections-100k value-100m; do
  for op in load set; do measure "$name" "$op"; done
done
rm -f "$work/ours.ini" "$work/peer.ini" "$work/ours.ini.lock"

printf '%-14s %-4s %11s %10s %10s %7s %11s %11s %7s %9s\n' input op bytes "corvane ms" \
  "peer ms" ratio "corvane kB" "peer kB" ratio "kB/file"
for row in "${rows[@]}"; do
  # shellcheck disable=SC2086
  set -- $row
  awk -v n="$1" -v op="$2" -v s="$3" -v t="$4" -v p="$5" -v m="$6" -v q="$7" 'BEGIN {
    printf "%-14s %-4s %11d %10.2f %10.2f %7.3f %11d %11d %7.3f %9.2f\n",
      n, op, s, t, p, t / p, m, q, m / q, m * 1024 / s
  }'
done
echo "ratio: corvane / configparser; kB/file: corvane's peak memory over the file's size"
