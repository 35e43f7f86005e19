#!/usr/bin/env bash
# Builds kvxcfg, the floor program and the benchmark in build-bench (Release)
# and prints the benchmark's tables (Markdown). Arguments go to kvxbench:
# --runs N (first frames of each program, default 21), --no-callgrind, --bytes
# (every key's bytes, escaped). Exit status 1 when a target is missed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --bench
cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKVXCFG_BENCH=ON -DKVXCFG_TESTS=OFF >/dev/null
cmake --build "$top/build-bench" -j "$(nproc)" >/dev/null
exec "$top/build-bench/bench/kvxbench" "$@"
