#!/usr/bin/env bash
# The app's keeping awake on Windows, under wine in a fresh prefix: power_check.exe (built with the
# Windows program) holds and releases the app's SleepInhibitor and reads the execution state.
#   power_test.sh TEMPLATE_PREFIX PACKAGE_FOLDER WINDOWS_BIN_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
template=$1 package=$2 windows_bin=$3
work=$(mktemp -d "$(dirname "$template")/power.XXXXXX")
. tests/windows/wine-common.sh
trap wine_cleanup EXIT
fresh_prefix
[ -f "$windows_bin/power_check.exe" ] || fail "no power_check.exe in $windows_bin"
# The check finds Qt's DLLs in the package.
WINEPATH=$(windows_path "$package") wine "$windows_bin/power_check.exe" | tr -d '\r' | tee "$work/out"
grep -q '^FAIL' "$work/out" && fail "keeping awake: $(grep '^FAIL' "$work/out")"
[ "$(grep -c '^ok' "$work/out")" = 4 ] || fail "the check did not finish"
echo "power passed"
