#!/usr/bin/env bash
# Inside the Debian root, as its user, with DISPLAY set (tests/packaging/debian_install_test.sh):
# a session bus and an unlocked keyring, the installed dev service with its defaults, then
# snapvane-cli login, events and an upload of the three photos in ~/party, and a login through
# the installed app's window whose token snapvane-cli then uses.
set -euo pipefail
export XDG_RUNTIME_DIR=/tmp/runtime-tester
if [ -z "${SNAPVANE_SESSION_BUS:-}" ]; then
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  SNAPVANE_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
fail() {
  echo "FAIL: $*"
  exit 1
}
service_pid="" app_pid=""
trap 'kill $app_pid $service_pid 2>/dev/null; wait 2>/dev/null' EXIT

eval "$(printf 'throwaway' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL

snapvane-devservice >"$HOME/devservice.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 300); do
  grep -q '^ready' "$HOME/devservice.log" && break
  sleep 0.1
done
grep -q '^ready' "$HOME/devservice.log" || fail "the dev service did not start: $(cat "$HOME/devservice.log")"
grep -E '^(listening|ca):' "$HOME/devservice.log"

echo "\$ snapvane-cli login demo@snapvane.test"
printf 'snapvane-demo\n' | snapvane-cli login demo@snapvane.test || fail "login"
echo "\$ snapvane-cli events"
events=$(snapvane-cli events) || fail "events"
echo "$events"
[ "$(wc -l <<<"$events")" = 3 ] || fail "three demo events expected"
# The demo event without photos takes the upload.
event=$(awk -F '\t' '$3 == 0 { print $1; exit }' <<<"$events")
[ -n "$event" ] || fail "no event without photos"
echo "\$ snapvane-cli upload --event $event ~/party"
snapvane-cli upload --event "$event" "$HOME/party" >"$HOME/upload.out" 2>"$HOME/upload.err" ||
  fail "upload: $(cat "$HOME/upload.err")"
tail -3 "$HOME/upload.err"
after=$(snapvane-cli events | awk -F '\t' -v e="$event" '$1 == e { print $3 }')
echo "event $event now has $after photos"
[ "$after" = 3 ] || fail "the service holds $after photos of the event, not 3"
stored=$(find "$HOME/.local/share/snapvane-devservice/photos/$event" -name '*.jpg' | wc -l)
[ "$stored" = 3 ] || fail "the service stored $stored photo files"
snapvane-cli logout || fail "logout"
if snapvane-cli events >/dev/null 2>&1; then fail "events worked after logout"; fi

# The app logs in through its window; its token in the keyring then serves snapvane-cli, so the
# app trusted the service's CA as well.
echo "\$ snapvane  (log in through the window)"
snapvane >"$HOME/app.log" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Snapvane$' | head -1) || true
[ -n "$window" ] || fail "no window: $(cat "$HOME/app.log")"
sleep 3
xdotool key --delay 80 ctrl+a
xdotool type --delay 25 'demo@snapvane.test'
xdotool key --delay 80 Tab
xdotool type --delay 25 'snapvane-demo'
xdotool key --delay 80 Return
logged_in=""
for _ in $(seq 1 60); do
  if snapvane-cli events >"$HOME/events-after-app.txt" 2>/dev/null; then
    logged_in=yes
    break
  fi
  sleep 0.5
done
[ -n "$logged_in" ] || fail "the app did not log in: $(cat "$HOME/app.log")"
echo "snapvane-cli events works with the app's login: $(wc -l <"$HOME/events-after-app.txt") events"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
snapvane-cli logout >/dev/null
echo "session passed"
