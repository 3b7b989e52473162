#!/usr/bin/env bash
# snapvane-cli.exe of the Windows package under wine, in a fresh prefix: --version; login, events
# and an upload of three photos against the Linux dev service, the event's count checked at the
# service; the token kept in the Credential Manager and the journal in the user's folders.
#   cli_test.sh TEMPLATE_PREFIX PACKAGE_FOLDER LINUX_BIN_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
template=$1 package=$2 linux_bin=$3
work=$(mktemp -d "$(dirname "$template")/cli.XXXXXX")
. tests/windows/wine-common.sh
trap wine_cleanup EXIT
fresh_prefix
cli() { (cd "$package" && wine ./snapvane-cli.exe "$@"); }

version=$(sed -n 's/^project(Snapvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=$(cli --version | tr -d '\r')
[ "$out" = "snapvane-cli $version" ] || fail "--version printed '$out'"
echo "--version: $out"

start_service
service=(--service-url "$api" --ca-file "$(windows_path "$ca")")
printf 'snapvane-demo\n' | cli login "${service[@]}" demo@snapvane.test >"$work/login.out" 2>&1 ||
  fail "login: $(cat "$work/login.out")"
events=$(cli events "${service[@]}" | tr -d '\r') || fail "events"
echo "$events"
[ "$(wc -l <<<"$events")" = 3 ] || fail "three demo events expected"
event=$(awk -F '\t' '$3 == 0 { print $1; exit }' <<<"$events")
[ -n "$event" ] || fail "no event without photos"

make_photos "$work/photos"
cli upload "${service[@]}" --event "$event" "$(windows_path "$work/photos")" \
  >"$work/upload.out" 2>"$work/upload.err" || fail "upload: $(cat "$work/upload.err")"
tail -3 "$work/upload.err"
# The service's own answer for the event, and the files it keeps.
after=$(cli events "${service[@]}" | tr -d '\r' | awk -F '\t' -v e="$event" '$1 == e { print $3 }')
[ "$after" = 3 ] || fail "the service counts $after photos of the event, not 3"
stored=$(find "$work/service/photos/$event" -name '*.jpg' | wc -l)
[ "$stored" = 3 ] || fail "the service stored $stored photo files"
echo "event $event holds 3 photos at the service"

# The token is in the Credential Manager (wine keeps it in the user's registry), not in a file.
wineserver -w # the registry reaches its file when wine's server leaves
grep -q 'Credential Manager\\\\Generic: CacheManagerKey.token' "$WINEPREFIX/user.reg" ||
  fail "no token in the Credential Manager"
# The journal and preferences live in the user's folders.
journal=$(find "$user_home/AppData" -iname '*journal*' | head -1)
[ -n "$journal" ] || fail "no upload journal under AppData: $(find "$user_home/AppData" -path '*napvane*')"
echo "journal: ${journal#"$user_home/"}"
[ -z "$(find "$package" -newer "$work/login.out" -type f)" ] || fail "the program wrote into its own folder"

cli logout >/dev/null 2>&1 || fail "logout"
if cli events "${service[@]}" >/dev/null 2>&1; then fail "events worked after logout"; fi
echo "cli passed"
