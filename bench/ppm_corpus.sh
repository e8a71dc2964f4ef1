#!/bin/bash
# Text corpus from this machine (man pages and /usr/share/doc, decompressed, about
# 40 MB in one file) packed with the PPM coder and with 7-Zip's PPMd at the same
# order and memory, and with bzip2 -9 for size. Decoding times are the best CPU
# time (user + system, so that other load on the machine counts less) of RUNS runs
# (default 5):
# ppm_bench unpack (through the LZ decoder, CRC checked, no output file) against
# `7zz t`.
#
#   bench/ppm_corpus.sh [BUILD_DIR] [WORK_DIR] ["ORDER:MB ..."]
#   e.g. bench/ppm_corpus.sh build-ppm-host /tmp/ppm_corpus "6:16 8:64 16:128"
set -euo pipefail
BUILD=${1:-build-ppm-host}
WORK=${2:-/tmp/ppm_corpus}
SETTINGS=${3:-"6:16 8:64"}
BENCH=$BUILD/bench/ppm_bench
mkdir -p "$WORK"
CORPUS=$WORK/corpus.txt

# 7-Zip is only a yardstick here, never a dependency of the product.
SEVENZ=$(command -v 7zz || command -v 7z || true)
if [ -z "$SEVENZ" ]; then
    apt-get install -y 7zip > /dev/null
    SEVENZ=$(command -v 7zz || command -v 7z)
fi

if [ ! -f "$CORPUS" ]; then
    : > "$CORPUS"
    limit=42000000
    while IFS= read -r f; do
        case "$f" in
            *.gz) zcat "$f" 2>/dev/null >> "$CORPUS" || true ;;
            *) grep -Iq . "$f" 2>/dev/null && cat "$f" >> "$CORPUS" ;;
        esac
        [ "$(stat -c %s "$CORPUS")" -gt "$limit" ] && break
    done < <( { find /usr/share/man/man1 /usr/share/man/man3 /usr/share/man/man5 /usr/share/man/man7 /usr/share/man/man8 -type f -name '*.gz' | sort;
                find /usr/share/doc -type f ! -name '*.png' ! -name '*.jpg' ! -name '*.svg' ! -name '*.bz2' ! -name '*.xz' | sort; } )
fi
SIZE=$(stat -c %s "$CORPUS")
echo "corpus: $SIZE bytes"

RUNS=${RUNS:-5}
best3() {  # best CPU time (user + system) of $RUNS runs of "$@", output discarded
    local best=999999 t
    for _ in $(seq "$RUNS"); do
        /usr/bin/time -f "%U %S" -o "$WORK/time.txt" "$@" > /dev/null 2>&1
        t=$(awk '{print $1 + $2}' "$WORK/time.txt")
        best=$(echo "$t $best" | awk '{print ($1 < $2) ? $1 : $2}')
    done
    echo "$best"
}

bzip2 -9 -c "$CORPUS" > "$WORK/corpus.bz2"
BZ=$(stat -c %s "$WORK/corpus.bz2")
BZD=$(best3 bzip2 -d -c "$WORK/corpus.bz2")
printf "bzip2 -9:        %10d bytes  ratio %.4f  unpack %6.3f s\n" "$BZ" "$(echo "$BZ/$SIZE" | bc -l)" "$BZD"

for s in $SETTINGS; do
    order=${s%%:*}; mb=${s##*:}
    rm -f "$WORK/corpus-$order-$mb.7z"
    t0=$(date +%s.%N)
    "$SEVENZ" a -bd -m0=PPMd:o=$order:mem=${mb}m -mmt1 "$WORK/corpus-$order-$mb.7z" "$CORPUS" > /dev/null
    t1=$(date +%s.%N)
    SZ=$(stat -c %s "$WORK/corpus-$order-$mb.7z")
    SZD=$(best3 "$SEVENZ" t -bd "$WORK/corpus-$order-$mb.7z")
    printf "7z PPMd o%-2d %3dM: %10d bytes  ratio %.4f  pack %6.2f s  test %6.3f s\n" "$order" "$mb" "$SZ" \
        "$(echo "$SZ/$SIZE" | bc -l)" "$(echo "$t1-$t0" | bc -l)" "$SZD"

    "$BENCH" pack "$order" "$mb" "$WORK/corpus-$order-$mb.ppm" "$CORPUS"
    PP=$(($(stat -c %s "$WORK/corpus-$order-$mb.ppm") - 24))
    "$BENCH" unpack "$WORK/corpus-$order-$mb.ppm" 3
    PPD=$(best3 "$BENCH" unpack "$WORK/corpus-$order-$mb.ppm" 1)
    printf "kez PPM o%-2d %3dM: %10d bytes  ratio %.4f  unpack %6.3f s  %.3fx bzip2 size  %.2fx 7z test speed\n" \
        "$order" "$mb" "$PP" "$(echo "$PP/$SIZE" | bc -l)" "$PPD" "$(echo "$PP/$BZ" | bc -l)" "$(echo "$SZD/$PPD" | bc -l)"
done
