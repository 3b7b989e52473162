#!/usr/bin/env bash
# The tree that cmake --install makes, as the packages carry it: only programs in bin/, the
# engine, plug-ins, settings library and app.so in the private folder and reached through
# RUNPATH, assets under share/, and nothing that points back into the build.
#   installed_layout_test.sh PREFIX BINDIR PRIVATE_DIR ASSETS_DIR BUILD_DIR
set -uo pipefail
prefix=$1 bindir=$2 private=$3 assets=$4 build=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
listing() { (cd "$1" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | paste -sd ' '); }

[ "$(listing "$prefix/$bindir")" = "snapvane snapvane-cli snapvane-devservice" ] ||
  fail "bin/ holds [$(listing "$prefix/$bindir")]"
[ "$(listing "$prefix/$private")" = "app.so libsnapvane_deployment.so libsnapvane_engine.so liburl_launcher_plugin.so libwindow_effects_plugin.so libwindow_size_plugin.so" ] ||
  fail "the private folder holds [$(listing "$prefix/$private")]"
for image in login_splash.jpg logo.png; do
  cmp -s "$prefix/$assets/assets/images/$image" "$(dirname "$0")/../../assets/images/$image" ||
    fail "asset $image is missing or differs"
done

runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
from_bin=$(realpath -m --relative-to="/p/$bindir" "/p/$private")
for program in snapvane snapvane-cli; do
  [ "$(runpath "$prefix/$bindir/$program")" = "\$ORIGIN/$from_bin" ] ||
    fail "$program has RUNPATH [$(runpath "$prefix/$bindir/$program")]"
done
[ -z "$(runpath "$prefix/$bindir/snapvane-devservice")" ] ||
  fail "snapvane-devservice has RUNPATH [$(runpath "$prefix/$bindir/snapvane-devservice")]"
for library in "$prefix/$private"/*; do
  case "$(runpath "$library")" in '' | '$ORIGIN') ;; *) fail "$library has RUNPATH [$(runpath "$library")]" ;; esac
done

# Each private library is found in the install, never in the build's bin/.
check_resolved() {
  local file=$1 library=$2 found
  found=$(env -i ldd "$file" | awk -v l="$library" '$1 == l { print $3 }')
  [ -n "$found" ] && [ "$(realpath -m "$found")" = "$(realpath "$prefix/$private/$library")" ] ||
    fail "$(basename "$file") loads $library from [$found]"
}
check_resolved "$prefix/$bindir/snapvane-cli" libsnapvane_deployment.so
check_resolved "$prefix/$bindir/snapvane" libsnapvane_engine.so
check_resolved "$prefix/$bindir/snapvane" libwindow_size_plugin.so
check_resolved "$prefix/$private/app.so" libsnapvane_engine.so
check_resolved "$prefix/$private/app.so" libsnapvane_deployment.so
for file in "$prefix/$bindir"/* "$prefix/$private"/*; do
  env -i ldd "$file" | grep -q 'not found' && fail "$(basename "$file"): $(env -i ldd "$file" | grep 'not found' | paste -sd ' ')"
done

# No path into the build in what the programs read at run time: the settings (Qt keeps string
# literals as UTF-16), other constants, the RUNPATHs.
for file in "$prefix/$bindir"/* "$prefix/$private"/*; do
  found=$( (strings -a -el "$file"; readelf -p .rodata "$file" 2>/dev/null) | grep -F "$build" | head -3)
  [ -z "$found" ] || fail "$(basename "$file") names the build folder: $found"
  readelf -d "$file" | grep -qF "$build" && fail "$(basename "$file") has a RUNPATH into the build"
done

version=$(env -i "$prefix/$bindir/snapvane-cli" --version 2>&1)
[[ $version == "snapvane-cli "[0-9]* ]] || fail "installed snapvane-cli --version said [$version]"

if ((failures)); then
  echo "$failures layout checks failed"
  exit 1
fi
echo "installed layout as expected"
