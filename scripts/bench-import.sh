#!/usr/bin/env bash
# Import benchmark: `corvane import` of a 90-minute, 32-signal, 256 Hz EDF (about 88 MB, warm
# cache) against two peers in the same run:
#   - EDFlib reading the same first signal (edfread_digital_samples), a read alone;
#   - a minimal memory-mapped copy of the same bytes into a file, the floor.
# Prints the median wall time of each, the ratios, and peak memory against the first channel's
# bytes. Targets: import / EDFlib <= 1.0, import / copy <= 2.0, peak memory < 3x the channel.
#
#   scripts/bench-import.sh [RUNS]     RUNS timed runs of each program (default 15)
#
# Builds a release build in build-bench/ (its own folder) and keeps its files there.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-15}"
build=build-bench
work="$build/bench-import"

if ! dpkg -s libedf-dev time >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get install -y -q libedf-dev time >/dev/null
fi

echo "== building (release, $build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target corvane corvane-bench-make-edf corvane-bench-edflib \
  corvane-bench-mmap-copy >/dev/null
bin="$build/bin"

mkdir -p "$work"
edf="$work/big.edf"
if [ ! -s "$edf" ]; then
  echo "== generating $edf"
  "$bin/corvane-bench-make-edf" "$edf"
fi
rm -rf "$work/root" && mkdir -p "$work/root"

import_cmd=("$bin/corvane" import --root "$work/root" --out "$work/out.raw" --force "$edf")
edflib_cmd=("$bin/corvane-bench-edflib" "$edf")
copy_cmd=("$bin/corvane-bench-mmap-copy" "$edf" "$work/copy.bin")

# Warm the cache, and check each program works before timing it.
cat "$edf" >/dev/null
"${import_cmd[@]}" >/dev/null
"${edflib_cmd[@]}" >/dev/null
"${copy_cmd[@]}"

# shellcheck source=scripts/bench-common.sh
. scripts/bench-common.sh

# Peak resident memory in kilobytes.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

echo "== timing, $runs runs each, interleaved rounds"
t_import=$(median_ms "${import_cmd[@]}")
t_edflib=$(median_ms "${edflib_cmd[@]}")
t_copy=$(median_ms "${copy_cmd[@]}")
# A second round in the other order, so drift on a shared machine does not favour one side.
t_copy2=$(median_ms "${copy_cmd[@]}")
t_edflib2=$(median_ms "${edflib_cmd[@]}")
t_import2=$(median_ms "${import_cmd[@]}")
t_import=$(awk -v a="$t_import" -v b="$t_import2" 'BEGIN {printf "%.2f", (a<b)?a:b}')
t_edflib=$(awk -v a="$t_edflib" -v b="$t_edflib2" 'BEGIN {printf "%.2f", (a<b)?a:b}')
t_copy=$(awk -v a="$t_copy" -v b="$t_copy2" 'BEGIN {printf "%.2f", (a<b)?a:b}')

m_import=$(peak_kb "${import_cmd[@]}")
m_edflib=$(peak_kb "${edflib_cmd[@]}")
m_copy=$(peak_kb "${copy_cmd[@]}")
channel_bytes=$((5400 * 256 * 2))
channel_kb=$((channel_bytes / 1024))

size=$(stat -c %s "$edf")
echo "input: $edf ($size bytes, 32 signals, 5400 records); first channel $channel_bytes bytes"
printf '%-28s %10s %14s\n' "program" "median ms" "peak RSS kB"
printf '%-28s %10s %14s\n' "corvane import" "$t_import" "$m_import"
printf '%-28s %10s %14s\n' "EDFlib read (peer)" "$t_edflib" "$m_edflib"
printf '%-28s %10s %14s\n' "mmap copy (floor)" "$t_copy" "$m_copy"
awk -v i="$t_import" -v e="$t_edflib" -v c="$t_copy" -v m="$m_import" -v ch="$channel_kb" 'BEGIN {
  r1 = i / e; r2 = i / c; r3 = m / ch
  printf "import / EDFlib read:   %.2f  (target <= 1.00) %s\n", r1, (r1 <= 1.0) ? "met" : "MISSED"
  printf "import / mmap copy:     %.2f  (target <= 2.00) %s\n", r2, (r2 <= 2.0) ? "met" : "MISSED"
  printf "import peak / channel:  %.2f  (target <  3.00) %s\n", r3, (r3 < 3.0) ? "met" : "MISSED"
}'
