#!/usr/bin/env bash
# Checks the Debian package as a packager and a new user would: makes it with
# scripts/package.sh (into BUILD-DIR/package, kept between runs), then checks
#   - that it names a maintainer and the versions agree (NEWS, the package,
#     the AppStream release, `sparkvale --version`),
#   - its Depends, and that a package without SDL2 and SDL2_ttf is refused,
#   - its contents, and lintian --pedantic, appstreamcli validate --pedantic
#     and desktop-file-validate: no error and no warning,
#   - the icon images' sizes, the scalable one drawn as the others, and the
#     manual page,
#   - the extracted program, away from the build folder, draws stars and
#     figures on a private Xvfb and ends with status 0 on a click,
#   - as root: in a clean Debian 12 (packaging/clean_root.sh) it installs
#     with apt-get, `sparkvale --version` runs, and a purge leaves no file of
#     it. Not root: every other check runs, then it skips (77).
# Usage: package_test.sh SOURCE-DIR BUILD-DIR XVFB-SESSION-SCRIPT
set -uo pipefail
source_dir=$1
build_dir=$2
session_script=$3

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate file lintian appstreamcli man rsvg-convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/setup.sh test installs it)"
    exit 77
  fi
done
# A private Xvfb with openbox (skips if those are missing); sets DISPLAY,
# `work`, track, fail, wait_for_exit.
# shellcheck source-path=SCRIPTDIR source=../tests/real_window/xvfb_session.sh
source "$session_script"

# A test's package, never handed out: its maintainer is at a domain reserved
# for tests, as is its home page, which brings in the AppStream description's
# address parts.
DEBFULLNAME="Sparkvale package test" DEBEMAIL=package-test@sparkvale.test \
  SPARKVALE_HOMEPAGE=https://sparkvale.test/sparkvale \
  bash "$source_dir/scripts/package.sh" "$build_dir/package" >"$work/package.log" 2>&1 ||
  fail "scripts/package.sh failed"
package=$(tail -n 1 "$work/package.log")
[ -f "$package" ] || fail "scripts/package.sh printed no package: $package"
echo "package: $(basename "$package")"

version=$(sed -n '1s/^Sparkvale \([0-9.]*\) (.*$/\1/p' "$source_dir/NEWS")
[ "$(dpkg-deb -f "$package" Version)" = "$version-1" ] ||
  fail "the package's version $(dpkg-deb -f "$package" Version) is not NEWS's $version with revision 1"
[ "$(dpkg-deb -f "$package" Maintainer)" = "Sparkvale package test <package-test@sparkvale.test>" ] ||
  fail "the package's maintainer is not the one asked for: $(dpkg-deb -f "$package" Maintainer)"
[ "$(dpkg-deb -f "$package" Homepage)" = "https://sparkvale.test/sparkvale" ] ||
  fail "the package's Homepage is not the one asked for: $(dpkg-deb -f "$package" Homepage)"

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for needed in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 fonts-dejavu-core; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends does not name $needed"
done
# The package that cpack makes where dpkg-shlibdeps is missing.
mkdir -p "$work/bare/DEBIAN"
printf '%s\n' "Package: sparkvale" "Version: $version-1" "Architecture: all" "Maintainer: Test <test@sparkvale.test>" \
  "Depends: fonts-dejavu-core" "Description: without its libraries" >"$work/bare/DEBIAN/control"
dpkg-deb -b "$work/bare" "$work/bare.deb" >/dev/null || fail "the bare package could not be made"
bash "$source_dir/packaging/check_depends.sh" "$work/bare.deb" 2>"$work/refusal.txt" &&
  fail "a package without SDL2 and SDL2_ttf in its Depends was not refused"
grep -q "does not depend on libsdl2-2.0-0 libsdl2-ttf-2.0-0" "$work/refusal.txt" ||
  fail "the refusal does not name both libraries: $(cat "$work/refusal.txt")"
echo "ok: versions, maintainer, Depends; a package without SDL2 and SDL2_ttf is refused"

