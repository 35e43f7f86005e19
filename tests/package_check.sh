#!/usr/bin/env bash
# cpack -G DEB in the build tree makes kvxcfg_<version>_<arch>.deb holding the
# executable and the manual page (with that version), installed under /usr,
# with the dependencies that dpkg-shlibdeps reads from the executable.
#   package_check.sh BUILD-DIR VERSION
set -euo pipefail
build=$1 version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log") || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/kvxcfg_"$version"_*.deb)
[ -f "${debs[0]}" ] || { echo "no kvxcfg_${version}_*.deb in:"; ls "$out"; exit 1; }
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = kvxcfg ] || { echo "package name: $(dpkg-deb -f "$deb" Package)"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "package version: $(dpkg-deb -f "$deb" Version)"; exit 1; }
# Disk images are read and written with mtools: apt installs it with the package.
grep -qw mtools <<<"$(dpkg-deb -f "$deb" Recommends)" ||
    { echo "mtools is not recommended: $(dpkg-deb -f "$deb" Recommends)"; exit 1; }
# The libraries kvxcfg links, curses among them, as dpkg-shlibdeps found them.
depends=$(dpkg-deb -f "$deb" Depends)
grep -qE "(^|, )libncursesw?[0-9]" <<<"$depends" || { echo "curses is not a dependency: $depends"; exit 1; }
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/kvxcfg ./usr/share/man/man1/kvxcfg.1; do
    grep -q " $file\$" <<<"$contents" || { echo "missing $file in:"; echo "$contents"; exit 1; }
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/kvxcfg.1 >"$out/kvxcfg.1"
grep -q "^\.TH KVXCFG 1 .*\"kvxcfg $version\"" "$out/kvxcfg.1" ||
    { echo "the manual page does not carry version $version:"; head -1 "$out/kvxcfg.1"; exit 1; }
echo "ok: $(basename "$deb")"
