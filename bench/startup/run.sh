#!/usr/bin/env bash
# Start-up benchmark: time from process start to the first painted frame, for snapvane's login
# screen and for a bare Qt Quick window started the same way, in one throw-away X session.
#   bench/startup/run.sh [BUILD_DIR] [RUNS]     (defaults: build, 15)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
runs=${2:-15}

if [ "${SNAPVANE_IN_SESSION:-}" != "inner" ]; then
  exec "$repo/tests/session/run-in-session.sh" "$0" "$build" "$runs"
fi

probe="$build/bench/startup/startup_probe"
bare="$build/bench/startup/bare_quick_window"
[ -x "$probe" ] || probe="$build/bin/startup_probe"
[ -x "$bare" ] || bare="$build/bin/bare_quick_window"
app="$build/bin/snapvane"
for f in "$probe" "$bare" "$app"; do
  [ -x "$f" ] || { echo "missing $f: build the snapvane, startup_probe and bare_quick_window targets" >&2; exit 2; }
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One warm-up each fills the page cache, then the two alternate so that drift hits both alike.
"$probe" "$app" >/dev/null
"$probe" "$bare" >/dev/null
app_times=() bare_times=()
for _ in $(seq 1 "$runs"); do
  app_times+=("$("$probe" "$app")")
  bare_times+=("$("$probe" "$bare")")
done
app_ms=$(printf '%s\n' "${app_times[@]}" | median)
bare_ms=$(printf '%s\n' "${bare_times[@]}" | median)
echo "snapvane runs (ms): ${app_times[*]}"
echo "bare Qt Quick runs (ms): ${bare_times[*]}"
ratio=$(awk -v a="$app_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", a / b }')
echo "startup: snapvane $app_ms ms, bare Qt Quick $bare_ms ms, ratio $ratio (goal <= 1.5)"
