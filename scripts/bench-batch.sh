#!/usr/bin/env bash
# Batch benchmark: 200 one-minute EDF files (256 Hz, one signal) imported by one
# `corvane import --each --jobs 2` against 200 single `corvane import` runs, one after another
# in a shell loop, in the same run and into fresh stores. Prints both wall times and the ratio
# (batch / loop).
#
#   scripts/bench-batch.sh [FILES]    FILES inputs (default 200)
#
# Builds a release build in build-bench/ (its own folder) and keeps its files there; set
# CORVANE_BENCH_BIN to a folder holding `corvane` and `corvane-sample-edf` to use those instead.
set -euo pipefail
cd "$(dirname "$0")/.."
files="${1:-200}"
build=build-bench
work="$build/bench-batch"

if [ -n "${CORVANE_BENCH_BIN:-}" ]; then
  bin="$CORVANE_BENCH_BIN"
else
  echo "== building (release, $build)"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
    -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target corvane corvane-sample-edf >/dev/null
  bin="$build/bin"
fi

rm -rf "$work" && mkdir -p "$work/in"
# One minute of the sample recording: its 512-byte header with 60 records declared, and the
# first 60 one-second records (512 bytes each).
"$bin/corvane-sample-edf" "$work/sample.edf" >/dev/null
head -c $((512 + 60 * 512)) "$work/sample.edf" >"$work/minute.edf"
printf '%-8s' 60 | dd of="$work/minute.edf" bs=1 seek=236 conv=notrunc status=none
for ((i = 0; i < files; i++)); do cp "$work/minute.edf" "$work/in/$(printf 's%03d.edf' "$i")"; done
cat "$work"/in/*.edf >/dev/null  # warm the cache

now_ms() { echo $(($(date +%s%N) / 1000000)); }

echo "== $files one-minute files: --each --jobs 2, then a shell loop of single imports"
start=$(now_ms)
"$bin/corvane" import --each --jobs 2 --root "$work/root-batch" "$work/in" 2>/dev/null
t_batch=$(($(now_ms) - start))

start=$(now_ms)
for f in "$work"/in/*.edf; do
  "$bin/corvane" import --root "$work/root-loop" "$f" >/dev/null 2>&1
done
t_loop=$(($(now_ms) - start))

n_batch=$(find "$work/root-batch" -name '*.raw' | wc -l)
n_loop=$(find "$work/root-loop" -name '*.raw' | wc -l)
echo "batch (--each --jobs 2): ${t_batch} ms, $n_batch recordings"
echo "shell loop:              ${t_loop} ms, $n_loop recordings"
awk -v b="$t_batch" -v l="$t_loop" 'BEGIN { printf "batch / loop: %.2f\n", b / l }'
