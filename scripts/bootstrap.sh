#!/usr/bin/env bash
# Installs what the build and the tests need, and only what is missing.
# Safe to run again and again; runs without a terminal (CI runs as root, no stdin).
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "bootstrap: adding the i386 architecture"
    $SUDO dpkg --add-architecture i386
    need_update=1
fi

for p in cmake ninja-build g++ make g++-mingw-w64-i686 binutils-mingw-w64-i686 \
         wine wine32:i386 xvfb xauth googletest python3 gzip xz-utils zstd \
         osslsigncode openssl python3-pefile; do  # pefile: tests read installers back
    have_pkg "$p" || need+=("$p")
done

if [ ${#need[@]} -gt 0 ]; then
    echo "bootstrap: installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq </dev/null
    $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null >/dev/null
fi

# The posix thread model of MinGW: GoogleTest needs std::mutex.
if [ "$(readlink -f /usr/bin/i686-w64-mingw32-g++-posix 2>/dev/null)" = "" ]; then
    echo "bootstrap: i686-w64-mingw32-g++-posix missing after install" >&2
    exit 1
fi
echo "bootstrap: ok"
