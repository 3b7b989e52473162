#!/usr/bin/env bash
# Creates the wine prefix that every Windows check copies: the first start of a prefix is slow,
# so it is paid once per test run.   make-wine-prefix.sh DIR
set -euo pipefail
prefix=$1
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init
wineserver -w
test -f "$prefix/system.reg"
