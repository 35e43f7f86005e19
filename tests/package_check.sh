#!/usr/bin/env bash
# cpack -G DEB in the build tree makes kvxcfg_<version>_<arch>.deb holding the
# executable, the manual page and the changelog (with that version), the
# copyright file, the README and the user's guide, installed under /usr, with
# the dependencies that dpkg-shlibdeps reads from the executable, the
# Maintainer given at configure time, the lintian overrides and the printer
# library.
#   package_check.sh BUILD-DIR VERSION MAINTAINER
set -euo pipefail
build=$1 version=$2 maintainer=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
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
# The pictures of --preview: kvxcfg-picture links cairo, and reads the fonts of two packages.
grep -qE "(^|, )libcairo2( |,|$)" <<<"$depends" || { echo "cairo is not a dependency: $depends"; exit 1; }
for font_package in console-data fonts-dejavu-core; do
    grep -qw "$font_package" <<<"$(dpkg-deb -f "$deb" Recommends)" ||
        { echo "$font_package is not recommended: $(dpkg-deb -f "$deb" Recommends)"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
    { echo "Maintainer: $(dpkg-deb -f "$deb" Maintainer), configured: $maintainer"; exit 1; }
contents=$(dpkg-deb -c "$deb")
doc=./usr/share/doc/kvxcfg
for file in ./usr/bin/kvxcfg ./usr/libexec/kvxcfg/kvxcfg-picture ./usr/share/man/man1/kvxcfg.1.gz $doc/copyright \
            $doc/changelog.gz $doc/README.md $doc/guide.md ./usr/share/lintian/overrides/kvxcfg; do
    grep -q " $file\$" <<<"$contents" || { echo "missing $file in:"; echo "$contents"; exit 1; }
done
extract() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"; }
extract ./usr/share/man/man1/kvxcfg.1.gz | gzip -dc >"$out/kvxcfg.1"
grep -q "^\.TH KVXCFG 1 .*\"kvxcfg $version\"" "$out/kvxcfg.1" ||
    { echo "the manual page does not carry version $version:"; head -1 "$out/kvxcfg.1"; exit 1; }
extract $doc/changelog.gz | gzip -dc >"$out/changelog"
grep -q "^kvxcfg ($version) " "$out/changelog" ||
    { echo "the changelog's first entry is not version $version:"; head -1 "$out/changelog"; exit 1; }
# The copyright file and LICENSE name the same holder and the same licence text.
extract $doc/copyright >"$out/copyright"
source=$(dirname "$0")/..
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qx "Copyright: $holder" "$out/copyright" || { echo "the copyright file does not name $holder"; exit 1; }
# The licence text: the indented lines after the last "License:" line, " ." an empty one.
awk '/^License:/ { text = ""; next } /^ / { text = text $0 "\n" } END { printf "%s", text }' "$out/copyright" |
    sed 's/^ //; s/^\.$//' >"$out/licence"
sed '1,/^Copyright (c)/d' "$source/LICENSE" | sed '/./,$!d' >"$out/licence.expected"
diff -u "$out/licence.expected" "$out/licence" || { echo "the copyright file's licence text is not LICENSE's"; exit 1; }
# The printer library: each file of the sources' printers folder in share/kvxcfg/printers.
if [ -d "$source/printers" ]; then
    for file in "$source"/printers/*; do
        name=./usr/share/kvxcfg/printers/$(basename "$file")
        grep -q " $name\$" <<<"$contents" || { echo "missing $name in:"; echo "$contents"; exit 1; }
    done
fi
echo "ok: $(basename "$deb")"
