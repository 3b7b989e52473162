#!/usr/bin/env bash
# The installed snapvane.exe under wine and an X server of this test, in a fresh prefix: the
# login window (screenshot kept), a login through it against the Linux dev service on the
# installed program's address, the event list, the event without photos opened, a folder of
# three photos taken through the folder dialog and uploaded (checked at the service), the QR
# picture saved through the dialog (read back by a scanner), and a clean close.
#   app_window_test.sh TEMPLATE_PREFIX SETUP_EXE LINUX_BIN_DIR ARTIFACT_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
template=$1 setup=$2 linux_bin=$3 artifacts=$4
work=$(mktemp -d "$(dirname "$template")/window.XXXXXX")
. tests/windows/wine-common.sh
x_pid=""
cleanup() {
  [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null
  wine_cleanup
}
trap cleanup EXIT
mkdir -p "$artifacts"
# A prefix of its own, set up with wine's HTML engine registered: wine's folder dialog crashes in
# a prefix set up without it, as the template is.
WINEDLLOVERRIDES="mscoree=" wine wineboot --init >/dev/null 2>&1
wineserver -w
wine_user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -1)
user_home=$WINEPREFIX/drive_c/users/$wine_user

# Installed as a user would, talking to the installed dev service's address, whose CA it reads
# from the user's data folder.
wine "$setup" /S || fail "setup.exe /S"
wineserver -w
installed=$user_home/AppData/Local/Programs/Snapvane
# The folder dialogs open in Pictures: a Windows user's own folder, not wine's link to $HOME.
rm -f "$user_home/Pictures"
mkdir -p "$user_home/Pictures"
# The installed program's address; one such service at a time on this machine.
exec 9>/tmp/snapvane-devservice-47443.lock
flock 9
start_service 47443
mkdir -p "$user_home/AppData/Local/snapvane-devservice/tls"
cp "$ca" "$user_home/AppData/Local/snapvane-devservice/tls/ca.pem"

Xvfb -displayfd 8 -screen 0 1400x900x24 -nolisten tcp >"$work/x.log" 2>&1 8>"$work/x.display" &
x_pid=$!
for _ in $(seq 1 100); do [ -s "$work/x.display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/x.display")

(cd "$installed" && exec wine ./snapvane.exe) >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Snapvane$' | head -1) || true
[ -n "$window" ] || fail "no window: $(cat "$work/app.log")"

# A failure keeps what the screen showed.
fail() {
  import -display "$DISPLAY" -window root "$artifacts/failure.png" 2>/dev/null || true
  echo "FAIL line ${BASH_LINENO[0]}: $* (screen: $artifacts/failure.png)"
  exit 1
}

# Drawn once the login form shows more than the background: wait for the colours to settle.
shot() { import -display "$DISPLAY" -window root "$1" 2>/dev/null; }
colours() { convert "$1" -format %k info:; }
for _ in $(seq 1 60); do
  shot "$artifacts/login-window.png"
  [ "$(colours "$artifacts/login-window.png")" -gt 1000 ] && break
  sleep 1
done
[ "$(colours "$artifacts/login-window.png")" -gt 1000 ] || fail "the login window stays blank"
echo "login window: $artifacts/login-window.png"

xdotool mousemove --window "$window" 600 300 click 1 2>/dev/null || true
xdotool windowfocus --sync "$window" 2>/dev/null || true
read -r x y w h < <(xdotool getwindowgeometry --shell "$window" |
  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}')
# The username field: the right half's form, a little above the middle.
xdotool mousemove $((x + w * 3 / 4)) $((y + h * 30 / 100)) click 1
sleep 1
xdotool type --delay 40 'demo@snapvane.test'
xdotool key --delay 100 Tab
xdotool type --delay 40 'snapvane-demo'
xdotool key --delay 100 Return

# The app's login stored its token in the Credential Manager: the installed command line uses it.
logged_in=""
for _ in $(seq 1 60); do
  if (cd "$installed" && wine ./snapvane-cli.exe events) >"$work/events.txt" 2>/dev/null; then
    logged_in=yes
    break
  fi
  sleep 1
done
[ -n "$logged_in" ] || fail "the app did not log in: $(cat "$work/app.log")"
echo "the app's login serves snapvane-cli.exe: $(wc -l <"$work/events.txt") events"
sleep 3
shot "$artifacts/event-list.png"
echo "event list: $artifacts/event-list.png"
# The cards come in the service's order; the third demo event has no photos yet.
event=$(awk -F '\t' 'NR == 3 { print $1 }' "$work/events.txt" | tr -d '\r')
[ "$(awk -F '\t' 'NR == 3 { print $3 }' "$work/events.txt" | tr -d '\r')" = 0 ] ||
  fail "the third event already has photos"
xdotool mousemove $((x + 540)) $((y + 110)) click 1
sleep 4

# Wine's folder dialog: the folder's path typed into its name field, then Enter.
choose_folder() {
  local dialog="" geometry
  dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Select Folder$' | head -1) ||
    fail "no folder dialog"
  read -r dx dy < <(xdotool getwindowgeometry --shell "$dialog" |
    awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
  xdotool mousemove $((dx + 426)) $((dy + 445)) click 1
  sleep 0.5
  xdotool type --delay 20 "$(windows_path "$1")"
  xdotool key Return
  for _ in $(seq 1 30); do
    xdotool search --onlyvisible --name '^Select Folder$' >/dev/null 2>&1 || return 0
    sleep 0.5
  done
  fail "the folder dialog stays open"
}

make_photos "$work/photos"
xdotool mousemove $((x + w - 80)) $((y + 35)) click 1
choose_folder "$work/photos"
sleep 3
xdotool mousemove $((x + w - 67)) $((y + 101)) click 1
stored=0
for _ in $(seq 1 60); do
  stored=$(find "$work/service/photos/$event" -name '*.jpg' 2>/dev/null | wc -l)
  [ "$stored" = 3 ] && break
  sleep 1
done
[ "$stored" = 3 ] || fail "the service holds $stored photos of event $event, not 3: $(cat "$work/app.log")"
sleep 2
shot "$artifacts/uploaded.png"
echo "uploaded 3 photos through the window: $artifacts/uploaded.png"

mkdir -p "$work/qr"
xdotool mousemove $((x + 278)) $((y + 35)) click 1
choose_folder "$work/qr"
picture=""
for _ in $(seq 1 30); do
  picture=$(find "$work/qr" -name '*.png' | head -1)
  [ -n "$picture" ] && break
  sleep 0.5
done
[ -n "$picture" ] || fail "no QR picture saved"
sleep 1
cp "$picture" "$artifacts/qr.png"
# The picture is transparent around the modules; a scanner reads it on white.
convert "$picture" -background white -flatten "$work/qr-on-white.png"
text=$(zbarimg -q --raw "$work/qr-on-white.png" 2>/dev/null) || fail "the scanner reads nothing"
[[ $text == *"id=$event" ]] || fail "the QR code holds '$text'"
echo "QR picture $(basename "$picture"): $text"

# Closed as Windows closes a program's window (WM_CLOSE), and it leaves with 0.
wine taskkill /IM snapvane.exe >/dev/null 2>&1 || true
status=0
timeout 60 tail --pid="$app_pid" -f /dev/null || fail "snapvane.exe did not close"
wait "$app_pid" || status=$?
[ "$status" = 0 ] || fail "snapvane.exe exited with $status: $(cat "$work/app.log")"
echo "app window passed"
