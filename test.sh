#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite: the release build, then the
# AddressSanitizer/UndefinedBehaviorSanitizer build. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

# ./test.sh --windows: the Windows cross-build, tested under Wine (scripts/windows.sh).
if [ "${1:-}" = "--windows" ]; then
  shift
  exec scripts/windows.sh "$@"
fi

scripts/deps.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

echo "== release build"
cmake --preset release
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

echo "== sanitizer build"
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

# Fuzz every parser for about 30 seconds each (set CORVANE_NO_FUZZ=1 to skip).
if [ -z "${CORVANE_NO_FUZZ:-}" ]; then echo "== fuzzing"; scripts/fuzz.sh 30; fi
