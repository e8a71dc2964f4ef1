#!/usr/bin/env bash
# Runs every test: the win32 unit tests under Wine, then the host unit tests and the
# end-to-end tests. The end-to-end tests run in lanes (three by default), each with a Wine prefix and
# a virtual display of its own: the UI driver finds dialogs among all windows of a
# desktop, so two installers on one desktop could answer each other, and a Wine server
# that outlives its display can hang the next program that attaches to it.
set -euo pipefail
host="$1"; win32="$2"
source "$(dirname "$0")/wine-env.sh"
kez_wine_prefix
lanes="${KEZ_TEST_LANES:-3}"
prefixes=("$WINEPREFIX")
for ((i = 1; i < lanes; i++)); do
    prefixes+=("$WINEPREFIX-lane$i")
done

displays=()
xvfb_pids=()
stop_all() {
    for p in "${prefixes[@]}"; do WINEPREFIX="$p" wineserver -k 2>/dev/null || true; done
    for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT

# A virtual display on the first free number from 99 up; Xvfb refuses a taken one.
start_display() {
    local n=99 pid
    while ((n < 200)); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
            pid=$!
            for _ in $(seq 50); do
                [ -e "/tmp/.X11-unix/X$n" ] && { displays+=(":$n"); xvfb_pids+=("$pid"); return 0; }
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            kill "$pid" 2>/dev/null || true
        fi
        n=$((n + 1))
    done
    echo "run-tests: no free display for Xvfb" >&2
    return 1
}

for p in "${prefixes[@]}"; do WINEPREFIX="$p" wineserver -k 2>/dev/null || true; done
wineserver -w 2>/dev/null || true
# The other lanes' prefixes start as copies of the first, made once.
for ((i = 1; i < lanes; i++)); do
    if [ ! -f "${prefixes[$i]}/.kez-ready" ]; then
        rm -rf "${prefixes[$i]}"
        cp -a "$WINEPREFIX" "${prefixes[$i]}"
    fi
done
spec="$(dirname "$WINEPREFIX")/lanes.json"
{
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"wine": ['
    for ((i = 0; i < lanes; i++)); do
        start_display
        ((i > 0)) && printf ', '
        printf '{"id": "%d", "slots": 1}' "$i"
        export "KEZ_LANE${i}_PREFIX=${prefixes[$i]}" "KEZ_LANE${i}_DISPLAY=${displays[$i]}"
    done
    printf ']}]}\n'
} >"$spec"

status=0
DISPLAY="${displays[0]}" ctest --test-dir "$win32" --output-on-failure -j 2 || status=1
# One more job than lanes: unit tests run beside the two Wine lanes.
DISPLAY="${displays[0]}" ctest --test-dir "$host" --output-on-failure -j $((lanes + 1)) \
    --resource-spec-file "$spec" || status=1
if [ $status = 0 ]; then echo "run-tests: all tests passed"; else echo "run-tests: FAILED"; fi
exit $status
