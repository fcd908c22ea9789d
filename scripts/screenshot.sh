#!/usr/bin/env bash
# Draws the import details form as corvane-import shows it into docs/form.png (or the path
# given): one pass of the desktop converter on an EDF file, with a throw-away Corvane root, on
# Qt's offscreen platform (no display needed), the channel rows set as given, then cancelled.
#
# Usage: [EDF=file.edf] [ROWS="C3-A1 C4-A2 P3-A1 P4-A2"] scripts/screenshot.sh [output.png]
#   EDF    the recording shown (default: the generated sample, examples/sample.edf's maker)
#   ROWS   the texts of the channel rows, separated by spaces (default: the rows' defaults)
# The README's picture: EDF=<a 27-signal recording> ROWS="C3-A1 C4-A2 P3-A1 P4-A2".
# BUILD_DIR names the build folder to use (default: build, configured with the release preset).
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD

out="${1:-docs/form.png}"
case "$out" in /*) ;; *) out="$root_dir/$out" ;; esac
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root_dir/$build" ;; esac

scripts/deps.sh
if [ "$build" = "$root_dir/build" ]; then
  cmake --preset release >/dev/null
else
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target corvane-form-shot corvane-sample-edf -j"$(nproc)" >/dev/null

work=$(mktemp -d /tmp/corvane-screenshot.XXXXXX)
trap 'rm -rf "$work"' EXIT
edf="${EDF:-}"
if [ -z "$edf" ]; then
  edf="$work/sample.edf"
  "$build/bin/corvane-sample-edf" "$edf" >/dev/null
fi
rows=()
for r in ${ROWS:-}; do rows+=(--row "$r"); done

mkdir -p "$(dirname "$out")"
CORVANE_ROOT="$work/Corvane" QT_QPA_PLATFORM=offscreen \
  "$build/bin/corvane-form-shot" "$out" "${rows[@]}" "$edf" 2>"$work/log" ||
  { cat "$work/log" >&2; exit 1; }
