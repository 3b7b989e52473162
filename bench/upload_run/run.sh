#!/usr/bin/env bash
# Upload run benchmark: run wall time against preparation on all cores and against the requests
# alone, against the strictly sequential run, memory and the longest UI-thread stall, in a
# throw-away session (the login token goes to a private keyring). With --cli also snapvane-cli
# upload against snapvane-cli prepare of 40 photos of 24 MP.
#   bench/upload_run/run.sh [BUILD_DIR] [COUNT] [--cli] [--rounds N]
# (defaults: build, 100, 3 rounds up to 200 photos and 1 above; the run and the requests alone
# take turns going first)
# Photos are generated once into BUILD_DIR/bench-cache/upload_run (JPEG quality 85, 12-24 MP); a
# COUNT above 100 repeats those 100 as hard links.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
count=${2:-100}
shift 2 || shift $#

if [ "${SNAPVANE_IN_SESSION:-}" != "inner" ]; then
  exec "$repo/tests/session/run-in-session.sh" "$0" "$build" "$count" "$@"
fi

bench="$build/bin/bench_upload_run"
[ -x "$bench" ] || { echo "missing $bench: build the bench_upload_run target" >&2; exit 2; }
"$bench" "$count" "$build/bench-cache/upload_run" "$@"
