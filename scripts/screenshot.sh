#!/usr/bin/env bash
# Takes a screenshot of the import details form as corvane-import shows it: starts a virtual X
# server, opens the program on a generated sample EDF (skipping the file dialog) with a
# throw-away Corvane root, captures the screen once the form is up, trims it to the window and
# writes docs/form.png (or the path given).
#
# Usage: scripts/screenshot.sh [output.png]
# BUILD_DIR names the build folder to use (default: build, configured with the release preset).
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD

out="${1:-docs/form.png}"
case "$out" in /*) ;; *) out="$root_dir/$out" ;; esac
build="${BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root_dir/$build" ;; esac

scripts/deps.sh imagemagick
if [ "$build" = "$root_dir/build" ]; then
  cmake --preset release >/dev/null
else
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCORVANE_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target corvane-import corvane-sample-edf -j"$(nproc)" >/dev/null

work=$(mktemp -d /tmp/corvane-screenshot.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bin/corvane-sample-edf" "$work/sample.edf" >/dev/null

# Runs under the virtual server: the program in the background, the capture when the form is up.
cat >"$work/capture.sh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
bin=$1 sample=$2 shot=$3 log=$4
"$bin" DEBUG --pick "$sample" >"$log" 2>&1 &
app=$!
# With DEBUG the program prints the SMR folder and the destination just before the form opens.
for _ in $(seq 1 100); do
  grep -q '\.raw' "$log" 2>/dev/null && break
  kill -0 "$app" 2>/dev/null || { echo "corvane-import ended early:" >&2; cat "$log" >&2; exit 1; }
  sleep 0.1
done
sleep 2  # let the window map and paint
import -window root "$shot"
kill "$app"
wait "$app" 2>/dev/null || true
EOF
chmod +x "$work/capture.sh"

export CORVANE_ROOT="$work/Corvane"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1600x600x24 -br" \
  "$work/capture.sh" "$build/bin/corvane-import" "$work/sample.edf" "$work/screen.png" \
  "$work/app.log"

# The root window is black and the form sits on it: trim to the form.
mkdir -p "$(dirname "$out")"
convert "$work/screen.png" -trim +repage "$out"
echo "$out"
