#!/usr/bin/env bash
# Thumbnail grid benchmark: the upload page with the app's thumbnail provider against the previous
# single-thread provider, each in a fresh process on the same X server of one throw-away session.
#   bench/thumbnails/run.sh [BUILD_DIR] [COUNT...]     (defaults: build, 1000 3000)
# 20 camera photos with EXIF previews are generated once into
# BUILD_DIR/bench-cache/thumbnails-exif/source by the upload-run benchmark's generator; each COUNT
# is a folder of hard links to them. The placeholder figures (_placeholder) count a tile once it
# shows the camera's preview or its real thumbnail; the others only once the real one is there.
# "no previews" is the app's provider with the previews switched off, run alongside. All passes
# render as the app chooses (Qt Quick's software renderer where OpenGL is a CPU rasteriser, as
# under Xvfb) except "OpenGL", the app's provider with Qt Quick's OpenGL renderer named.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 3000)

if [ "${SNAPVANE_IN_SESSION:-}" != "inner" ]; then
  exec "$repo/tests/session/run-in-session.sh" "$0" "$build" "${counts[@]}"
fi

bench="$build/bin/bench_thumbnails"
[ -x "$bench" ] || { echo "missing $bench: build the bench_thumbnails target" >&2; exit 2; }
cache="$build/bench-cache/thumbnails-exif"
unique=20
"$bench" generate "$cache/source" "$unique"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

figures=(first_row all_visible end_last_row end_all_visible
         first_row_placeholder all_visible_placeholder end_last_row_placeholder end_all_visible_placeholder
         page_mean page_max stall_load_ms stall_scroll_ms peak_rss_mb decode_floor)
goals=("<= 0.5 s" "<= 1.5 s" "<= 1 s" ""
       "(preview, not real)" "(preview, not real)" "(preview, not real)" "(preview, not real)"
       "" "" "<= 50 ms" "<= 50 ms" "<= 300 MB" "(all_visible's lower bound)")

for count in "${counts[@]}"; do
  set="$cache/set$count"
  if [ "$(find "$set" -name '*.jpg' 2>/dev/null | wc -l)" != "$count" ]; then
    rm -rf "$set"
    mkdir -p "$set"
    for i in $(seq 1 "$count"); do
      ln "$cache/source/$(printf 'IMG_%04d.jpg' $(( (i - 1) % unique + 1 )))" "$set/$(printf 'IMG_%04d.jpg' "$i")"
    done
  fi
  # Both passes read from the page cache.
  cat "$cache/source"/*.jpg > /dev/null
  for pass in reference new new-without-previews new-opengl; do
    provider=${pass%-opengl}
    backend=()
    [ "$pass" = "$provider" ] || backend=(env QSG_RHI_BACKEND=opengl)
    "${backend[@]}" /usr/bin/time -v -o "$work/$pass.time" "$bench" run "$provider" "$set" \
      > "$work/$pass.out"
    awk -F': ' '/Maximum resident set size/ { printf "peak_rss_mb=%.1f\n", $2 / 1024 }' \
      "$work/$pass.time" >> "$work/$pass.out"
  done
  value() { sed -n "s/^$1=//p" "$work/$2.out"; }
  renderer=OpenGL
  [ "$(value software_renderer new)" != 1.000 ] || renderer="Qt Quick's software renderer"
  echo "== $count photos ($(value visible_tiles new) tiles on the first screen, $(value pages new) pages), 1280 x 720, $renderer"
  printf '%-28s %12s %12s %10s %14s %10s   %s\n' figure reference new new/ref "no previews" OpenGL goal
  for i in "${!figures[@]}"; do
    f=${figures[$i]}
    ref=$(value "$f" reference)
    new=$(value "$f" new)
    plain=$(value "$f" new-without-previews)
    gl=$(value "$f" new-opengl)
    ratio=$(awk -v a="$new" -v b="$ref" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    printf '%-28s %12s %12s %10s %14s %10s   %s\n' "$f" "$ref" "$new" "$ratio" "$plain" "$gl" "${goals[$i]}"
  done
done
