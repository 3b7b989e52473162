#!/usr/bin/env bash
# Draws the login screen's two pictures (our own artwork) with ImageMagick.
#   assets/tools/make_images.sh   -> assets/images/login_splash.jpg, assets/images/logo.png
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p images

# Splash: a dusk gradient with soft "bokeh" lights, as at an evening event.
args=()
RANDOM=7
for i in $(seq 1 46); do
  x=$((RANDOM % 1200)); y=$((RANDOM % 1400)); r=$((18 + RANDOM % 70))
  colours=("#F4A261" "#E9C46A" "#FFFFFF" "#A8DADC" "#E76F51")
  c=${colours[$((RANDOM % 5))]}
  a=$(printf '0.%02d' $((12 + RANDOM % 30)))
  args+=(-fill "rgba($(printf '%d,%d,%d' 0x${c:1:2} 0x${c:3:2} 0x${c:5:2}),$a)" -draw "circle $x,$y $((x + r)),$y")
done
convert -size 1200x1400 gradient:'#1D3557'-'#E76F51' -rotate 0 \
  "${args[@]}" -blur 0x6 \
  -fill 'rgba(29,53,87,0.25)' -draw "rectangle 0,1150 1200,1400" \
  -quality 88 images/login_splash.jpg

# Logo: an aperture-like vane mark beside the word "Snapvane".
convert -size 520x140 xc:none \
  -fill '#1D3557' -draw "roundrectangle 10,10 130,130 28,28" \
  -fill '#F4A261' -draw "polygon 70,30 110,70 70,70" \
  -fill '#E9C46A' -draw "polygon 110,70 70,110 70,70" \
  -fill '#E76F51' -draw "polygon 70,110 30,70 70,70" \
  -fill '#A8DADC' -draw "polygon 30,70 70,30 70,70" \
  -fill '#1D3557' -font DejaVu-Sans-Bold -pointsize 64 -annotate +150+95 'Snapvane' \
  images/logo.png
