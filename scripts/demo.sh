#!/usr/bin/env bash
# The main job: build a demo installer from examples/demo with kez, run it silently
# under Wine into a fresh folder, and show what it installed.
set -euo pipefail
host="$1"; win32="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/wine-env.sh"
kez_wine_prefix
out="$root/build/demo"
rm -rf "$out"; mkdir -p "$out/installed"
installer="$out/mosk-demo.exe"
echo "demo: building $installer from examples/demo"
"$host/kez" a -sfx="$win32/kezsfx.exe" -z "$root/examples/demo/script.txt" -ep1 "$installer" "$root/examples/demo/files/"
"$host/kez" l "$installer"
echo "demo: running the installer under Wine (silent) in $out/installed"
wineserver -k 2>/dev/null || true  # a server left from another display must not be reused
wineserver -w 2>/dev/null || true
set +e
# The Wine server ends while the display still exists.
( cd "$out/installed" && timeout 600 xvfb-run -a bash -c 'wine "$1" /s </dev/null; c=$?; wineserver -w; exit $c' - "$installer" )
code=$?
set -e
echo "demo: installer exit code $code"
echo "demo: installed files in $out/installed:"
( cd "$out/installed" && find . -mindepth 1 | sort | sed 's/^/  /' )
exit $code
