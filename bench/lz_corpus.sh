#!/bin/bash
# Builds a mixed corpus from this machine (executables from /usr/bin, text from
# /usr/share) as one tar file and compares the LZ coder with gzip -9 and xz on it:
# packed size, packing time, decoding time (best of 3) and decoding peak memory.
#
#   bench/lz_corpus.sh [BUILD_DIR] [WORK_DIR] [LEVELS]
#   e.g. bench/lz_corpus.sh build-lz-host /tmp/lz_corpus "1 3 5"
set -euo pipefail
BUILD=${1:-build-lz-host}
WORK=${2:-/tmp/lz_corpus}
LEVELS=${3:-"1 3 5"}
BENCH=$BUILD/bench/lz_bench
mkdir -p "$WORK"
CORPUS=$WORK/corpus.tar

if [ ! -f "$CORPUS" ]; then
    : > "$WORK/list"
    total=0
    # About 45 MB of executables and libraries in name order, then about 45 MB of text.
    while IFS= read -r f; do
        s=$(stat -c %s "$f")
        [ $((total + s)) -gt 47000000 ] && continue
        echo "$f" >> "$WORK/list"
        total=$((total + s))
    done < <(find /usr/bin -maxdepth 1 -type f -size -8M | sort)
    total=0
    while IFS= read -r f; do
        s=$(stat -c %s "$f")
        [ $((total + s)) -gt 45000000 ] && break
        echo "$f" >> "$WORK/list"
        total=$((total + s))
    done < <(find /usr/share/perl /usr/share/vim /usr/share/cmake-3.25 /usr/share/i18n -type f \
                 ! -name '*.gz' ! -name '*.png' ! -name '*.bz2' | sort)
    tar cf "$CORPUS" -T "$WORK/list" 2>/dev/null
fi
SIZE=$(stat -c %s "$CORPUS")
echo "corpus: $SIZE bytes ($(wc -l < "$WORK/list") files)"

# Best of three runs of "$@" (output discarded): wall seconds, CPU seconds (user +
# system; on a shared machine the fairer figure), peak RSS in KiB of the last run.
best3() {
    local best=999999 bestCpu=999999 t u s m
    for _ in 1 2 3; do
        read -r t u s m < <( { /usr/bin/time -f "%e %U %S %M" "$@" > /dev/null; } 2>&1 | tail -1 )
        best=$(echo "$t $best" | awk '{print ($1 < $2) ? $1 : $2}')
        bestCpu=$(echo "$u $s $bestCpu" | awk '{c = $1 + $2; print (c < $3) ? c : $3}')
    done
    echo "$best $bestCpu $m"
}

cpu() {  # CPU seconds (user + system) of one run of "$@", output to $OUT
    { /usr/bin/time -f "%U %S" "$@" > "$OUT"; } 2>&1 | tail -1 | awk '{print $1 + $2}'
}

row() {  # name size packCpu unpackWall unpackCpu peakKiB
    printf "%-9s %10d bytes  ratio %.4f  pack %7.2f s CPU  unpack %6.3f s wall, %6.3f s CPU = %6.1f MB/s  peak %6.1f MiB\n" \
        "$1" "$2" "$(echo "$2/$SIZE" | bc -l)" "$3" "$4" "$5" "$(echo "$SIZE/$5/1000000" | bc -l)" "$(echo "$6/1024" | bc -l)"
}

OUT="$WORK/corpus.tar.gz" GZP=$(OUT="$WORK/corpus.tar.gz" cpu gzip -9 -c "$CORPUS")
GZ=$(stat -c %s "$WORK/corpus.tar.gz")
read -r GZD GZC GZM < <(best3 gzip -d -c "$WORK/corpus.tar.gz")
row "gzip -9" "$GZ" "$GZP" "$GZD" "$GZC" "$GZM"

if [ "${SKIP_XZ:-0}" != 1 ]; then
    XZP=$(OUT="$WORK/corpus.tar.xz" cpu xz -6 -T1 -c "$CORPUS")
    XZ=$(stat -c %s "$WORK/corpus.tar.xz")
    read -r XZD XZC XZM < <(best3 xz -d -T1 -c "$WORK/corpus.tar.xz")
    row "xz -6" "$XZ" "$XZP" "$XZD" "$XZC" "$XZM"
fi

for level in $LEVELS; do
    LZP=$(OUT=/dev/null cpu "$BENCH" pack "$level" "$WORK/corpus.lz$level" "$CORPUS")
    LZ=$(($(stat -c %s "$WORK/corpus.lz$level") - 24))  # less the bench container's fields
    read -r LZD LZC LZM < <(best3 "$BENCH" unpack "$WORK/corpus.lz$level" 1)
    "$BENCH" unpack "$WORK/corpus.lz$level" 1 | grep -q "CRC ok" || echo "level $level: CRC MISMATCH"
    row "lz -m$level" "$LZ" "$LZP" "$LZD" "$LZC" "$LZM"
    printf "          %.3fx gzip -9 size, %.2fx gzip -d speed (CPU), %.2fx (wall)\n" \
        "$(echo "$LZ/$GZ" | bc -l)" "$(echo "$GZC/$LZC" | bc -l)" "$(echo "$GZD/$LZD" | bc -l)"
done
