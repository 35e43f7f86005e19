#!/usr/bin/env bash
# Installs what building and testing kvxcfg needs on Debian, if it is missing.
# As root it runs apt-get; otherwise it prints the apt-get line to run. The
# tests take setpriv and unshare from util-linux and mount from mount, to run
# kvxcfg as an ordinary user and on a small full file system.
set -euo pipefail

# lintian: a test checks the Debian package with it.
# mtools: kvxcfg reads and writes KVX.COM inside DOS disk images with it;
# dosfstools: the tests make such images.
# libcairo2-dev, libfontconfig-dev, zlib1g-dev: --preview draws its pictures with cairo
# (fontconfig: its caches are freed at the end) and reads
# the gzip-compressed console fonts with zlib; console-data (the console
# fonts the dots come from) and fonts-dejavu-core (DejaVu Sans Mono) are
# read at run time; poppler-utils: a test counts a PDF's pages with pdfinfo.
packages=(g++ cmake ninja-build pkg-config libncurses-dev libgtest-dev libvterm-dev dpkg-dev lintian util-linux mount mtools dosfstools
          libcairo2-dev libfontconfig-dev zlib1g-dev console-data fonts-dejavu-core poppler-utils)
if [ "${1:-}" = "--fuzz" ]; then packages+=(clang libclang-rt-14-dev); fi
if [ "${1:-}" = "--bench" ]; then packages+=(valgrind); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
    echo "kvxcfg needs these Debian packages; run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
