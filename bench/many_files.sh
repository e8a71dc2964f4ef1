#!/bin/bash
# Peak memory with many small files: `kez a` (one thread and two) on a tree of
# COUNT files of a few bytes each in folders of 1,000, then the installer made of
# it run silently under Wine (peak resident memory of the installer's process,
# sampled twice a second from /proc). Needs a display for Wine (xvfb-run).
#
#   bench/many_files.sh [KEZ] [STUB] [WORK_DIR] [COUNT]
#   e.g. xvfb-run -n 93 -s "-screen 0 1024x768x24" bench/many_files.sh build/host/kez build/win32/kezsfx.exe /tmp/kez_many 100000
set -euo pipefail
KEZ=$(realpath "${1:-build/host/kez}")
STUB=$(realpath "${2:-build/win32/kezsfx.exe}")
WORK=${3:-/tmp/kez_many}
COUNT=${4:-100000}
WINE_RUN=$(realpath "$(dirname "$0")/../scripts/wine-run.sh")
TREE=$WORK/tree-$COUNT
mkdir -p "$WORK"

if [ ! -d "$TREE" ]; then
    python3 - "$TREE" "$COUNT" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "d%03d" % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%04d.txt" % (i % 1000)), "w") as f:
        f.write("file %d\n" % i)
EOF
fi
echo "tree: $COUNT files"

for threads in 1 2; do
    rm -f "$WORK/a.kez"
    /usr/bin/time -f "kez a -mt$threads: %e s wall, peak %M KiB" "$KEZ" a -mt$threads -ep1 "$WORK/a.kez" "$TREE/" > /dev/null
done

rm -f "$WORK/setup.exe"
"$KEZ" a -sfx="$STUB" -ep1 "$WORK/setup.exe" "$TREE/" > /dev/null
DEST=$WORK/installed
rm -rf "$DEST"
mkdir -p "$DEST"
start=$(date +%s.%N)
(cd "$DEST" && "$WINE_RUN" "$WORK/setup.exe" /s) &
runner=$!
peak=0
while kill -0 $runner 2>/dev/null; do
    for p in $(pgrep -f "$WORK/setup.exe" || true); do
        v=$(awk '/VmHWM/{print $2}' /proc/$p/status 2>/dev/null || true)
        [ -n "$v" ] && [ "$v" -gt "$peak" ] && peak=$v
    done
    sleep 0.5
done
code=0
wait $runner || code=$?
end=$(date +%s.%N)
printf "installer /s: exit %d, %.1f s wall, peak %d KiB, %d files installed\n" "$code" \
    "$(echo "$end - $start" | bc -l)" "$peak" "$(find "$DEST" -type f | wc -l)"
