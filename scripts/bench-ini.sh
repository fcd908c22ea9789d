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

# "PEAK_KB CPU_MS" of one run: its peak memory and its user and system time, which a shared
# machine's load changes less than the wall time.
usage() {
  /usr/bin/time -f '%M %U %S' "$@" 2>&1 >/dev/null | tail -1 |
    awk '{printf "%d %.0f", $1, ($2 + $3) * 1000}'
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
  local t1 t2 p1 p2 u_ours u_theirs size
  t1=$(median_ms "${ours[@]}")
  p1=$(median_ms "${theirs[@]}")
  p2=$(median_ms "${theirs[@]}")
  t2=$(median_ms "${ours[@]}")
  u_ours=$(usage "${ours[@]}")
  u_theirs=$(usage "${theirs[@]}")
  size=$(stat -c %s "$input")
  rows+=("$name $op $size $(best "$t1" "$t2") $(best "$p1" "$p2") $u_ours $u_theirs")
}

echo "== timing, $runs runs each, two rounds in opposite order"
for name in sections-20k sections-100k value-100m; do
  for op in load set; do measure "$name" "$op"; done
done
rm -f "$work/ours.ini" "$work/peer.ini" "$work/ours.ini.lock"

printf '%-14s %-4s %10s | %9s %9s %6s | %7s %7s %6s | %9s %9s %6s %8s\n' input op bytes \
  "wall ms" "peer" ratio "cpu ms" "peer" ratio "peak kB" "peer" ratio "÷ file"
for row in "${rows[@]}"; do
  # shellcheck disable=SC2086
  set -- $row
  awk -v n="$1" -v op="$2" -v s="$3" -v t="$4" -v p="$5" -v m="$6" -v c="$7" -v q="$8" \
    -v d="$9" 'BEGIN {
    printf "%-14s %-4s %10d | %9.1f %9.1f %6.3f | %7d %7d %6.3f | %9d %9d %6.3f %8.2f\n",
      n, op, s, t, p, t / p, c, d, c / d, m, q, m / q, m * 1024 / s
  }'
done
echo "wall ms: median wall time; cpu ms: user and system time of one run; peer: configparser;"
echo "ratio: corvane / configparser; ÷ file: corvane's peak memory over the file's size"
