#!/usr/bin/env bash
# Long-recording benchmark: what an import costs as recordings grow, against the 90-minute import
# and against two peers, in the same run (warm cache):
#   - a generated 24-hour, 21-signal, 500 Hz EDF (about 1.8 GB), `--split` with C3-A1, C4-A2,
#     P3-A1 and P4-A2, beside the same import of a file of its first 90 minutes. Targets: peak
#     memory <= 64 MB and <= 1.2x the 90-minute import's; time <= 1.2x 16 x the 90-minute one's;
#   - a file declaring 9,000,000 one-second records (sparse: a header, then zeros that take no
#     disk), `--duration 60` and `--start 8999940` (its last minute): targets < 1 s, < 64 MB;
#   - `export` of the 90-minute 4-channel recording: peak memory <= 32 MB;
#   - `import --channel C3` of a 90-minute, 21-signal, 256 Hz EDF against the floor (map the file,
#     gather the signal, write two channels, flush the file and its folder): target <= 1.1;
#   - `import --channel C3` of 90-minute, 21-signal files at 200, 250, 500, 512 and 1000 Hz
#     against a program that only gathers the same signal and resamples it to 256 Hz in one
#     libsoxr call: target <= 1.0.
#
#   scripts/bench-long.sh [RUNS [LONG_RUNS]]   RUNS timed runs of each short program in each of
#                                              two interleaved rounds (default 5); LONG_RUNS of
#                                              the 24-hour and 90-minute imports (default 3)
#
# Builds a release build in build-bench/ (its own folder) and keeps its files there (about 2.5 GB
# of disk; the sparse file takes almost none). The sparse file's imports run once each; an
# import that holds every record it reads takes some 9 GB of memory for them.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
long_runs="${2:-3}"
build=build-bench
work="$build/bench-long"

scripts/deps.sh libsoxr-dev time

echo "== building (release, $build)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_GUI=OFF \
  -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target corvane corvane-bench-make-long-edf corvane-bench-long-floor \
  corvane-bench-long-soxr >/dev/null
bin="$build/bin"
rates=(200 250 500 512 1000)

# generate NAME SIGNALS RATE SECONDS [--sparse]: $work/NAME.edf, once.
generate() {
  local edf="$work/$1.edf"
  if [ ! -s "$edf" ]; then
    echo "== generating $edf"
    "$bin/corvane-bench-make-long-edf" "$edf" "${@:2}"
  fi
}
mkdir -p "$work/out"
generate day 21 500 86400
generate day-90 21 500 5400
generate sparse 1 256 9000000 --sparse
for rate in 256 "${rates[@]}"; do generate "rate-$rate" 21 "$rate" 5400; done

# shellcheck source=scripts/bench-common.sh
. scripts/bench-common.sh

# One run of a command in a fresh store: "milliseconds peak-kB".
once() {
  rm -rf "$work/root" && mkdir -p "$work/root"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/peak.txt" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "failed: $*" >&2
    cat "$work/stderr.txt" >&2
    return 1
  }
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $(cat "$work/peak.txt")"
}

# Median of column COLUMN of FILE.
median_of() {
  sort -n -k "$2,$2" "$1" | awk -v c="$2" '{a[NR] = $c} END {
    printf "%d", (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
  }'
}

# Median milliseconds and median peak kB of `long_runs` runs: "ms kB".
median_once() {
  local i
  for ((i = 0; i < long_runs; i++)); do once "$@" || return 1; done >"$work/runs.txt"
  echo "$(median_of "$work/runs.txt" 1) $(median_of "$work/runs.txt" 2)"
}

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

# Runs a command without its messages (median_ms keeps standard error).
quiet() { "$@" 2>/dev/null; }

# The smaller of two medians measured in rounds of opposite order.
best_of() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (a<b)?a:b}'; }

sites=(--channel C3-A1 --channel C4-A2 --channel P3-A1 --channel P4-A2)
import=("$bin/corvane" import --root "$work/root")

echo "== warming the cache (load: $(cut -d' ' -f1-3 /proc/loadavg))"
cat "$work"/day*.edf "$work"/rate-*.edf >/dev/null

echo "== 24 hours --split against 90 minutes, $long_runs runs each"
measured=$(median_once "${import[@]}" --split "${sites[@]}" "$work/day.edf")
read -r t_day m_day <<<"$measured"
measured=$(median_once "${import[@]}" --out "$work/out/day-90.raw" --force "${sites[@]}" \
  "$work/day-90.edf")
read -r t_90 m_90 <<<"$measured"

echo "== sparse file of 9,000,000 records, one run each"
measured=$(once "${import[@]}" --out "$work/out/sparse.raw" --force --duration 60 \
  "$work/sparse.edf")
read -r t_dur m_dur <<<"$measured"
measured=$(once "${import[@]}" --out "$work/out/sparse.raw" --force --start 8999940 \
  "$work/sparse.edf")
