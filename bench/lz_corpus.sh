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

best3() {  # best wall time of three runs of "$@", output discarded; also peak RSS of the last
    local best=999999 t m
    for _ in 1 2 3; do
        read -r t m < <( { /usr/bin/time -f "%e %M" "$@" > /dev/null; } 2>&1 | tail -1 )
        best=$(echo "$t $best" | awk '{print ($1 < $2) ? $1 : $2}')
    done
    echo "$best $m"
}

t0=$(date +%s.%N); gzip -9 -c "$CORPUS" > "$WORK/corpus.tar.gz"; t1=$(date +%s.%N)
GZ=$(stat -c %s "$WORK/corpus.tar.gz")
read -r GZD GZM < <(best3 gzip -d -c "$WORK/corpus.tar.gz")
printf "gzip -9:  %10d bytes  ratio %.4f  pack %6.2f s  unpack %6.3f s  %7.1f MB/s  peak %6.1f MiB\n" \
    "$GZ" "$(echo "$GZ/$SIZE" | bc -l)" "$(echo "$t1-$t0" | bc -l)" "$GZD" "$(echo "$SIZE/$GZD/1000000" | bc -l)" "$(echo "$GZM/1024" | bc -l)"

if [ "${SKIP_XZ:-0}" != 1 ]; then
    t0=$(date +%s.%N); xz -6 -T1 -c "$CORPUS" > "$WORK/corpus.tar.xz"; t1=$(date +%s.%N)
    XZ=$(stat -c %s "$WORK/corpus.tar.xz")
    read -r XZD XZM < <(best3 xz -d -T1 -c "$WORK/corpus.tar.xz")
    printf "xz -6:    %10d bytes  ratio %.4f  pack %6.2f s  unpack %6.3f s  %7.1f MB/s  peak %6.1f MiB\n" \
        "$XZ" "$(echo "$XZ/$SIZE" | bc -l)" "$(echo "$t1-$t0" | bc -l)" "$XZD" "$(echo "$SIZE/$XZD/1000000" | bc -l)" "$(echo "$XZM/1024" | bc -l)"
fi

for level in $LEVELS; do
    t0=$(date +%s.%N); "$BENCH" pack "$level" "$WORK/corpus.lz$level" "$CORPUS" > /dev/null; t1=$(date +%s.%N)
    LZ=$(($(stat -c %s "$WORK/corpus.lz$level") - 24))
    read -r LZD LZM < <(best3 "$BENCH" unpack "$WORK/corpus.lz$level" 1)
    "$BENCH" unpack "$WORK/corpus.lz$level" 1 | grep -q "CRC ok" || echo "level $level: CRC MISMATCH"
    printf "lz -m%d:   %10d bytes  ratio %.4f  pack %6.2f s  unpack %6.3f s  %7.1f MB/s  peak %6.1f MiB  (%.3fx gzip size, %.2fx gzip -d speed)\n" \
        "$level" "$LZ" "$(echo "$LZ/$SIZE" | bc -l)" "$(echo "$t1-$t0" | bc -l)" "$LZD" "$(echo "$SIZE/$LZD/1000000" | bc -l)" \
        "$(echo "$LZM/1024" | bc -l)" "$(echo "$LZ/$GZ" | bc -l)" "$(echo "$GZD/$LZD" | bc -l)"
done
