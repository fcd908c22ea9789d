#!/usr/bin/env bash
# Drives the real corvane-import.exe under Wine in a virtual X display, as a user would: types a
# file's path into the open-file dialog, confirms the form with Enter, reads the box that
# follows, and compares the recording with the one the Linux command line writes of the same
# file.
#
#   tests/windows/desktop.sh IMPORT_EXE LINUX_CORVANE LINUX_SAMPLE_EDF [EDF_SAMPLES_DIR]
#
# Uses the Wine prefix in WINEPREFIX and the X display in DISPLAY; without a DISPLAY it starts
# Xvfb on a free display and stops it again. The program records what it shows
# (CORVANE_IMPORT_EVENTS): each step waits for the line it expects, with a timeout, and finds
# the window it sends keys to by its title. The program keeps the last folder in a settings file
# of the run's own (CORVANE_IMPORT_SETTINGS), never in the Wine prefix. Prints one line per case
# and "N passed, N failed"; exits non-zero when a case fails.
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "usage: tests/windows/desktop.sh IMPORT_EXE LINUX_CORVANE LINUX_SAMPLE_EDF [EDF_SAMPLES_DIR]" >&2
  exit 2
fi
exe="$1"
linux_corvane="$2"
linux_sample="$3"
samples="${4:-}"
# Absolute paths: the program sees them as Z:\...
[ -n "$samples" ] && [ -d "$samples" ] && samples="$(cd "$samples" && pwd)"
timeout_s="${CORVANE_DESKTOP_TIMEOUT:-90}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

work="$(mktemp -d /tmp/corvane-desktop.XXXXXX)"
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n
  for n in $(seq 47 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 1 50); do
      xdotool getmouselocation >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    echo "Xvfb did not start on :$n (see $work/xvfb.log)" >&2
    return 1
  done
  echo "no free X display number between 47 and 99" >&2
  return 1
}

# The Windows name of a Linux path (Wine's Z: drive).
windows_path() {
  local p="$1"
  echo "Z:${p//\//\\}"
}

events="$work/events.log"
settings="$work/settings/corvane-import.ini"
seen=0  # lines of the event log already read

event=""  # the line next_event read

# Waits for the next line of the event log and sets `event` to it; fails after the timeout.
next_event() {
  local waited=0
  while :; do
    event="$(sed -n "$((seen + 1))p" "$events" 2>/dev/null)"
    if [ -n "$event" ]; then
      seen=$((seen + 1))
      return 0
    fi
    if [ "$waited" -ge $((timeout_s * 10)) ]; then
      event="(timed out waiting for the program)"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

lines() { if [ -f "$events" ]; then wc -l <"$events"; else echo 0; fi; }

# Gives the focus to the newest window whose title matches $1, once it is on screen, and runs
# the command after it (keys to send), until the program shows something more or ends: a key
# that reaches a window before Wine has given it the focus is lost, so it is sent again, up to
# five times.
act() {
  local title="$1"
  shift
  local before w
  before="$(lines)"
  for _ in 1 2 3 4 5; do
    w="$(timeout "$timeout_s" xdotool search --sync --onlyvisible --name "$title" 2>/dev/null |
      tail -n 1)"
    [ -n "$w" ] || { event="(no window titled \"$title\")"; return 1; }
    sleep 0.5
    timeout 5 xdotool windowfocus --sync "$w" >/dev/null 2>&1 || true
    sleep 0.3
    "$@"
    for _ in $(seq 1 80); do
      [ "$(lines)" -gt "$before" ] && return 0
      kill -0 "$app_pid" 2>/dev/null || return 0
      sleep 0.1
    done
  done
  event="(the program did not answer keys in \"$title\")"
  return 1
}

# Starts the program with the store under $1 and any further arguments.
start_app() {
  local root="$1"
  shift
  : >"$events"
  seen=0
  CORVANE_ROOT="$(windows_path "$root")" CORVANE_IMPORT_EVENTS="$(windows_path "$events")" \
    CORVANE_IMPORT_SETTINGS="$(windows_path "$settings")" wine "$exe" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
}

# Waits for the program to end and sets `status` to its exit status ("still running" after
# the timeout, when it is stopped).
status=""
wait_app() {
  for _ in $(seq 1 $((timeout_s * 10))); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid"
      status=$?
      app_pid=""
      return 0
    fi
    sleep 0.1
  done
  kill "$app_pid" 2>/dev/null
  app_pid=""
  status="still running"
}

