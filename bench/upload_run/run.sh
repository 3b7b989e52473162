#!/usr/bin/env bash
# Upload run benchmark: run wall time against pure preparation time, and the longest UI-thread
# stall, in a throw-away session (the login token goes to a private keyring).
#   bench/upload_run/run.sh [BUILD_DIR] [COUNT]     (defaults: build, 100)
# Photos are generated once into BUILD_DIR/bench-cache/upload_run (JPEG quality 85, 12-24 MP).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
count=${2:-100}

if [ "${SNAPVANE_IN_SESSION:-}" != "inner" ]; then
  exec "$repo/tests/session/run-in-session.sh" "$0" "$build" "$count"
fi

bench="$build/bin/bench_upload_run"
[ -x "$bench" ] || { echo "missing $bench: build the bench_upload_run target" >&2; exit 2; }
"$bench" "$count" "$build/bench-cache/upload_run"
