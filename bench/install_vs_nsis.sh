#!/bin/bash
# Installers side by side: one application tree packed by makensis (Debian's nsis,
# /SOLID lzma, a directory page and the install page) and by kez a -sfx, then
# installed under Wine. Reports for each installer its size, the build time, the
# silent install time (median of REPEAT runs, the installers alternating) and the
# interactive install time (the UI driver presses Install; the time runs until our
# installer has ended, or until NSIS's Close button is enabled).
#
#   bench/install_vs_nsis.sh [WORK_DIR] [RUNS]
#   e.g. DISPLAY=:94 bench/install_vs_nsis.sh /tmp/install_bench "default -m5 -s-"
# A run is kez a's switches joined by ':' ("default": none); REPEAT silent and
# INTERACTIVE interactive installs of each (3 and 1; INTERACTIVE=0 leaves them
# out). Needs a display (run Xvfb or use xvfb-run), build/host/kez,
# build/win32/kezsfx.exe and the UI driver of build/win32. makensis is installed here with apt-get when it is missing (a
# benchmark-only dependency: nothing else in the project needs it).
#
# The tree comes from what Debian installs: the first 60 MB (by name) of Wine's
# 32-bit DLLs and 2,000 documents of /usr/share/doc (no names that differ only in
# case, no compressed files or pictures).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=$(realpath -m "${1:-/tmp/install_bench}")
RUNS=${2:-"default -m5"}
REPEAT=${REPEAT:-3}
INTERACTIVE=${INTERACTIVE:-1}
# 1: the Wine server is started once and kept for every install, so that no install
# pays for Wine starting its server and desktop (Windows has neither); 0: as Wine
# does by itself, a server that ends a few seconds after its last program.
KEEP_SERVER=${KEEP_SERVER:-1}
KEZ=${KEZ:-$ROOT/build/host/kez}
STUB=${STUB:-$ROOT/build/win32/kezsfx.exe}
UIDRIVER=$ROOT/build/win32/tests/uidriver/uidriver.exe
DLLS=${DLLS:-/usr/lib/i386-linux-gnu/wine/i386-windows}
: "${DISPLAY:?a display is needed (e.g. Xvfb :94 &, then DISPLAY=:94)}"

if ! command -v makensis > /dev/null; then
    echo "installing makensis (Debian's nsis) for the comparison" >&2
    apt-get install -y nsis > /dev/null
fi
source "$ROOT/scripts/wine-env.sh"
kez_wine_prefix