dpkg-deb -c "$package" | awk '{ print $NF }' >"$work/contents"
expected=(./usr/bin/sparkvale ./usr/share/applications/sparkvale.desktop
  ./usr/share/icons/hicolor/scalable/apps/sparkvale.svg ./usr/share/man/man6/sparkvale.6.gz
  ./usr/share/metainfo/org.sparkvale.sparkvale.metainfo.xml ./usr/share/doc/sparkvale/copyright
  ./usr/share/doc/sparkvale/changelog.gz ./usr/share/doc/sparkvale/changelog.Debian.gz)
sizes=(16 32 48 64 128 256)
for size in "${sizes[@]}"; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/sparkvale.png"); done
for path in "${expected[@]}"; do
  grep -qx -- "$path" "$work/contents" || fail "the package does not hold $path"
done

# Errors and warnings fail; the informational and pedantic tags that remain
# are shown.
lintian -E -I --pedantic --display-experimental "$package" >"$work/lintian.txt" 2>"$work/lintian-errors.txt"
grep -E '^[EW]: ' "$work/lintian.txt" && fail "lintian has errors or warnings (above)"
grep -Ev '^[EW]: ' "$work/lintian.txt" | sed 's/^/lintian: /'
echo "ok: the package holds ${#expected[@]} files, lintian --pedantic shows no E: and no W:"

root="$work/extracted"
dpkg-deb -x "$package" "$root" || fail "the package does not extract"
entry=$root/usr/share/applications/sparkvale.desktop
desktop-file-validate "$entry" >"$work/validate.txt" 2>&1 || fail "the desktop entry does not validate: $(cat "$work/validate.txt")"
grep -E '(error|warning):' "$work/validate.txt" && fail "desktop-file-validate has errors or warnings (above)"
grep -qx 'Exec=sparkvale' "$entry" || fail "the entry does not run sparkvale"
metainfo=$root/usr/share/metainfo/org.sparkvale.sparkvale.metainfo.xml
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream.txt" 2>&1 ||
  fail "the AppStream description does not validate: $(cat "$work/appstream.txt")"
grep -E '^[EW]: ' "$work/appstream.txt" && fail "appstreamcli has errors or warnings (above)"
grep -q "<release version=\"$version\" date=\"$(sed -n '1s/^.*(\(.*\))$/\1/p' "$source_dir/NEWS")\"" "$metainfo" ||
  fail "the AppStream release is not NEWS's first: $(grep '<release ' "$metainfo")"
grep -q '<image type="source" width="1024" height="768">https://sparkvale.test/sparkvale/raw/HEAD/docs/screenshot.png<' \
  "$metainfo" || fail "the AppStream description does not point at the screenshot"
[ -f "$source_dir/docs/screenshot.png" ] || fail "the screenshot it points at is not in the tree (docs/screenshot.png)"
for size in "${sizes[@]}"; do
  image="$root/usr/share/icons/hicolor/${size}x${size}/apps/sparkvale.png"
  file -b "$image" | grep -q "^PNG image data, $size x $size," || fail "$image is not a $size x $size PNG: $(file -b "$image")"
done
scalable="$root/usr/share/icons/hicolor/scalable/apps/sparkvale.svg"
file -b "$scalable" | grep -q "^SVG Scalable Vector Graphics image" || fail "the scalable icon is not an SVG image"
# The same icon: drawn at 256 x 256 it differs from the image drawn in code
# only along the shapes' edges, which it smooths (80 pixels at 30 % here; a
# star a tenth too wide makes 2200).
rsvg-convert -w 256 -h 256 -b black "$scalable" -o "$work/scalable-256.png" || fail "the scalable icon does not draw"
differing=$(compare -alpha off -metric AE -fuzz 30% "$work/scalable-256.png" \
  "$root/usr/share/icons/hicolor/256x256/apps/sparkvale.png" null: 2>&1)
# ImageMagick 7.1.2 and later count channels (fractions of a pixel) and add the
# share of the area: "80.33 (0.0012)".
differing=${differing%%[. ]*}
[ "$differing" -lt 650 ] || fail "the scalable icon is not the 256 x 256 one: $differing pixels differ"
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$root/usr/share/man/man6/sparkvale.6.gz" >"$work/man.txt" 2>"$work/man-warnings.txt" ||
  fail "the manual page does not format"
[ ! -s "$work/man-warnings.txt" ] || fail "the manual page formats with warnings: $(cat "$work/man-warnings.txt")"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
  grep -qx "$heading" "$work/man.txt" || fail "the manual page has no $heading"
