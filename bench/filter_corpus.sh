#!/bin/bash
# The x86 filter on real machine code: builds two corpora from this machine, packs each
# with and without filters, and compares sizes and decoding CPU time
# (best and mean of ROUNDS, the two archives decoded in turn).
#   pe:  32-bit Windows DLLs and programs (MinGW runtime DLLs, then Wine's i386 DLLs
#        and programs in name order), debug sections stripped as shipped programs are
#   elf: x86-64 ELF programs from /usr/bin in name order
#
#   bench/filter_corpus.sh [BUILD_DIR] [WORK_DIR] [LEVELS] [ROUNDS]
#   e.g. bench/filter_corpus.sh build-fbench-host /tmp/filter_corpus "1 3" 3
set -euo pipefail
BUILD=${1:-build-fbench-host}
WORK=${2:-/tmp/filter_corpus}
LEVELS=${3:-3}
ROUNDS=${4:-3}
BENCH=$BUILD/bench/filter_corpus_bench
LIMIT=${CORPUS_BYTES:-40000000}
STRIP=$(command -v i686-w64-mingw32-strip || true)
mkdir -p "$WORK"

is_pe() { [ "$(head -c 2 "$1" | od -An -c | tr -d ' ')" = "MZ" ]; }
is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' ')" = "7f454c46" ]; }

# Files from stdin into $WORK/$1.tar until about LIMIT bytes; PE files stripped of debug data.
build_corpus() {
    local name=$1 dir=$WORK/$1.files total=0 f out s
    rm -rf "$dir" && mkdir -p "$dir"
    while IFS= read -r f; do
        out=$dir/$(basename "$f")
        [ -e "$out" ] && continue
        if [ "$name" = pe ]; then
            is_pe "$f" || continue
            if [ -n "$STRIP" ]; then "$STRIP" --strip-debug -o "$out" "$f" 2>/dev/null || cp "$f" "$out"; else cp "$f" "$out"; fi
        else
            is_elf "$f" || continue
            cp "$f" "$out"
        fi
        s=$(stat -c %s "$out")
        if [ $((total + s)) -gt "$LIMIT" ]; then rm -f "$out"; continue; fi
        total=$((total + s))
        [ $total -gt $((LIMIT - 200000)) ] && break
    done
    (cd "$dir" && ls | sort > ../$name.list && tar cf "../$name.tar" -T ../$name.list)
}

if [ ! -f "$WORK/pe.tar" ]; then
    {
        ls /usr/lib/gcc/i686-w64-mingw32/*-posix/*.dll /usr/i686-w64-mingw32/lib/*.dll 2>/dev/null || true
        find /usr/lib/i386-linux-gnu/wine/i386-windows -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) | sort
    } > "$WORK/pe.candidates"
    build_corpus pe < "$WORK/pe.candidates"
fi
if [ ! -f "$WORK/elf.tar" ]; then
    find /usr/bin -maxdepth 1 -type f -size -8M | sort > "$WORK/elf.candidates"
    build_corpus elf < "$WORK/elf.candidates"
fi

# Each corpus two ways: its files as the entries of one solid run (as `kez a -s` packs
# them) and the tar as one entry.
for corpus in pe elf; do
    tar=$WORK/$corpus.tar
    [ -s "$tar" ] || { echo "$corpus: no files found"; continue; }
    echo "== $corpus: $(stat -c %s "$tar") bytes, $(wc -l < "$WORK/$corpus.list") files"
    mapfile -t files < <(sed "s|^|$WORK/$corpus.files/|" "$WORK/$corpus.list")
    for level in $LEVELS; do
        for layout in solid tar; do
            base=$WORK/$corpus.$layout.m$level
            if [ $layout = solid ]; then
                "$BENCH" pack "$level" plain solid "$base.plain" "${files[@]}"
                "$BENCH" pack "$level" filters solid "$base.filters" "${files[@]}"
            else
                "$BENCH" pack "$level" plain "$base.plain" "$tar"
                "$BENCH" pack "$level" filters "$base.filters" "$tar"
            fi
            "$BENCH" compare "$base.plain" "$base.filters" "$ROUNDS"
        done
    done
    "$BENCH" x86 "$tar" "$ROUNDS"
done
