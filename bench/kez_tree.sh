#!/bin/bash
# Builds a tree like an installer's payload from this machine (eight large programs
# from /usr/bin, about 30 MB of text files from /usr/share) and times `kez a` at the
# given switches against tar with gzip -6 (and, with FULL=1, xz -6 and zstd -19):
# CPU seconds (user + system), packed size and (for kez) wall time and peak
# resident memory of one run each. A run is the switches joined by ':'; kez packs
# on every processor unless a run says -mtN.
#
#   bench/kez_tree.sh [KEZ] [WORK_DIR] [RUNS]
#   e.g. bench/kez_tree.sh build/host/kez /tmp/kez_tree "-m1 -m1:-s -m3 -m3:-mt1"
# With DECODE="-m1 -m3" it also times `kez t` of those runs' archives against gzip -d;
# with REPEAT=3 every kez run is made three times and the median (by wall time) shown.
set -euo pipefail
KEZ=$(realpath "${1:-build/host/kez}")
WORK=${2:-/tmp/kez_tree}
RUNS=${3:-"-m1 -m1:-s -m3"}
TREE=$WORK/tree
mkdir -p "$WORK"

if [ ! -d "$TREE" ]; then
    mkdir -p "$TREE/bin" "$TREE/text"
    find /usr/bin -maxdepth 1 -type f -size +4M -size -12M | sort | head -8 | xargs -I{} cp {} "$TREE/bin/"
    total=0
    while IFS= read -r f; do
        s=$(stat -c %s "$f")
        [ $((total + s)) -gt 30000000 ] && break
        mkdir -p "$TREE/text/$(dirname "${f#/usr/share/}")"
        cp "$f" "$TREE/text/${f#/usr/share/}"
        total=$((total + s))
    done < <(find /usr/share/perl /usr/share/vim /usr/share/i18n -type f \
                 ! -name '*.gz' ! -name '*.png' ! -name '*.bz2' | sort)
fi
SIZE=$(du -sb "$TREE" | cut -f1)
echo "tree: $SIZE bytes ($(find "$TREE" -type f | wc -l) files)"

cpu() {  # CPU seconds (user + system) of "$@"
    { /usr/bin/time -f "%U %S" "$@" > /dev/null; } 2>&1 | tail -1 | awk '{print $1 + $2}'
}
row() {  # name cpu bytes
    printf "%-12s %7.2f s CPU  %10d bytes  ratio %.4f\n" "$1" "$2" "$3" "$(echo "$3/$SIZE" | bc -l)"
}

tar cf "$WORK/tree.tar" -C "$WORK" tree
T=$(cpu sh -c "gzip -6 -c '$WORK/tree.tar' > '$WORK/tree.tar.gz'")
row "gzip -6" "$T" "$(stat -c %s "$WORK/tree.tar.gz")"
if [ "${FULL:-0}" = 1 ]; then
    T=$(cpu sh -c "xz -6 -T1 -c '$WORK/tree.tar' > '$WORK/tree.tar.xz'")
    row "xz -6" "$T" "$(stat -c %s "$WORK/tree.tar.xz")"
    T=$(cpu sh -c "zstd -q -19 -T1 -c '$WORK/tree.tar' > '$WORK/tree.tar.zst'")
    row "zstd -19" "$T" "$(stat -c %s "$WORK/tree.tar.zst")"
fi
# With REPEAT=N each kez run is made N times and the run of median wall time is
# shown (the archive is the same bytes each time).
REPEAT=${REPEAT:-1}
for run in $RUNS; do
    out="tree${run//[:-]/_}.kez"
    read -r T M W < <(for i in $(seq "$REPEAT"); do
                          rm -f "$WORK/$out"
                          (cd "$WORK" && { /usr/bin/time -f "%U %S %M %e" "$KEZ" a ${run//:/ } "$out" tree > /dev/null; } 2>&1 |
                               tail -1 | awk '{print $1 + $2, $3, $4}') || true
                      done | sort -n -k3 | sed -n "$(( (REPEAT + 1) / 2 ))p")
    printf "%s  wall %6.2f s  peak %.0f MiB\n" "$(row "kez ${run//:/ }" "$T" "$(stat -c %s "$WORK/$out")")" "$W" \
        "$(echo "$M/1024" | bc -l)"
done
# Decoding: kez t of the archives of the runs named in DECODE (best of 3 CPU
# times), against gzip -d of the tar.
if [ -n "${DECODE:-}" ]; then
    best() {  # best CPU seconds of three runs of "$@"
        for i in 1 2 3; do cpu "$@"; done | sort -n | head -1
    }
    printf "%-12s %7.2f s CPU\n" "gzip -d" "$(best sh -c "gzip -d -c '$WORK/tree.tar.gz' > /dev/null")"
    for run in $DECODE; do
        printf "%-12s %7.2f s CPU\n" "kez t ${run//:/ }" "$(best "$KEZ" t "$WORK/tree${run//[:-]/_}.kez")"
    done
fi
