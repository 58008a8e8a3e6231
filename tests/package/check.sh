#!/usr/bin/env bash
# Checks a Debian package of the console: lintian finds no error, the desktop
# entry is valid, the package holds the console, its entry, its icons and
# its copyright and nothing else of the build, its dependencies are runtime
# libraries, and the unpacked binary answers --version with the package's
# version.
# Usage: check.sh VELK_DEB
set -u
deb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "package: FAIL: $*"; failures=$((failures + 1)); }

[ -f "$deb" ] || { echo "package: FAIL: no package at '$deb'"; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "velk_${version}_amd64.deb" ] || fail "file name $(basename "$deb") is not velk_${version}_amd64.deb"

if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1; then
  fail "lintian found errors:"; cat "$work/lintian.txt"
elif [ -s "$work/lintian.txt" ]; then
  echo "package: lintian's remarks:"; cat "$work/lintian.txt"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2 libcurl libgl1; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends does not name $lib: $depends"
done
[[ "$depends" != *-dev* ]] || fail "Depends names a -dev package: $depends"

# Every file of the package, and what must be among them.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '/$' | sort >"$work/files.txt"
sizes=(16 24 32 48 64 128 256)
expected=(usr/bin/velk usr/share/applications/velk.desktop usr/share/doc/velk/copyright)
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/velk.png"); done
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files.txt" || fail "the package lacks $f"
done
unexpected=$(grep -vxE 'usr/bin/velk|usr/share/applications/velk\.desktop|usr/share/icons/hicolor/[0-9]+x[0-9]+/apps/velk\.png|usr/share/doc/velk/(copyright|changelog\.gz|README\.md)' \
  "$work/files.txt")
[ -z "$unexpected" ] || fail "the package holds more than the console: $unexpected"

dpkg -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/velk.desktop" >"$work/desktop.txt" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/desktop.txt")"
# Each icon is a PNG as wide and as high as its folder says.
for s in "${sizes[@]}"; do
  png="$work/root/usr/share/icons/hicolor/${s}x${s}/apps/velk.png"
  [ -f "$png" ] || continue
  read -r -a ihdr < <(od -An -tu1 -j12 -N12 "$png")
  w=$(((ihdr[4] << 24) | (ihdr[5] << 16) | (ihdr[6] << 8) | ihdr[7]))
  h=$(((ihdr[8] << 24) | (ihdr[9] << 16) | (ihdr[10] << 8) | ihdr[11]))
  [ "${ihdr[*]:0:4}" = "73 72 68 82" ] && [ "$w" = "$s" ] && [ "$h" = "$s" ] ||
    fail "icon ${s}x${s} is not a ${s}x${s} PNG (${w}x${h})"
done

answer=$(timeout 20 "$work/root/usr/bin/velk" --version 2>&1)
[ "$answer" = "velk $version" ] || fail "the unpacked velk --version answered '$answer', not 'velk $version'"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "package: $(basename "$deb") passed ($(wc -l <"$work/files.txt") files; Depends: $depends)"