TREE=$WORK/tree
mkdir -p "$WORK"
if [ ! -d "$TREE" ]; then
    mkdir -p "$TREE/bin" "$TREE/doc"
    total=0
    for f in $(ls "$DLLS"/*.dll | LC_ALL=C sort); do
        s=$(stat -c %s "$f")
        [ $((total + s)) -gt 60000000 ] && break
        cp "$f" "$TREE/bin/"
        total=$((total + s))
    done
    find /usr/share/doc -type f ! -name '*.gz' ! -name '*.png' ! -name '*.gif' ! -name '*.jpg' \
        ! -name '*.ico' ! -name '*.pdf' ! -name '*.bz2' ! -name '*.xz' ! -name '*.zip' | LC_ALL=C sort |
        awk '{ k = tolower($0); if (!(k in seen)) { seen[k] = 1; print } }' | head -2000 |
        while IFS= read -r f; do
            rel=${f#/usr/share/doc/}
            mkdir -p "$TREE/doc/$(dirname "$rel")"
            cp "$f" "$TREE/doc/$rel"
        done
fi
echo "tree: $(find "$TREE" -type f | wc -l) files, $(du -sb "$TREE" | cut -f1) bytes"

now() { date +%s.%N; }
seconds() { echo "$2 - $1" | bc; }
winpath() { echo "Z:${1//\//\\}"; }

# Builds: name -> installer, build seconds.
declare -A EXE BUILD
cat > "$WORK/bench.nsi" << EOF
Unicode true
SetCompressor /SOLID lzma
Name "Bench"
OutFile "$WORK/nsis.exe"
InstallDir "\$TEMP\\bench"
RequestExecutionLevel user
Page directory
Page instfiles
Section
  SetOutPath "\$INSTDIR"
  File /r "$TREE/*"
SectionEnd
EOF
rm -f "$WORK/nsis.exe"
t0=$(now)
makensis -V1 "$WORK/bench.nsi" > /dev/null
BUILD[nsis]=$(seconds "$t0" "$(now)")
echo "build nsis: ${BUILD[nsis]} s, $(stat -c %s "$WORK/nsis.exe") bytes"
EXE[nsis]=$WORK/nsis.exe
NAMES="nsis"
for run in $RUNS; do
    name=kez${run//[:-]/_}
    exe=$WORK/$name.exe
    switches=${run//:/ }
    [ "$run" = default ] && switches=
    rm -f "$exe"
    t0=$(now)
    # shellcheck disable=SC2086
    "$KEZ" a -sfx="$STUB" $switches -ep1 "$exe" "$TREE/" > /dev/null
    BUILD[$name]=$(seconds "$t0" "$(now)")
    echo "build $name: ${BUILD[$name]} s, $(stat -c %s "$exe") bytes"
    EXE[$name]=$exe
    NAMES="$NAMES $name"
done

# One install into a fresh folder; prints its wall seconds.
silent_install() {
    local name=$1 dest=$WORK/dest t0
    rm -rf "$dest" && mkdir -p "$dest"
    # The last install's data on disk first: its write-back is not the next one's time.
    sync
    t0=$(now)
    if [ "$name" = nsis ]; then
        (cd "$dest" && wine "${EXE[$name]}" /S "/D=$(winpath "$dest")" < /dev/null > /dev/null 2>&1)
    else
        (cd "$dest" && wine "${EXE[$name]}" /s < /dev/null > /dev/null 2>&1)
    fi
    local t=$(seconds "$t0" "$(now)")
    local n=$(find "$dest" -type f | wc -l)
    [ "$n" -ge "$(find "$TREE" -type f | wc -l)" ] || { echo "$name installed only $n files" >&2; exit 1; }
    echo "$t"
}

# Install pressed -> done, through the UI driver; prints seconds.
interactive_install() {
    local name=$1 dest=$WORK/dest commands out args=()
    rm -rf "$dest" && mkdir -p "$dest"
    if [ "$name" = nsis ]; then
        # The directory page shows /D='s folder; Install, then its button turns into Close.
        args=("/D=$(winpath "$dest")")
        commands="wait-window Bench Setup: Installation Folder; elapsed; click 1; wait-disabled 1; wait-enabled 1; elapsed; click 1; wait-exit"
    else
        commands="wait-dialog STARTDLG; set 101 $(winpath "$dest"); elapsed; click 1; wait-exit; elapsed"
    fi
    out=$(cd "$dest" && wine "$UIDRIVER" --timeout 600 run "${EXE[$name]}" "${args[@]}" -- "$commands" < /dev/null 2>&1 | tr -d '\r')
    echo "$out" | grep -q FAILED && { echo "$name: $out" >&2; exit 1; }
    echo "$out" | awk '/^elapsed:/ { t[n++] = $2 } END { printf "%.2f\n", (t[1] - t[0]) / 1000 }'
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# ROUNDS rounds of RUN for every installer in turn (alternating, so that a change in
# the machine's load falls on all of them), each time added to the array TIMES.
alternate() {
    local kind=$1 rounds=$2 run=$3 t
    local -n times=$4
    for i in $(seq "$rounds"); do
        for name in $NAMES; do
            t=$($run "$name")
            echo "$kind $name: $t s"
            times[$name]="${times[$name]:-} $t"
        done
    done
}

declare -A SILENT INTER
if [ "$KEEP_SERVER" = 1 ]; then
    wineserver -p
    trap 'wineserver -k 2> /dev/null || true' EXIT
    WINEDEBUG=-all wine cmd /c exit < /dev/null > /dev/null 2>&1
fi
alternate silent "$REPEAT" silent_install SILENT
alternate interactive "$INTERACTIVE" interactive_install INTER

nsize=$(stat -c %s "${EXE[nsis]}")
nsilent=$(echo "${SILENT[nsis]}" | median)
printf "%-16s %12s %7s %8s %7s  %-24s %9s %7s\n" installer bytes "x nsis" build "x nsis" "silent runs (s)" median "x nsis"
for name in $NAMES; do
    size=$(stat -c %s "${EXE[$name]}")
    s=$(echo "${SILENT[$name]}" | median)
    printf "%-16s %12d %7.2f %7.1fs %7.2f  %-24s %8.2fs %7.2f\n" "$name" "$size" "$(echo "$size / $nsize" | bc -l)" \
        "${BUILD[$name]}" "$(echo "${BUILD[$name]} / ${BUILD[nsis]}" | bc -l)" \
        "$(printf '%.1f ' ${SILENT[$name]})" "$s" "$(echo "$s / $nsilent" | bc -l)"
done
[ "$INTERACTIVE" -gt 0 ] || exit 0
ninter=$(echo "${INTER[nsis]}" | median)
echo "interactive (Install pressed -> done, median of $INTERACTIVE):"
for name in $NAMES; do
    s=$(echo "${INTER[$name]}" | median)
    printf "  %-16s %7.2fs  x nsis %.2f   (%s)\n" "$name" "$s" "$(echo "$s / $ninter" | bc -l)" "$(printf '%.1f ' ${INTER[$name]})"
done
