# Sourced: sets up the project's own Wine prefix under build/ and the Wine environment.
# Creating the prefix without Mono or Gecko keeps it quiet and offline; the stub's
# HTML viewer then takes its plain-text path.
KEZ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${KEZ_WINEPREFIX:-$KEZ_ROOT/build/wineprefix}"
export WINEDEBUG=-all
export WINEARCH=win32 2>/dev/null || true
kez_wine_prefix() {
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.kez-ready" ]; then
            echo "wine: creating prefix $WINEPREFIX" >&2
            rm -rf "$WINEPREFIX"
            WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 </dev/null || true
            wineserver -w
            touch "$WINEPREFIX/.kez-ready"
        fi
    ) 9>"$(dirname "$WINEPREFIX")/.wineprefix.lock"
}
