#!/usr/bin/env bash
# Venue soak: snapvane-cli upload of camera photos to a fresh event of a local dev service through
# a relay shaped like venue Wi-Fi (60 ms, 20 Mbit/s up) that goes down for 30 s, stalls for 40 s,
# sees the upload killed with kill -9 and started again 3 s later with --skip-uploaded, then goes
# down for 60 s. Uploads that end by themselves before every photo is stored are started again
# the same way. Prints the schedule as it happens, the photos stored once, twice and missing, the
# runs that ended by themselves, the restarts after the kill, wall time, the link's floor and
# wall / floor.
#   bench/venue_soak/run.sh [BUILD_DIR] [--photos N] [--scale S]
# (defaults: build, 120 photos, scale 1; --photos 20 --scale 0.25 is a quick try). Photos are
# generated once into BUILD_DIR/bench-cache/venue_soak. Build the bench_venue_soak, snapvane-cli
# and snapvane-devservice targets first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build="$repo/build"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
  build=$(cd "$1" && pwd)
  shift
fi

if [ "${SNAPVANE_IN_SESSION:-}" != "inner" ]; then
  exec "$repo/tests/session/run-in-session.sh" "$0" "$build" "$@"
fi

bench="$build/bin/bench_venue_soak"
[ -x "$bench" ] || { echo "missing $bench: build the bench_venue_soak target" >&2; exit 2; }
exec "$bench" "$@"
