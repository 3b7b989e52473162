#!/usr/bin/env bash
# snapvane-cli's bash completion, through bash-completion's own helpers, against the real program:
# commands and options come from its --help, file arguments from the file system.
#   completion_test.sh SNAPVANE_CLI COMPLETION_FILE
set -uo pipefail
cli=$1
completion=$2
helpers=/usr/share/bash-completion/bash_completion
if [ ! -r "$helpers" ]; then
  echo "bash-completion is not installed (scripts/deps installs it)" >&2
  exit 1
fi
# bash_completion reads these when it is sourced into a non-interactive shell.
BASH_COMPLETION_USER_DIR=/nonexistent
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/party photos" "$work/other"
touch "$work/IMG_1.jpg" "$work/notes.txt" "$work/ca.pem" "$work/code.png"
cd "$work"

failures=0
# The candidates bash would offer for the words, the last one being completed, one a line, sorted
# (file names unquoted: bash quotes them when it inserts one).
complete_words() {
  COMP_WORDS=("$cli" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _snapvane_cli "$cli" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@" | paste -sd ',')
  if [ "$got" != "$want" ]; then
    echo "FAIL: snapvane-cli $* <TAB>: got [$got], want [$want]"
    failures=$((failures + 1))
  fi
}
# Each word of `want` is among the candidates, and none of `unwanted`.
expect_among() {
  local want=$1 unwanted=$2
  shift 2
  local got word
  got=" $(complete_words "$@" | paste -sd ' ') "
  for word in $want; do
    [[ $got == *" $word "* ]] || { echo "FAIL: snapvane-cli $* <TAB>: [$got] lacks $word"; failures=$((failures + 1)); }
  done
  for word in $unwanted; do
    [[ $got != *" $word "* ]] || { echo "FAIL: snapvane-cli $* <TAB>: [$got] offers $word"; failures=$((failures + 1)); }
  done
}

# The commands, as the program lists them.
commands=$("$cli" --help | awk '/^Commands:/ { l = 1; next } l && /^  [a-z]/ { print $1; next } l { exit }' | sort | paste -sd ' ')
[ -n "$commands" ] || { echo "FAIL: no commands in snapvane-cli --help"; exit 1; }
expect "$(printf '%s\n' $commands help | sort | paste -sd ',')" ""
expect "upload" up
expect "--help,--version" --
expect "events" help ev

# Each command's own options; another command's are not offered.
expect_among "--event --skip-uploaded --send-duplicates --send-in-doubt --watch --service-url --ca-file --help" "--json --text" upload --
expect_among "--json --service-url --ca-file" "--event --watch" events --
expect_among "--text --text-file" "--event --json" qr --
expect "--skip-uploaded" upload --event 3 --sk
expect "--json" events --js

# Option values and arguments.
expect "ca.pem,other,party photos" events --ca-file ""
expect "ca.pem" upload --ca-file=c
expect "" upload --event ""
expect "other,party photos" upload --event 3 ""
expect "" upload --event 3 other ""
expect "IMG_1.jpg,other,party photos" prepare ""
expect "code.png,other,party photos" qr --text hello ""
expect "" login ""

if ((failures)); then
  echo "$failures completion checks failed"
  exit 1
fi
echo "all completion checks passed"
