#!/usr/bin/env bash
# Runs a command inside a throw-away user session: a fresh HOME and XDG folders, a private D-Bus
# session bus with an unlocked Secret Service keyring (gnome-keyring), the accessibility bus and an
# Xvfb X server.
# Tests never touch the real user's preferences, keyring or display.
#   tests/session/run-in-session.sh COMMAND [ARGS...]
set -euo pipefail

if [ "${SNAPVANE_IN_SESSION:-}" != "inner" ]; then
  session_root=$(mktemp -d /tmp/snapvane-session.XXXXXX)
  trap 'rm -rf "$session_root"' EXIT
  export HOME="$session_root/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_RUNTIME_DIR="$session_root/run"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL
  export SNAPVANE_IN_SESSION=inner
  set +e
  dbus-run-session -- "$0" "$@"
  status=$?
  set -e
  exit $status
fi

# Inside the private bus: create and unlock a fresh login keyring (throw-away password).
mkdir -p "$XDG_DATA_HOME/keyrings"
eval "$(printf 'throwaway' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL

# The accessibility bus (at-spi2-core), as a desktop session has it. Started before the X server
# exists, so it leaves no bus address on the display: toolkits then turn accessibility on only when
# the bus's org.a11y.Status switch says so, as on a desktop where no assistive tool runs. Tests that
# read the accessibility tree flip that switch.
a11y_pid=""
if [ -x /usr/libexec/at-spi-bus-launcher ]; then
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$XDG_RUNTIME_DIR/at-spi.log" 2>&1 &
  a11y_pid=$!
fi

# A private X server; -displayfd picks a free display number.
display_file="$XDG_RUNTIME_DIR/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>"$XDG_RUNTIME_DIR/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  sleep 0.05
done
export DISPLAY=":$(cat "$display_file")"
export QT_QPA_PLATFORM=xcb
trap 'kill $xvfb_pid $a11y_pid 2>/dev/null || true' EXIT

set +e
"$@"
status=$?
set -e
exit $status
