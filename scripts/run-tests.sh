#!/usr/bin/env bash
# Runs every test: the win32 unit tests under Wine, then the host unit tests and the
# end-to-end tests. One virtual display serves all Wine runs: a Wine server that
# outlives its display can hang the next program that attaches to it.
set -euo pipefail
host="$1"; win32="$2"
source "$(dirname "$0")/wine-env.sh"
kez_wine_prefix
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
status=0
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
  status=0
  ctest --test-dir '$win32' --output-on-failure -j 2 || status=1
  ctest --test-dir '$host' --output-on-failure -j 2 || status=1
  wineserver -k 2>/dev/null || true
  exit \$status
" || status=1
if [ $status = 0 ]; then echo "run-tests: all tests passed"; else echo "run-tests: FAILED"; fi
exit $status
