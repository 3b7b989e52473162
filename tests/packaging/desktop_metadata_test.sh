#!/usr/bin/env bash
# The installed desktop integration: the menu entry and AppStream metadata pass their validators
# and point at what is installed, the icon is there at every size it claims, the metadata's newest
# release is this version, and the manual pages render cleanly and describe every command and
# option that the programs' --help lists.
# The screenshots it names are the ones kept in the sources, at the sizes it gives.
#   desktop_metadata_test.sh PREFIX APP_ID VERSION SCREENSHOT_DIR
set -uo pipefail
prefix=$1 app_id=$2 version=$3 screenshots=$4
share=$prefix/share
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
output=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $output"
[ -z "$output" ] || fail "desktop-file-validate: $output"
output=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli: $output"

entry() { sed -n "s/^$1=//p" "$desktop" | head -1; }
[ -x "$prefix/bin/$(entry Exec | cut -d' ' -f1)" ] || fail "Exec=$(entry Exec) is not an installed program"
icon=$(entry Icon)
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
sizes=0
shopt -s nullglob
for png in "$share/icons/hicolor"/*x*/apps/"$icon.png"; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file -b "$png" | grep -q "PNG image data, ${size/x/ x }," || fail "$png is not $size: $(file -b "$png")"
  sizes=$((sizes + 1))
done
shopt -u nullglob
((sizes >= 4)) || fail "the icon comes in $sizes sizes only"

xml() { python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); print("\n".join((e.text or "").strip() for e in r.findall(sys.argv[2])))' "$metainfo" "$1"; }
[ "$(xml launchable)" = "$app_id.desktop" ] || fail "the metadata launches [$(xml launchable)]"
newest=$(python3 -c 'import sys, xml.etree.ElementTree as E; print(E.parse(sys.argv[1]).getroot().find("releases/release").get("version"))' "$metainfo")
[ "$newest" = "$version" ] || fail "the newest release in the metadata is $newest, the program is $version"
for binary in $(xml provides/binary); do
  [ -x "$prefix/bin/$binary" ] || fail "the metadata provides $binary, which is not installed"
done
shots=$(python3 -c 'import sys, xml.etree.ElementTree as E
for i in E.parse(sys.argv[1]).getroot().findall("screenshots/screenshot/image"):
    print(i.text.strip().rsplit("/", 1)[1], i.get("width"), i.get("height"))' "$metainfo")
[ -n "$shots" ] || fail "no screenshots in the metadata"
while read -r name width height; do
  file -b "$screenshots/$name" 2>/dev/null | grep -q "PNG image data, $width x $height," ||
    fail "screenshot $name is not a ${width}x$height PNG in $screenshots"
done <<<"$shots"

# Manual pages: no warnings from man and groff, and every option and command of --help.
man_source() { zcat "$share/man/man1/$1.1.gz"; }
for page in snapvane snapvane-cli snapvane-devservice; do
  [ -f "$share/man/man1/$page.1.gz" ] || { fail "no manual page for $page"; continue; }
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  grep -q "Snapvane $version" <(man_source "$page") || fail "man $page is not of version $version"
done
documented() {
  local page=$1 option=$2
  man_source "$page" | grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" ||
    fail "man $page lacks $option"
}
cli=$prefix/bin/snapvane-cli
commands=$("$cli" --help | awk '/^Commands:/ { l = 1; next } l && /^  [a-z]/ { print $1; next } l { exit }')
[ -n "$commands" ] || fail "snapvane-cli --help lists no commands"
for command in $commands; do
  man_source snapvane-cli | grep -q "^\.B.* $command" || fail "man snapvane-cli lacks the command $command"
  for option in $("$cli" "$command" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    documented snapvane-cli "$option"
  done
done
for option in $("$prefix/bin/snapvane-devservice" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  documented snapvane-devservice "$option"
done

if ((failures)); then
  echo "$failures desktop integration checks failed"
  exit 1
fi
echo "desktop entry, metadata, icons and manual pages as expected"
