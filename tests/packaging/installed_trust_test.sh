#!/usr/bin/env bash
# The installed snapvane-cli trusts the CA that the installed dev service makes in the user's data
# folder, found when it runs, and no other: login and events succeed without --ca-file, and fail
# the TLS check for a user whose data folder holds no such CA.
#   installed_trust_test.sh INSTALLED_BIN_DIR        (inside tests/session/run-in-session.sh)
set -uo pipefail
bin=$1
if [ "${SNAPVANE_IN_SESSION:-}" != "inner" ]; then
  echo "needs the test session's keyring: run inside tests/session/run-in-session.sh"
  exit 77
fi
work=$(mktemp -d)
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

export XDG_DATA_HOME="$work/data"
# The service's defaults, as a user starts it; only the port is left to the system.
"$bin/snapvane-devservice" --port 0 >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 300); do grep -q '^ready' "$work/service.log" && break; sleep 0.1; done
grep -q '^ready' "$work/service.log" || { cat "$work/service.log"; echo "FAIL: the service did not start"; exit 1; }
grep -qx "ca: $XDG_DATA_HOME/snapvane-devservice/tls/ca.pem" "$work/service.log" ||
  fail "the service keeps its CA elsewhere: $(grep '^ca:' "$work/service.log")"
port=$(sed -n 's|^listening: https://127.0.0.1:\([0-9]*\).*|\1|p' "$work/service.log")
url="https://127.0.0.1:$port/api/"

printf 'snapvane-demo\n' | "$bin/snapvane-cli" login --service-url "$url" demo@snapvane.test \
  >"$work/login.out" 2>"$work/login.err"
status=$?
[ $status = 0 ] || fail "login ended with $status: $(cat "$work/login.err")"
"$bin/snapvane-cli" events --service-url "$url" >"$work/events.out" 2>"$work/events.err"
status=$?
[ $status = 0 ] || fail "events ended with $status: $(cat "$work/events.err")"
[ "$(wc -l <"$work/events.out")" = 3 ] || fail "events listed [$(cat "$work/events.out")]"

# Another user: the same service, but no CA in that user's data folder.
XDG_DATA_HOME="$work/other" "$bin/snapvane-cli" events --service-url "$url" \
  >"$work/other.out" 2>"$work/other.err"
status=$?
[ $status = 1 ] || fail "events without the CA ended with $status: $(cat "$work/other.err")"
grep -qi 'certificate' "$work/other.err" || fail "events without the CA said: $(cat "$work/other.err")"

"$bin/snapvane-cli" logout >/dev/null 2>&1 || fail "logout failed"

if ((failures)); then
  echo "$failures trust checks failed"
  exit 1
fi
echo "the installed snapvane-cli trusts exactly the CA in the user's data folder"
