#!/usr/bin/env bash
# snapvane-cli.exe prepare under wine makes the very bytes the Linux build's snapvane-cli prepare
# makes, for every imaging fixture; several fixture names carry Turkish letters.
#   prepare_test.sh TEMPLATE_PREFIX PACKAGE_FOLDER LINUX_BIN_DIR FIXTURE_WRITER
set -euo pipefail
cd "$(dirname "$0")/../.."
template=$1 package=$2 linux_bin=$3 writer=$4
work=$(mktemp -d "$(dirname "$template")/prepare.XXXXXX")
. tests/windows/wine-common.sh
trap wine_cleanup EXIT
fresh_prefix

mkdir -p "$work/linux" "$work/windows"
mapfile -t names < <("$writer" "$work/fixtures")
[ "${#names[@]}" -gt 0 ] || fail "no fixtures written"
for name in "${names[@]}"; do
  "$linux_bin/snapvane-cli" prepare "$work/fixtures/$name" "$work/linux/$name.jpg" ||
    fail "Linux prepare $name"
  (cd "$package" && wine ./snapvane-cli.exe prepare "$(windows_path "$work/fixtures/$name")" \
    "$(windows_path "$work/windows/$name.jpg")") >"$work/wine.out" 2>&1 ||
    fail "Windows prepare $name: $(cat "$work/wine.out")"
  cmp "$work/linux/$name.jpg" "$work/windows/$name.jpg" || fail "$name: the outputs differ"
  echo "same bytes: $name ($(stat -c %s "$work/linux/$name.jpg") bytes)"
done
# A photo deeper than Windows' old 260-character limit, in folders with Turkish letters.
deep=$work/fixtures
while [ "${#deep}" -lt 300 ]; do deep=$deep/ışık-klasörü-ğ; done
mkdir -p "$deep"
cp "$work/fixtures/${names[0]}" "$deep/uzun-yol.jpg"
(cd "$package" && wine ./snapvane-cli.exe prepare "$(windows_path "$deep/uzun-yol.jpg")" \
  "$(windows_path "$deep/uzun-yol-out.jpg")") >"$work/wine.out" 2>&1 ||
  fail "Windows prepare beyond 260 characters: $(cat "$work/wine.out")"
cmp "$work/linux/${names[0]}.jpg" "$deep/uzun-yol-out.jpg" || fail "the long path's output differs"
echo "same bytes at a path of ${#deep} characters"
echo "prepare passed: ${#names[@]} fixtures"
