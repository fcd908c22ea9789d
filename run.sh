#!/usr/bin/env bash
# Builds corvane, converts the bundled sample EDF into a demo client store under the working tree
# and prints where the recording went. With --gui, opens the desktop converter instead.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
log=build-run.log
echo "Building (log in $log)..." >&2
if ! { cmake --preset release && cmake --build --preset release -j"$(nproc)"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run.sh: the build failed; the whole log is in $log" >&2
  exit 1
fi

if [ "${1:-}" = "--gui" ]; then
  export CORVANE_ROOT="${CORVANE_ROOT:-$PWD/demo-store}"
  exec build/bin/corvane-import "${@:2}"
fi

build/bin/corvane-sample-edf examples/sample.edf
build/bin/corvane import --root "$PWD/demo-store" examples/sample.edf
