#!/usr/bin/env bash
# Link benchmark: snapvane-cli upload of 24 MP photos through a relay that shapes a loopback
# connection like a venue's link (shared uplink and downlink rates, a one-way delay on every byte,
# a round trip for every new connection, a bounded queue), against a reference uploader that posts
# the same photos, already prepared, one after another on one kept-alive connection through the
# same relay, in the same run. Prints both times, run / reference (goal <= 1.02), the connections
# each opened and the bytes each sent, with the load average at each pass.
#   bench/link/run.sh [BUILD_DIR] [--link RTT_MS:MBIT_UP:MBIT_DOWN:PHOTOS]... [--rounds N]
# (defaults: build, --link 60:20:20:40 --link 150:10:10:20, 1 round). Photos are generated once
# into BUILD_DIR/bench-cache/link. Build the bench_link and snapvane-cli targets first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
shift || true

if [ "${SNAPVANE_IN_SESSION:-}" != "inner" ]; then
  exec "$repo/tests/session/run-in-session.sh" "$0" "$build" "$@"
fi

bench="$build/bin/bench_link"
[ -x "$bench" ] || { echo "missing $bench: build the bench_link target" >&2; exit 2; }
"$bench" "$build/bench-cache/link" "$@"
