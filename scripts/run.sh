#!/usr/bin/env bash
# Builds kvxcfg and starts it on a freshly generated sample KVX.COM in a
# scratch directory; your own files are not touched. Arguments (a definition
# file) are passed on to kvxcfg.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# The build shows its progress (CMake's and Ninja's own lines). Once it is
# configured, a run only checks that it is up to date: CMake configures again
# by itself when a CMakeLists.txt has changed.
if [ ! -f "$top/build/build.ninja" ]; then
    echo "run.sh: configuring and building kvxcfg in $top/build (the first build takes a minute or two)"
    cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$top/build" --target kvxcfg kvx-sample

args=()
for a in "$@"; do
    if [ -e "$a" ] || [ -e "$a.kvx" ] || [ -e "$a.KVX" ]; then args+=("$(cd "$(dirname "$a")" && pwd)/$(basename "$a")"); else args+=("$a"); fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvxcfg-sample.XXXXXX")
"$top/build/kvx-sample" "$scratch/KVX.COM"
echo "run.sh: starting kvxcfg on the sample $scratch/KVX.COM"
cd "$scratch"
status=0
"$top/build/kvxcfg" "${args[@]}" || status=$?
echo "kvxcfg ended with status $status; the sample stays in $scratch"
exit $status
