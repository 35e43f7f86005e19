#!/usr/bin/env bash
# lintian -I --pedantic on the package that `cpack -G DEB` makes in the build
# tree: no error and no warning; the notes the package keeps are overridden,
# with their reasons, in packaging/kvxcfg.lintian-overrides (installed in it).
#   lintian_check.sh BUILD-DIR VERSION
set -euo pipefail
build=$1 version=$2
command -v lintian >/dev/null || { echo "lintian is missing: scripts/setup.sh installs it"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/kvxcfg_"$version"_*.deb)
[ -f "${debs[0]}" ] || { echo "no kvxcfg_${version}_*.deb in:"; ls "$out"; exit 1; }
# Every tag is shown, overridden ones too (as O:), so that a failure tells all.
status=0
lintian -I --pedantic --show-overrides --fail-on error,warning "${debs[0]}" >"$out/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$out/lintian.log" || true
# An override that no longer matches is a fault of the override file.
if grep -qE '^[A-Z]: kvxcfg: (unused-override|mismatched-override)' "$out/lintian.log"; then status=1; fi
[ "$status" -eq 0 ] && echo "ok: lintian accepts $(basename "${debs[0]}")"
exit "$status"
