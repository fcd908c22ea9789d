#!/usr/bin/env bash
# Draws the import details form as corvane-import.exe shows it under Wine into
# docs/form-windows.png (or the path given): one pass of the Windows desktop converter on an EDF
# file, with a throw-away Corvane root, in a Wine desktop of 1280x800 on a virtual X display,
# the channel rows typed in as given, then cancelled.
#
# Usage: [EDF=file.edf] [ROWS="C3-A1 C4-A2 P3-A1 P4-A2"] scripts/screenshot-windows.sh [output.png]
#   EDF    the recording shown (default: the generated sample, written by build/bin's maker)
#   ROWS   the texts of the channel rows, separated by spaces (default: the rows' defaults)
# The README's picture: EDF=<a 27-signal recording> ROWS="C3-A1 C4-A2 P3-A1 P4-A2".
# Needs build-mingw/bin/corvane-import.exe (scripts/windows.sh --build), Wine, Xvfb, xdotool
# and ImageMagick; WINEPREFIX defaults to build-mingw-deps/wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD

out="${1:-docs/form-windows.png}"
case "$out" in /*) ;; *) out="$root_dir/$out" ;; esac
exe="$root_dir/build-mingw/bin/corvane-import.exe"
[ -f "$exe" ] || { echo "no $exe: run scripts/windows.sh --build first" >&2; exit 1; }
export WINEPREFIX="${WINEPREFIX:-$root_dir/build-mingw-deps/wine}" WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml="

work=$(mktemp -d /tmp/corvane-screenshot.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

edf="${EDF:-}"
if [ -z "$edf" ]; then
  edf="$work/sample.edf"
  build/bin/corvane-sample-edf "$edf" >/dev/null
fi
edf="$(cd "$(dirname "$edf")" && pwd)/$(basename "$edf")"

for n in $(seq 47 99); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  break
done
[ -n "$xvfb_pid" ] || { echo "no free X display" >&2; exit 1; }
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
  sleep 0.1
done

windows_path() { echo "Z:${1//\//\\}"; }
events="$work/events.log"
wait_for() {  # waits for an event line starting with $1
  for _ in $(seq 1 600); do
    grep -q "^$1" "$events" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the program did not show \"$1\"" >&2
  return 1
}

mkdir -p "$work/Corvane"
CORVANE_ROOT="$(windows_path "$work/Corvane")" CORVANE_IMPORT_EVENTS="$(windows_path "$events")" \
  CORVANE_IMPORT_SETTINGS="$(windows_path "$work/settings.ini")" wine explorer /desktop=corvane,1280x800 "$exe" --pick "$(windows_path "$edf")" \
  >"$work/app.log" 2>&1 &
app_pid=$!
# Any warning box before the form (EDF+ annotations) is answered with Enter.
warnings() {
  if [ -f "$events" ]; then grep -c "^warning:" "$events" || true; else echo 0; fi
}
answered=0
for _ in $(seq 1 600); do
  grep -q "^form:" "$events" 2>/dev/null && break
  if [ "$(warnings)" -gt "$answered" ]; then
    sleep 1
    xdotool key Return
    answered="$(warnings)"
  fi
  sleep 0.1
done
wait_for form:
sleep 2
# The rows follow the six entries in Tab order.
if [ -n "${ROWS:-}" ]; then
  xdotool key --delay 100 Tab Tab Tab Tab Tab Tab
  for r in $ROWS; do
    xdotool key ctrl+a
    xdotool type --delay 20 "$r"
    xdotool key Tab
    sleep 0.5
  done
  # Back into the last row, its text typed.
  xdotool key --delay 100 shift+Tab
fi
sleep 2
mkdir -p "$(dirname "$out")"
# The form alone: the window that holds it, cut from the Wine desktop.
xwd -root -silent | convert xwd:- "$work/desktop.png"
convert "$work/desktop.png" -fuzz 2% -trim +repage "$out"
xdotool key Escape
sleep 2
xdotool key Escape
for _ in $(seq 1 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
echo "$out"
