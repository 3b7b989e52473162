# Sourced by the Windows program's tests: a fresh wine prefix per test, copied from the template
# made once per run (tests/win32/make-wine-prefix.sh), the program folder, and helpers.
#   needs: template (prefix), work (a folder of this test)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Qt Quick draws with its software renderer under wine (wine cannot compile Qt's Direct3D
# shaders); wine hands WINEQT_* to the program as QT_*.
export WINEQT_QUICK_BACKEND=software
export WINEPREFIX=$work/prefix

fail() {
  echo "FAIL line ${BASH_LINENO[0]}: $*"
  exit 1
}

fresh_prefix() {
  [ -f "$template/system.reg" ] || tests/win32/make-wine-prefix.sh "$template" >/dev/null 2>&1
  cp -al "$template" "$WINEPREFIX"
  for reg in "$template"/*.reg; do
    cp --remove-destination "$reg" "$WINEPREFIX/$(basename "$reg")"
  done
  wine_user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -1)
  user_home=$WINEPREFIX/drive_c/users/$wine_user
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Ends whatever still runs in this test's prefix, then removes the test's folder.
wine_cleanup() {
  timeout 60 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null || true
  if [ -n "${service_pid:-}" ]; then
    kill "$service_pid" 2>/dev/null
    wait "$service_pid" 2>/dev/null || true
  fi
  if [ -z "${SNAPVANE_KEEP_WINE_WORK:-}" ]; then rm -rf "$work"; fi
}

# The Linux dev service on a free port, with a TLS folder of this test; sets api and ca.
start_service() {
  local port=${1:-0}
  "$linux_bin/snapvane-devservice" --port "$port" --data-dir "$work/service" \
    --tls-dir "$work/service-tls" >"$work/service.log" 2>&1 &
  service_pid=$!
  local _
  for _ in $(seq 1 300); do
    grep -q '^ready' "$work/service.log" && break
    sleep 0.1
  done
  grep -q '^ready' "$work/service.log" || fail "the dev service did not start: $(cat "$work/service.log")"
  api=$(sed -n 's/^api: //p' "$work/service.log")
  ca=$(sed -n 's/^ca: //p' "$work/service.log")
}

# Three camera-like photos, named with Turkish letters.
make_photos() {
  local folder=$1 i colours=(red-navy gold-teal orchid-olive)
  mkdir -p "$folder"
  for i in 0 1 2; do
    convert -size 1600x1200 "gradient:${colours[i]}" -quality 92 "$folder/Işık_şğ_$i.jpg"
  done
}