# Replaces the text of the focused entry with $1 and presses Enter.
type_path() {
  xdotool key ctrl+a
  xdotool type --delay 15 "$1"
  xdotool key Return
}

# Types `path` into the open-file dialog and opens it.
pick_in_dialog() {
  next_event || return 1
  [[ "$event" == open:* ]] || return 1
  act "Get a single EDF file" type_path "$(windows_path "$1")"
}

# Cancels the open-file dialog and expects the program to end with status 0.
cancel_dialog_and_end() {
  next_event || return 1
  [[ "$event" == open:* ]] || return 1
  act "Get a single EDF file" xdotool key Escape || return 1
  wait_app
  [ "$status" = 0 ] || { event="(the program ended with status $status)"; return 1; }
}

# Confirms the form with Enter (or `form_key`), and sets `event` to what ends the pass: the box
# ("information: ..." or "failure: ...", closed with Enter), or "form cancelled: ". A warning
# box, which the program never shows, is counted in `warning_boxes` and closed.
warning_boxes=0
run_pass() {
  local form_key="${1:-Return}"
  warning_boxes=0
  while next_event; do
    case "$event" in
      warning:*)
        warning_boxes=$((warning_boxes + 1))
        act "^Corvane import$" xdotool key Return || return 1
        ;;
      form:*) act "^Corvane import$" xdotool key "$form_key" || return 1 ;;
      information:* | failure:*)
        local box="$event"
        act "^Corvane import$" xdotool key Return
        event="$box"
        return
        ;;
      "form cancelled:"*) return ;;
      *) ;;
    esac
  done
  return 1
}

passed=0
failed=0
report() {  # name, then 0 for a pass or a reason
  if [ "$2" = 0 ]; then
    echo "passed: $1"
    passed=$((passed + 1))
  else
    echo "FAILED: $1: $2" >&2
    echo "  events:" >&2
    sed 's/^/    /' "$events" >&2
    failed=$((failed + 1))
  fi
}

# The one recording written under a store root.
raw_under() {
  find "$1" -name '*.raw' -type f | head -n 1
}

# Picks `edf` in the dialog, confirms the form, and compares the recording with the Linux
# command line's `corvane import` of the same file. No warning box comes before the success
# box; with `warned`, the success box lists it under "Warnings:".
case_same_bytes() {
  local name="$1" edf="$2" warned="${3:-}"
  local root="$work/$name/windows" lroot="$work/$name/linux"
  mkdir -p "$root" "$lroot"
  "$linux_corvane" import "$edf" --root "$lroot" >"$work/$name.linux.log" 2>&1 ||
    { report "$name" "the Linux command line failed on $edf"; return; }
  start_app "$root"
  pick_in_dialog "$edf" || { report "$name" "the file could not be picked"; return; }
  run_pass
  local box="$event"
  [[ "$box" == "information: The recording was written:"* ]] ||
    { report "$name" "expected the success box, got: $box"; return; }
  [ "$warning_boxes" -eq 0 ] || { report "$name" "$warning_boxes warning boxes were shown"; return; }
  if [ -n "$warned" ]; then
    [[ "$box" == *'\n\nWarnings:\n'*"$warned"* ]] ||
      { report "$name" "the success box does not list the warning \"$warned\": $box"; return; }
  else
    [[ "$box" != *"Warnings:"* ]] || { report "$name" "the success box lists warnings: $box"; return; }
  fi
  cancel_dialog_and_end || { report "$name" "the second dialog did not end the program: $event"; return; }
  local raw lraw
  raw="$(raw_under "$root")"
  lraw="$(raw_under "$lroot")"
  [ -n "$raw" ] || { report "$name" "no recording under $root"; return; }
  [ "$(basename "$raw")" = "$(basename "$lraw")" ] ||
    { report "$name" "written as $(basename "$raw"), the command line's as $(basename "$lraw")"; return; }
  [[ "$box" == *"$(basename "$raw") (length "* ]] ||
    { report "$name" "the success box does not name $(basename "$raw") and its length"; return; }
  cmp -s "$raw" "$lraw" || { report "$name" "the recordings differ"; return; }
  report "$name" 0
}

# Cancel in the first dialog ends the program at once, writing nothing.
case_cancel_dialog() {
  local root="$work/cancel-dialog"
  mkdir -p "$root"
  start_app "$root"
  cancel_dialog_and_end || { report cancel-dialog "Cancel did not end the program: $event"; return; }
  [ -z "$(find "$root" -type f)" ] || { report cancel-dialog "files were written"; return; }
  [ "$(wc -l <"$events")" -eq 1 ] || { report cancel-dialog "more was shown than the dialog"; return; }
  report cancel-dialog 0
}

