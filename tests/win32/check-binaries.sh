#!/usr/bin/env bash
# snapvane.exe is a 64-bit graphical program that links at load time against the engine and the
# three plug-in libraries and otherwise needs only system DLLs (its C++ runtime is built in).
#   check-binaries.sh MINGW_BUILD_DIR
set -euo pipefail
bin=$1/bin
objdump=x86_64-w64-mingw32-objdump
headers=$($objdump -p "$bin/snapvane.exe")
fail=0
expect() { if ! grep -qE "$1" <<<"$headers"; then echo "FAIL: snapvane.exe: no match for /$1/"; fail=1; fi; }
expect '^Magic[[:space:]]+020b'                        # PE32+
expect '^Subsystem[[:space:]]+0+2[[:space:]]'          # Windows GUI

imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | sort)
for needed in snapvane_engine.dll window_effects_plugin.dll url_launcher_plugin.dll window_size_plugin.dll; do
  grep -qx "$needed" <<<"$imports" || { echo "FAIL: snapvane.exe does not import $needed"; fail=1; }
done
allowed='^(kernel32|user32|ole32|shell32|msvcrt|snapvane_engine|window_effects_plugin|url_launcher_plugin|window_size_plugin)\.dll$'
for dll in $imports; do
  grep -qE "$allowed" <<<"$dll" || { echo "FAIL: snapvane.exe needs $dll beside it"; fail=1; }
done
# The engine and plug-in DLLs carry their runtime too.
for lib in "$bin"/*.dll; do
  lib_headers=$($objdump -p "$lib")
  if grep -qiE 'DLL Name: (libstdc\+\+|libgcc|libwinpthread)' <<<"$lib_headers"; then
    echo "FAIL: $(basename "$lib") needs a MinGW runtime DLL"; fail=1
  fi
done
# Exports of the plug-in entries, one per plug-in library.
for pair in window_effects_plugin:WindowEffectsPluginRegisterWithRegistrar \
            url_launcher_plugin:UrlLauncherPluginRegisterWithRegistrar \
            window_size_plugin:WindowSizePluginRegisterWithRegistrar; do
  exports=$($objdump -p "$bin/${pair%%:*}.dll")
  grep -q "${pair#*:}" <<<"$exports" || { echo "FAIL: ${pair%%:*}.dll does not export ${pair#*:}"; fail=1; }
done
[ $fail -eq 0 ] && echo "PASS: imports: $(tr '\n' ' ' <<<"$imports")"
exit $fail
