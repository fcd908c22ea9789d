#!/usr/bin/env bash
# Sites benchmark: `corvane import` of C3-A1, C4-A2, P3-A1 and P4-A2 (four differences of six
# referential signals, each resampled from 500 to 256 Hz) from a generated 90-minute, 21-signal,
# 500 Hz EDF (about 113 MB, warm cache), against MNE-Python doing the same in the same run
# (read_raw_edf with include, set_bipolar_reference, resample to 256). Prints the median wall
# time of each, the ratio (target <= 0.05) and each one's peak memory.
#
#   scripts/bench-sites.sh [RUNS]     RUNS timed runs of each program (default 5)
#
# Builds a release build in build-bench/ (its own folder) and keeps its files there. MNE is
# Debian's python3-mne, run by the system's Python.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
build=build-bench
work="$build/bench-sites"
py=/usr/bin/python3

scripts/deps.sh python3-mne python3-numpy time

echo "== building (release, $build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target corvane >/dev/null
bin="$build/bin"

mkdir -p "$work"
edf="$work/sites.edf"
if [ ! -s "$edf" ]; then
  echo "== generating $edf"
  "$py" bench/sites/make_sites_edf.py "$edf"
fi
rm -rf "$work/root" && mkdir -p "$work/root"

import_cmd=("$bin/corvane" import --root "$work/root" --out "$work/out.raw" --force
  --channel C3-A1 --channel C4-A2 --channel P3-A1 --channel P4-A2 "$edf")
mne_cmd=("$py" bench/sites/mne_sites.py "$edf")

# Warm the cache, and check each program works before timing it.
cat "$edf" >/dev/null
"${import_cmd[@]}" >/dev/null
"${mne_cmd[@]}" >/dev/null

# shellcheck source=scripts/bench-common.sh
. scripts/bench-common.sh

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

echo "== timing, $runs runs each, interleaved rounds"
t_import=$(median_ms "${import_cmd[@]}")
t_mne=$(median_ms "${mne_cmd[@]}")
t_mne2=$(median_ms "${mne_cmd[@]}")
t_import2=$(median_ms "${import_cmd[@]}")
t_import=$(awk -v a="$t_import" -v b="$t_import2" 'BEGIN {printf "%.2f", (a<b)?a:b}')
t_mne=$(awk -v a="$t_mne" -v b="$t_mne2" 'BEGIN {printf "%.2f", (a<b)?a:b}')
m_import=$(peak_kb "${import_cmd[@]}")
m_mne=$(peak_kb "${mne_cmd[@]}")

size=$(stat -c %s "$edf")
echo "input: $edf ($size bytes, 21 signals at 500 Hz, 5400 records)"
printf '%-28s %10s %14s\n' "program" "median ms" "peak RSS kB"
printf '%-28s %10s %14s\n' "corvane import (4 sites)" "$t_import" "$m_import"
printf '%-28s %10s %14s\n' "MNE-Python (peer)" "$t_mne" "$m_mne"
awk -v i="$t_import" -v m="$t_mne" 'BEGIN {
  r = i / m
  printf "import / MNE:  %.3f  (target <= 0.05) %s\n", r, (r <= 0.05) ? "met" : "MISSED"
}'