# Escape on the form cancels the pass: nothing is written, and the dialog comes back.
case_cancel_form() {
  local root="$work/cancel-form"
  mkdir -p "$root"
  start_app "$root"
  pick_in_dialog "$1" || { report cancel-form "the file could not be picked"; return; }
  run_pass Escape
  [[ "$event" == "form cancelled:"* ]] ||
    { report cancel-form "expected the form cancelled, got: $event"; return; }
  cancel_dialog_and_end || { report cancel-form "the dialog did not come back: $event"; return; }
  [ -z "$(raw_under "$root")" ] || { report cancel-form "a recording was written"; return; }
  report cancel-form 0
}

# A file that is not EDF: the failure box, and nothing written.
case_not_edf() {
  local root="$work/not-edf" file="$work/notes.edf"
  mkdir -p "$root"
  printf 'These are notes, not a recording.\n' >"$file"
  start_app "$root"
  pick_in_dialog "$file" || { report not-edf "the file could not be picked"; return; }
  run_pass
  local box="$event"
  [[ "$box" == "failure: None of the picked files is an EDF file"* ]] ||
    { report not-edf "expected the not-EDF box, got: $box"; return; }
  cancel_dialog_and_end || { report not-edf "the dialog did not come back: $event"; return; }
  [ -z "$(raw_under "$root")" ] || { report not-edf "a recording was written"; return; }
  report not-edf 0
}

# A file in a folder whose name is outside ASCII, handed over with --pick: the path reaches
# the program and the store intact.
case_non_ascii_folder() {
  local name=non-ascii dir="$work/Zoë Müller é"
  mkdir -p "$dir"
  cp "$1" "$dir/sample.edf"
  local root="$work/$name/windows" lroot="$work/$name/linux"
  mkdir -p "$root" "$lroot"
  "$linux_corvane" import "$dir/sample.edf" --root "$lroot" >/dev/null 2>&1 ||
    { report "$name" "the Linux command line failed"; return; }
  start_app "$root" --pick "$(windows_path "$dir/sample.edf")"
  run_pass
  local box="$event"
  [[ "$box" == "information: The recording was written:"* ]] ||
    { report "$name" "expected the success box, got: $box"; return; }
  cancel_dialog_and_end || { report "$name" "the dialog did not end the program: $event"; return; }
  local raw lraw
  raw="$(raw_under "$root")"
  lraw="$(raw_under "$lroot")"
  if [ -z "$raw" ] || ! cmp -s "$raw" "$lraw"; then
    report "$name" "the recordings differ"
    return
  fi
  report "$name" 0
}

start_display || exit 1
mkdir -p "$work/in"
sample="$work/in/sample.edf"
"$linux_sample" "$sample" >/dev/null || { echo "cannot write the sample EDF" >&2; exit 1; }

# The next run's dialog opens in the folder of the last pick: a bare file name picks from it.
case_last_folder() {
  local root="$work/last-folder"
  mkdir -p "$root"
  grep -qxF "last_folder=Z:$1" "$settings" 2>/dev/null ||
    { report last-folder "the settings do not keep $1: $(cat "$settings" 2>/dev/null)"; return; }
  start_app "$root"
  if ! next_event || [[ "$event" != open:* ]]; then
    report last-folder "no dialog: $event"
    return
  fi
  act "Get a single EDF file" type_path "$(basename "$2")" ||
    { report last-folder "the file could not be picked by its name"; return; }
  run_pass
  [[ "$event" == "information: The recording was written:"* ]] ||
    { report last-folder "expected the success box, got: $event"; return; }
  cancel_dialog_and_end || { report last-folder "the dialog did not end the program: $event"; return; }
  [ -n "$(raw_under "$root")" ] || { report last-folder "no recording under $root"; return; }
  report last-folder 0
}

case_cancel_dialog
case_same_bytes sample "$sample"
case_last_folder "$work/in" "$sample"
if [ -n "$samples" ] && [ -f "$samples/test_generator.edf" ]; then
  # EDF+ annotations: no warning box; the warning in the success box.
  case_same_bytes annotated "$samples/test_generator.edf" "EDF+ annotations are not carried over"
fi
case_cancel_form "$sample"
case_not_edf
case_non_ascii_folder "$sample"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
