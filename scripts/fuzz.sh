#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/*_fuzz.cpp) with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/, and runs each
# for SECONDS (default 60) from its seed corpus in fuzz/corpus/<name>/.
# Fails when a target crashes, leaks, hangs or reports a sanitizer error.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$top/scripts/setup.sh" --fuzz
build="$top/build-fuzz"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKVXCFG_FUZZ=ON -DKVXCFG_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_targets

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for source in "$top"/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    seeds="$top/fuzz/corpus/${name%_fuzz}"
    work="$build/corpus/${name%_fuzz}"     # new inputs go here, not into the repo
    artifacts="$build/artifacts/$name"
    mkdir -p "$work" "$artifacts"
    echo "== $name for ${seconds}s"
    inputs=("$work")
    [ -d "$seeds" ] && inputs+=("$seeds")
    if ! "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
            -artifact_prefix="$artifacts/" "${inputs[@]}"; then
        echo "== $name FAILED; inputs that failed are in $artifacts" >&2
        failed+=("$name")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing passed"
