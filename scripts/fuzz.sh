#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer),
# writes their seed corpora from the project's own writers and builders, and runs each target
# for SECONDS (default 30) with memory and time bounds. Prints one line of figures per target;
# a crash, leak, timeout or over-allocation leaves its input in $BUILD/artifacts/ and makes the
# script exit 1.
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#   CORVANE_FUZZ_BUILD  build folder (default build-fuzz); the corpora grow in $BUILD/corpus/
#   CORVANE_FUZZ_CXX    clang++ to use (default clang++-19, installed by scripts/deps.sh)
#   CORVANE_FUZZ_JOBS   targets run at once (default 1); each target still runs SECONDS
#   CORVANE_FUZZ_TIMEOUT seconds one input may take (default 10); the limit is wall time, so a
#                       long run beside other heavy work wants more (60)
set -euo pipefail
cd "$(dirname "$0")/.."

secs="${1:-30}"
[ $# -gt 0 ] && shift
build="${CORVANE_FUZZ_BUILD:-build-fuzz}"
cxx="${CORVANE_FUZZ_CXX:-clang++-19}"
command -v "$cxx" >/dev/null || { echo "fuzz.sh: $cxx not found; run scripts/deps.sh" >&2; exit 1; }

# Stack traces with names and lines.
symbolizer="$(dirname "$(readlink -f "$(command -v "$cxx")")")/llvm-symbolizer"
[ -x "$symbolizer" ] || symbolizer="$(command -v llvm-symbolizer || true)"
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S fuzz -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >/dev/null

rm -rf "$build/seeds"
"$build/bin/fuzz_seeds" "$build/seeds"
mkdir -p "$build/artifacts" "$build/logs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$build"/bin/fuzz_*; do
    t="$(basename "$f")"
    [ "$t" = fuzz_seeds ] || targets+=("$t")
  done
fi

# Inputs are at most 64 KiB, so no single allocation may pass 64 MiB and no input may take more
# than 10 seconds: a reader that allocates or loops by a declared count shows up here.
timeout="${CORVANE_FUZZ_TIMEOUT:-10}"
run_target() {
  local t="$1" log="$build/logs/$1.log" figures
  mkdir -p "$build/corpus/$t"
  local start=$SECONDS
  if "$build/bin/$t" -max_total_time="$secs" -max_len=65536 -timeout="$timeout" -rss_limit_mb=2048 \
      -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
      "$build/corpus/$t" "$build/seeds/$t" >"$log" 2>&1; then
    figures="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 | sed -E 's/[[:space:]]+/ /g')"
    echo "fuzz $t: ok $((SECONDS - start))s ${figures}"
  else
    echo "fuzz $t: FAILED (log: $log)"
    grep -E 'ERROR|SUMMARY|Test unit written|==[0-9]+==' "$log" | head -20 || true
    return 1
  fi
}

jobs_at_once="${CORVANE_FUZZ_JOBS:-1}"
status=0
pids=()
for t in "${targets[@]}"; do
  if [ "$jobs_at_once" -le 1 ]; then
    run_target "$t" || status=1
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do sleep 1; done
  run_target "$t" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit "$status"
