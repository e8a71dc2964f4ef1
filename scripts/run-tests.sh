#!/usr/bin/env bash
# Runs every test: the win32 unit tests under Wine, then the host unit tests and the
# end-to-end tests. One virtual display serves all Wine runs.
set -euo pipefail
host="$1"; win32="$2"
source "$(dirname "$0")/wine-env.sh"
kez_wine_prefix
status=0
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
  ctest --test-dir '$win32' --output-on-failure -j 2 || exit 1
" || status=1
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "
  ctest --test-dir '$host' --output-on-failure -j 2 || exit 1
" || status=1
wineserver -k 2>/dev/null || true
if [ $status = 0 ]; then echo "run-tests: all tests passed"; else echo "run-tests: FAILED"; fi
exit $status
