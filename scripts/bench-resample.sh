#!/usr/bin/env bash
# Resampling benchmark: an hour of one channel at common EDF rates to 256 Hz, the project's
# resampler against libsoxr in the same run. Target: ours / libsoxr <= 2.
#
#   scripts/bench-resample.sh [RUNS [RATE...]]    best of RUNS runs of each (default 5), at the
#                                                  usual rates or at the RATEs given
#
# Builds a release build in build-bench/ (its own folder).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${CORVANE_BENCH_BUILD:-build-bench}"
echo "== building (release, $build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target corvane-bench-resample >/dev/null
"$build/bin/corvane-bench-resample" "${1:-5}" "${@:2}"