done
echo "ok: desktop entry, AppStream description, icon images and manual page"

# The extracted program, run from a folder of its own.
cd "$work" || fail "no scratch folder"
[ "$("$root/usr/bin/sparkvale" --version)" = "sparkvale $version" ] || fail "the packaged program is not version $version"
"$root/usr/bin/sparkvale" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
app=$!
track "$app"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sparkvale$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the packaged program shows no window named Sparkvale"
# The fill-rate measurement runs first; then stars and the figures.
sleep 2
kill -0 "$app" 2>/dev/null || fail "the packaged program ended by itself"
import -window root "$work/shot.png" || fail "no screenshot"
white=$(stream -map rgb -storage-type char "$work/shot.png" - | od -An -v -tx1 -w3 | grep -c '^ ff ff ff$')
lit=$(stream -map rgb -storage-type char "$work/shot.png" - | od -An -v -tx1 -w3 | grep -vc '^ 00 00 00$')
[ "$white" -gt 100 ] || fail "no white figures on the screen ($white white pixels)"
[ "$lit" -gt "$white" ] || fail "no stars on the screen ($lit lit pixels, $white of them white)"
xdotool mousemove --sync 300 200 click 1
wait_for_exit "$app" 5 || fail "the packaged program did not end within 5 s of a click"
# shellcheck disable=SC2154  # set by wait_for_exit (scripts/private_display.sh, which xvfb_session.sh sources)
[ "$exit_status" -eq 0 ] || fail "the packaged program ended with status $exit_status: $(cat "$work/app-errors.log")"
echo "ok: the packaged program drew $lit lit pixels ($white white) and ended with status 0 on a click"

if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
  echo "SKIP: installing in a clean Debian 12 needs root and debootstrap"
  exit 77
fi
# A clean Debian 12; the packages that apt fetches for it are kept beside
# it, so that a later run fetches only what changed.
clean=$work/clean-root
start=$(date +%s)
bash "$source_dir/packaging/clean_root.sh" "$clean" >"$work/clean-root.log" 2>&1 || fail "no clean root"
archives=${SPARKVALE_TEST_CACHE:-/var/cache/sparkvale-test}/archives
mkdir -p "$archives"
find "$archives" -name '*.deb' -exec cp -t "$clean/var/cache/apt/archives/" {} +
(cd "$clean" && find . -xdev | sort) >"$work/before-install.txt"
cp "$package" "$clean/tmp/"
in_clean() { chroot "$clean" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
in_clean apt-get update -qq >"$work/apt-update.log" 2>&1 || fail "apt-get update failed in the clean root"
in_clean apt-get install -y --no-install-recommends "/tmp/$(basename "$package")" >"$work/apt-install.log" 2>&1 ||
  fail "the package does not install in a clean Debian 12"
cp -u "$clean"/var/cache/apt/archives/*.deb "$archives/" 2>/dev/null
echo "clean root: $(grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$work/apt-install.log")"
[ "$(in_clean sparkvale --version 2>&1)" = "sparkvale $version" ] ||
  fail "the installed program does not say its version: $(in_clean sparkvale --version 2>&1)"
in_clean dpkg-query -L sparkvale >"$work/installed-files.txt" || fail "dpkg knows no files of sparkvale"
in_clean apt-get purge -y sparkvale >"$work/apt-purge.log" 2>&1 || fail "apt-get purge sparkvale failed"
in_clean dpkg-query -W sparkvale >/dev/null 2>&1 && fail "dpkg still knows sparkvale after the purge"
left=()
while IFS= read -r path; do
  [ -e "$clean$path" ] || [ -L "$clean$path" ] || continue
  grep -qxF -- ".$path" "$work/before-install.txt" && continue
  # A folder that other installed packages still use stays.
  [ -d "$clean$path" ] && [ -n "$(ls -A "$clean$path")" ] && continue
  left+=("$path")
done <"$work/installed-files.txt"
[ ${#left[@]} -eq 0 ] || fail "the purge left files of sparkvale behind: ${left[*]}"
echo "ok: in a clean Debian 12 it installed, said 'sparkvale $version' and was purged leaving none of its" \
  "$(wc -l <"$work/installed-files.txt") paths behind ($(($(date +%s) - start)) s)"
