#!/usr/bin/env bash
# Runs one Windows check program under wine in a prefix and a program folder of its own, so
# checks can run side by side and never see each other's logs or switches.
#   run-wine-check.sh TEMPLATE_PREFIX MINGW_BUILD_DIR PROGRAM [ARG...]
# ARG "@APP@" becomes the Windows path of the copied snapvane.exe; "unix:/path" becomes the
# Windows path of /path.
set -euo pipefail
template=$1 build=$2 program=$3
shift 3

# Beside the template, so the hard links below never cross file systems.
work=$(mktemp -d "$(dirname "$template")/check.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  # The check ends the host itself; only what is still running after a grace period is ended.
  timeout 60 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Hard links keep the copy cheap; the registry files are rewritten by wine, so they are copied.
cp -al "$template" "$WINEPREFIX"
for reg in "$template"/*.reg; do
  cp --remove-destination "$reg" "$WINEPREFIX/$(basename "$reg")"
done

# The host with its engine and plug-ins, and the check programs in a folder beside it.
mkdir -p "$work/app/data" "$work/checks"
cp "$build"/bin/*.exe "$build"/bin/*.dll "$work/app/"
cp "$build"/checks/*.exe "$work/checks/"
cp "$build"/bin/*.dll "$work/checks/"

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
args=()
for arg in "$@"; do
  case $arg in
    @APP@) args+=("$(windows_path "$work/app/snapvane.exe")") ;;
    unix:*) args+=("$(windows_path "${arg#unix:}")") ;;
    *) args+=("$arg") ;;
  esac
done

set +e
(cd "$work" && timeout 240 wine "$work/checks/$program.exe" "${args[@]}")
status=$?
set -e
if [ "$status" -ne 0 ]; then
  for log in "$work/app/engine-log.txt" "$work/checks/engine-log.txt"; do
    if [ -f "$log" ]; then
      echo "---- $log ----"
      cat "$log"
    fi
  done
fi
exit "$status"
