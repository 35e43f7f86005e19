#!/usr/bin/env bash
# Builds kvxcfg, the floor programs and the benchmark in build-bench (Release),
# kvxcfg once more as the README builds it (RelWithDebInfo, in build-install,
# for the installed size), and prints the benchmark's tables (Markdown).
# Arguments go to kvxbench: --runs N (first frames and command-line runs of
# each program, default 21), --no-callgrind, --bytes (every key's bytes,
# escaped), --no-loader (skip the definition file loader), --no-terminal
# (only the loader, --show/--apply, the saves into disk images and the installed
# size), --no-images (skip the saves into disk images).
# Exit status 1 when a target is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --bench
cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKVXCFG_BENCH=ON -DKVXCFG_TESTS=OFF >/dev/null
cmake --build "$top/build-bench" -j "$(nproc)" >/dev/null
cmake -S "$top" -B "$top/build-install" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVXCFG_TESTS=OFF >/dev/null
cmake --build "$top/build-install" -j "$(nproc)" >/dev/null  # kvxcfg and the files installed with it
exec "$top/build-bench/bench/kvxbench" --install-from "$top/build-install" "$@"