read -r t_end m_end <<<"$measured"

echo "== export of the 90-minute 4-channel recording (the last 90-minute import's)"
measured=$(once "$bin/corvane" export "$work/out/day-90.raw" --out "$work/out/export.edf" \
  --force)
read -r t_exp m_exp <<<"$measured"

echo "== 256 Hz import against the floor, $runs runs each, interleaved rounds"
rm -rf "$work/root" && mkdir -p "$work/root"
c3=("${import[@]}" --out "$work/out/c3.raw" --force --channel C3)
floor=("$bin/corvane-bench-long-floor" "$work/rate-256.edf" C3-REF "$work/out/floor.raw")
"${c3[@]}" "$work/rate-256.edf" >/dev/null 2>&1
"${floor[@]}"
a=$(median_ms quiet "${c3[@]}" "$work/rate-256.edf")
b=$(median_ms quiet "${floor[@]}")
b2=$(median_ms quiet "${floor[@]}")
a2=$(median_ms quiet "${c3[@]}" "$work/rate-256.edf")
t_c3=$(best_of "$a" "$a2")
t_floor=$(best_of "$b" "$b2")

echo "== resampled imports against libsoxr, $runs runs each, interleaved rounds"
declare -A t_imp t_sox
for rate in "${rates[@]}"; do
  edf="$work/rate-$rate.edf"
  sox=("$bin/corvane-bench-long-soxr" "$edf" C3-REF)
  "${c3[@]}" "$edf" >/dev/null 2>&1
  "${sox[@]}" >/dev/null
  a=$(median_ms quiet "${c3[@]}" "$edf")
  b=$(median_ms quiet "${sox[@]}")
  b2=$(median_ms quiet "${sox[@]}")
  a2=$(median_ms quiet "${c3[@]}" "$edf")
  t_imp[$rate]=$(best_of "$a" "$a2")
  t_sox[$rate]=$(best_of "$b" "$b2")
done

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "input: $work/day.edf ($(stat -c %s "$work/day.edf") bytes, 21 signals at 500 Hz, 86400 records)"
printf '%-44s %10s %14s\n' "case" "ms" "peak RSS kB"
printf '%-44s %10s %14s\n' "24 h --split, 4 sites (median)" "$t_day" "$m_day"
printf '%-44s %10s %14s\n' "90 min, 4 sites (median)" "$t_90" "$m_90"
printf '%-44s %10s %14s\n' "9,000,000 records, --duration 60" "$t_dur" "$m_dur"
printf '%-44s %10s %14s\n' "9,000,000 records, --start 8999940" "$t_end" "$m_end"
printf '%-44s %10s %14s\n' "export, 90 min, 4 channels" "$t_exp" "$m_exp"
awk -v td="$t_day" -v md="$m_day" -v t9="$t_90" -v m9="$m_90" -v tu="$t_dur" -v mu="$m_dur" \
  -v te="$t_end" -v me="$m_end" -v mx="$m_exp" 'BEGIN {
  ok = "met"; no = "MISSED"
  r = md / 65536;      printf "24 h peak / 64 MB:          %6.2f  (target <= 1.0) %s\n", r, (r <= 1) ? ok : no
  r = md / m9;         printf "24 h peak / 90 min peak:    %6.2f  (target <= 1.2) %s\n", r, (r <= 1.2) ? ok : no
  r = td / (16 * t9);  printf "24 h time / (16 x 90 min):  %6.2f  (target <= 1.2) %s\n", r, (r <= 1.2) ? ok : no
  printf "--duration 60:  %s ms, %s kB  (target < 1000 ms, < 65536 kB) %s\n", tu, mu, (tu < 1000 && mu < 65536) ? ok : no
  printf "--start end:    %s ms, %s kB  (target < 1000 ms, < 65536 kB) %s\n", te, me, (te < 1000 && me < 65536) ? ok : no
  printf "export peak:    %s kB  (target <= 32768 kB) %s\n", mx, (mx <= 32768) ? ok : no
}'
echo
printf '%-28s %10s %10s %8s\n' "256 Hz, --channel C3" "import ms" "floor ms" "ratio"
awk -v i="$t_c3" -v f="$t_floor" 'BEGIN {
  r = i / f; printf "%-28s %10.2f %10.2f %8.2f  (target <= 1.1) %s\n", "", i, f, r, (r <= 1.1) ? "met" : "MISSED"
}'
printf '%-28s %10s %10s %8s\n' "rate, --channel C3" "import ms" "soxr ms" "ratio"
for rate in "${rates[@]}"; do
  awk -v n="$rate Hz" -v i="${t_imp[$rate]}" -v s="${t_sox[$rate]}" 'BEGIN {
    r = i / s; printf "%-28s %10.2f %10.2f %8.2f  (target <= 1.0) %s\n", n, i, s, r, (r <= 1.0) ? "met" : "MISSED"
  }'
done
