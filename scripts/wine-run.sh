#!/usr/bin/env bash
# Runs a Windows program under the project's Wine prefix and passes its exit code on,
# so that CTest sees what the program reported. Output goes through unchanged.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
kez_wine_prefix
exe="$1"; shift
wine "$exe" "$@" </dev/null
