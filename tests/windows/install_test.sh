#!/usr/bin/env bash
# The installer under wine, in a fresh prefix: setup.exe /S installs per user into
# %LOCALAPPDATA%\Programs\Snapvane with a Start-menu entry and an uninstall entry; the installed
# snapvane-cli.exe runs; the uninstaller then removes all of it but the user's own data.
#   install_test.sh TEMPLATE_PREFIX SETUP_EXE
set -euo pipefail
cd "$(dirname "$0")/../.."
template=$1 setup=$2
work=$(mktemp -d "$(dirname "$template")/install.XXXXXX")
. tests/windows/wine-common.sh
trap wine_cleanup EXIT
fresh_prefix

wine "$setup" /S || fail "setup.exe /S exited with $?"
wineserver -w
installed=$user_home/AppData/Local/Programs/Snapvane
for file in snapvane.exe snapvane-cli.exe uninstall.exe Qt6Core.dll data/app.so \
            plugins/platforms/qwindows.dll plugins/tls/qschannelbackend.dll qml/QtQuick/qmldir; do
  [ -f "$installed/$file" ] || fail "not installed: $file"
done
shortcut=$(find "$user_home" -path '*Start Menu*' -name 'Snapvane.lnk' | head -1)
[ -n "$shortcut" ] || fail "no Start-menu entry"
grep -q 'Uninstall\\\\Snapvane' "$WINEPREFIX/user.reg" || fail "no uninstall entry for the user"
echo "installed: $(find "$installed" -type f | wc -l) files, $(du -sh "$installed" | cut -f1)"
out=$(cd "$installed" && wine ./snapvane-cli.exe --version | tr -d '\r')
[[ $out == "snapvane-cli "* ]] || fail "installed snapvane-cli.exe --version printed '$out'"
echo "installed $out"

# The user's own data where the programs keep it: preferences, journal, caches, the dev
# service's CA.
data=("$user_home/AppData/Local/Snapvane/snapvane/preferences.json"
      "$user_home/AppData/Local/Snapvane/snapvane/upload-journal.sqlite3"
      "$user_home/AppData/Local/snapvane-devservice/tls/ca.pem")
for file in "${data[@]}"; do
  mkdir -p "$(dirname "$file")"
  echo kept >"$file"
done

wine "$installed/uninstall.exe" /S || fail "uninstall.exe /S exited with $?"
wineserver -w
[ ! -e "$installed" ] || fail "left behind: $(find "$installed" | head)"
[ -z "$(find "$user_home" -path '*Start Menu*' -iname '*snapvane*')" ] || fail "Start-menu entry left"
if grep -q 'Uninstall\\\\Snapvane' "$WINEPREFIX/user.reg"; then fail "uninstall entry left"; fi
for file in "${data[@]}"; do
  [ "$(cat "$file" 2>/dev/null)" = kept ] || fail "user data removed: $file"
done
echo "install passed"
