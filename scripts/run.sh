#!/usr/bin/env bash
# Builds kvxcfg and starts it on a freshly generated sample KVX.COM in a
# scratch directory; your own files are not touched. Arguments (a definition
# file, options) are passed on to kvxcfg.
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

# kvxcfg runs in the scratch directory, so the definition file named here is
# passed with its absolute path. kvxcfg adds .KVX to a name without a period,
# its directories included; the absolute path may hold one (a versioned
# checkout), so .KVX is added here to the name as typed, as kvxcfg would, and
# kvxcfg then finds the file in any letter case as for the name typed.
absolute_definition() {
    local name=$1 dir
    [[ $name == *.* ]] || name+=.KVX
    dir=$(cd "$(dirname "$name")" 2>/dev/null && pwd) || dir=$(dirname "$name")
    [[ $dir == /* ]] || dir=$PWD/$dir
    echo "$dir/$(basename "$name")"
}
args=()
takes_argument=no
for a in "$@"; do
    if [ $takes_argument = no ] && [[ $a != -* ]]; then a=$(absolute_definition "$a"); fi
    # The options whose argument is the next one (their = forms start with -).
    case $a in -f | --file | -i | --image | --set | -p | --printer | --family) takes_argument=yes ;; *) takes_argument=no ;; esac
    args+=("$a")
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvxcfg-sample.XXXXXX")
"$top/build/kvx-sample" "$scratch/KVX.COM"
# Said before the screen opens and again after it, where the screen has
# covered the first.
echo "run.sh: starting $top/build/kvxcfg on the sample $scratch/KVX.COM"
cd "$scratch"
status=0
"$top/build/kvxcfg" "${args[@]}" || status=$?
echo "run.sh: kvxcfg ended with status $status; the sample stays in $scratch"
echo "run.sh: to try the README's examples there: cd $scratch && PATH=$top/build:\$PATH"
exit $status
