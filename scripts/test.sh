#!/usr/bin/env bash
# Builds kvxcfg with warnings as errors and runs every test twice: in a normal
# build, then in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
jobs=$(nproc)

run_suite() {
    local dir=$1; shift
    echo "== building $dir"
    cmake -S "$top" -B "$top/$dir" -G Ninja -DKVXCFG_WERROR=ON "$@" >/dev/null
    cmake --build "$top/$dir" -j "$jobs"
    echo "== testing $dir"
    ctest --test-dir "$top/$dir" -j "$jobs" --output-on-failure --timeout 300
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DKVXCFG_SANITIZE=ON
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
