#!/usr/bin/env bash
# lintian -I --pedantic on the package that `cpack -G DEB` makes in the build
# tree: no error, no warning, and no note either (a missing hardening flag is
# only a note); the notes the package keeps are overridden, with their
# reasons, in packaging/kvxcfg.lintian-overrides (installed in it).
#   lintian_check.sh BUILD-DIR VERSION
set -euo pipefail
build=$1 version=$2
command -v lintian >/dev/null || { echo "lintian is missing: scripts/setup.sh installs it"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/kvxcfg_"$version"_*.deb)
[ -f "${debs[0]}" ] || { echo "no kvxcfg_${version}_*.deb in:"; ls "$out"; exit 1; }
# An override that no longer matches is itself a note (unused-override), so it fails too.
status=0
lintian -I --pedantic --fail-on error,warning,info,pedantic "${debs[0]}" >"$out/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$out/lintian.log" || true
[ "$status" -eq 0 ] && echo "ok: lintian accepts $(basename "${debs[0]}")"
exit "$status"
