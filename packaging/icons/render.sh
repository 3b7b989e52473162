#!/usr/bin/env bash
# Renders the hicolor icon sizes from the scalable icon (rsvg-convert, from librsvg2-bin).
#   packaging/icons/render.sh   -> packaging/icons/<N>x<N>/snapvane.png
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256 512; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" snapvane.svg -o "${size}x${size}/snapvane.png"
done
