#!/usr/bin/env bash
# Checks the Debian packages as a maintainer and a new user would: makes them
# with scripts/package.sh (into BUILD-DIR/package, kept between runs), then
# checks
#   - the install command it prints last, and that the maintainer, Homepage
#     and versions agree (NEWS, debian/changelog, the package, the AppStream
#     release, `sparkvale --version`),
#   - its Depends, its contents, and lintian --pedantic on the .dsc, the .deb
#     and the .changes, appstreamcli validate --pedantic and
#     desktop-file-validate: no error, no warning, no hint,
#   - that it is reproducible: a second build, from a folder of another name
#     and with umask 0002, makes byte-identical .deb files (cmp),
#   - that without DEBFULLNAME and DEBEMAIL it still builds, with the
#     placeholder maintainer said on one line and flagged by lintian,
#   - the icon images' sizes and anti-aliasing, the scalable one drawn as the
#     others, and the manual page,
#   - the extracted program, away from the build folder, draws stars and
#     figures on a private Xvfb, has the window class the desktop entry
#     names, and ends with status 0 on a click,
#   - as root: in a clean system of the release it was built on (Debian 12,
#     13 or unstable, as /etc/debian_version and /etc/os-release say;
#     packaging/clean_root.sh) it installs with apt-get, `sparkvale --version`
#     runs, and a purge leaves no file of it; and in a clean Debian 12
#     holding only build-essential and the Build-Depends,
#     the source package builds as an unprivileged user
#     (packaging/clean_build.sh), and so it does in a clean Debian 13. Not
#     root: every other check runs, then it skips (77).
# Usage: package_test.sh SOURCE-DIR BUILD-DIR XVFB-SESSION-SCRIPT
set -uo pipefail
source_dir=$1
build_dir=$2
session_script=$3

for tool in dpkg-buildpackage dh dpkg-deb cmp desktop-file-validate file lintian appstreamcli man rsvg-convert; do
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
maintainer="Sparkvale package test <package-test@sparkvale.test>"
make_package() {  # FOLDER LOG [ENV...]
  local folder=$1 log=$2
  shift 2
  env "$@" SPARKVALE_HOMEPAGE=https://sparkvale.test/sparkvale bash "$source_dir/scripts/package.sh" "$folder" \
    >"$log" 2>&1
}
start=$(date +%s)
make_package "$build_dir/package" "$work/package.log" DEBFULLNAME="Sparkvale package test" \
  DEBEMAIL=package-test@sparkvale.test || fail "scripts/package.sh failed"
echo "made in $(($(date +%s) - start)) s: $(sed -n 's/^sparkvale package: made //p' "$work/package.log")"
# The same again, beside the checks below: from a folder of another name with
# umask 0002, and without a maintainer named.
(umask 0002 && make_package "$build_dir/package-again-elsewhere" "$work/again.log" DEBFULLNAME="Sparkvale package test" \
  DEBEMAIL=package-test@sparkvale.test) &
again=$!
track "$again"
make_package "$build_dir/package-placeholder" "$work/placeholder.log" -u DEBFULLNAME -u DEBEMAIL &
placeholder=$!
track "$placeholder"

# The words of a command line as a shell reads them (into words): the
# install command quotes its path for one, a space in it escaped.
read_words() {  # LINE
  # shellcheck disable=SC2162
  read -a words <<<"$1"
}

# The last line is the command that installs it, sudo only where not root.
install_line=$(tail -n 1 "$work/package.log")
sudo_word=""
[ "$(id -u)" -eq 0 ] || sudo_word="sudo "
[ "${install_line#"${sudo_word}apt-get install "}" != "$install_line" ] ||
  fail "the last line is not the install command: $install_line"
read_words "$install_line"
package=${words[${#words[@]} - 1]}
[ "${#words[@]}" -eq $((${sudo_word:+1} + 3)) ] || fail "the install command is not one path: $install_line"
[ -f "$package" ] || fail "the install command names no package: $install_line"
echo "install command: $install_line"
folder=$(dirname "$package")

upstream=$(sed -n '1s/^Sparkvale \([0-9.]*\) (.*$/\1/p' "$source_dir/NEWS")
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
[ "${version%-*}" = "$upstream" ] || fail "debian/changelog's $version is not of NEWS's release $upstream"
[ "$(dpkg-deb -f "$package" Version)" = "$version" ] ||
  fail "the package's version $(dpkg-deb -f "$package" Version) is not debian/changelog's $version"
[ "$(dpkg-deb -f "$package" Maintainer)" = "$maintainer" ] ||
  fail "the package's maintainer is not the one asked for: $(dpkg-deb -f "$package" Maintainer)"
tar -xOf "$folder/sparkvale_$version.debian.tar.xz" debian/changelog | grep -qF -- " -- $maintainer  " ||
  fail "the changelog's entry is not signed by the maintainer asked for"
[ "$(dpkg-deb -f "$package" Homepage)" = "https://sparkvale.test/sparkvale" ] ||
  fail "the package's Homepage is not the one asked for: $(dpkg-deb -f "$package" Homepage)"
dsc=$folder/sparkvale_$version.dsc
changes=$(echo "$folder"/sparkvale_"$version"_*.changes)
for made in "$dsc" "$changes" "$folder/sparkvale_$upstream.orig.tar.gz"; do
  [ -f "$made" ] || fail "dpkg-buildpackage made no $(basename "$made")"
done
grep -qx 'Distribution: UNRELEASED' "$changes" || fail "the .changes is not for UNRELEASED: $(grep '^Distribution' "$changes")"

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for needed in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 fontconfig fonts-dejavu-core; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends does not name $needed"
done
echo "ok: install command, versions, maintainer, Homepage, Depends"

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
[ "$(grep -vc '/$' "$work/contents")" -eq ${#expected[@]} ] ||
  fail "the package holds files besides the ${#expected[@]} expected: $(grep -v '/$' "$work/contents" | tr '\n' ' ')"

# Errors and warnings fail; the informational, pedantic and experimental
# tags that remain are shown.
for checked in "$dsc" "$package" "$changes"; do
  name=$(basename "$checked")
  lintian -E -I --pedantic --display-experimental "$checked" >"$work/lintian-$name.txt" 2>"$work/lintian-errors.txt"
  grep -E '^[EW]: ' "$work/lintian-$name.txt" && fail "lintian has errors or warnings on $name (above)"
  grep -Ev '^[EW]: ' "$work/lintian-$name.txt" | sed "s/^/lintian $name: /"
done
echo "ok: the package holds ${#expected[@]} files; lintian --pedantic shows no E: and no W: on the .dsc, .deb and .changes"

root="$work/extracted"
dpkg-deb -x "$package" "$root" || fail "the package does not extract"
entry=$root/usr/share/applications/sparkvale.desktop
desktop-file-validate "$entry" >"$work/validate.txt" 2>&1 || fail "the desktop entry does not validate: $(cat "$work/validate.txt")"
[ ! -s "$work/validate.txt" ] || fail "desktop-file-validate has something to say: $(cat "$work/validate.txt")"
grep -qx 'Exec=sparkvale' "$entry" || fail "the entry does not run sparkvale"
metainfo=$root/usr/share/metainfo/org.sparkvale.sparkvale.metainfo.xml
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream.txt" 2>&1 ||
  fail "the AppStream description does not validate: $(cat "$work/appstream.txt")"
grep -E '^[EW]: ' "$work/appstream.txt" && fail "appstreamcli has errors or warnings (above)"
grep -q "<release version=\"$upstream\" date=\"$(sed -n '1s/^.*(\(.*\))$/\1/p' "$source_dir/NEWS")\"" "$metainfo" ||
  fail "the AppStream release is not NEWS's first: $(grep '<release ' "$metainfo")"
grep -q '<image type="source" width="1024" height="768">https://sparkvale.test/sparkvale/raw/HEAD/docs/screenshot.png<' \
  "$metainfo" || fail "the AppStream description does not point at the screenshot"
[ -f "$source_dir/docs/screenshot.png" ] || fail "the screenshot it points at is not in the tree (docs/screenshot.png)"
for size in "${sizes[@]}"; do
  image="$root/usr/share/icons/hicolor/${size}x${size}/apps/sparkvale.png"
  file -b "$image" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA," ||
    fail "$image is not a $size x $size RGBA PNG: $(file -b "$image")"
  # Anti-aliased: the edges take alpha values between the bare ground's and
  # the shapes' (a hard-edged image has two).
  alphas=$(stream -map A -storage-type char "$image" - | od -An -v -tu1 -w1 | sort -u | wc -l)
  [ "$alphas" -ge 5 ] || fail "the $size x $size image is not anti-aliased: $alphas alpha values"
done
scalable="$root/usr/share/icons/hicolor/scalable/apps/sparkvale.svg"
file -b "$scalable" | grep -q "^SVG Scalable Vector Graphics image" || fail "the scalable icon is not an SVG image"
# The same icon: drawn at 256 x 256 on black, both anti-aliased, no pixel of
# the two differs by 30 % (4 by 5 % here); the image drawn a tenth smaller
# makes 11651 differ at 30 %.
rsvg-convert -w 256 -h 256 -b black "$scalable" -o "$work/scalable-256.png" || fail "the scalable icon does not draw"
differing=$(compare -background black -alpha remove -metric AE -fuzz 30% "$work/scalable-256.png" \
  "$root/usr/share/icons/hicolor/256x256/apps/sparkvale.png" null: 2>&1)
# ImageMagick 7.1.2 and later count channels (fractions of a pixel) and add the
# share of the area: "80.33 (0.0012)".
differing=${differing%%[. ]*}
echo "the scalable icon and the 256 x 256 image differ in $differing pixels at 30 %"
[ "$differing" -lt 100 ] || fail "the scalable icon is not the 256 x 256 one: $differing pixels differ"
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$root/usr/share/man/man6/sparkvale.6.gz" >"$work/man.txt" 2>"$work/man-warnings.txt" ||
  fail "the manual page does not format"
[ ! -s "$work/man-warnings.txt" ] || fail "the manual page formats with warnings: $(cat "$work/man-warnings.txt")"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
  grep -qx "$heading" "$work/man.txt" || fail "the manual page has no $heading"
done
# Every variable the program reads is there, a tag of its own (indented by
# 7 spaces up to groff 1.23, by 5 from 1.24 on).
for variable in DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS SDL_VIDEODRIVER SDL_RENDER_DRIVER \
  SDL_FRAMEBUFFER_ACCELERATION LIBGL_ALWAYS_SOFTWARE GALLIUM_DRIVER WAYLAND_DEBUG; do
  grep -qE "^ {3,8}$variable\$" "$work/man.txt" || fail "the manual page's ENVIRONMENT has no $variable"
done
echo "ok: desktop entry, AppStream description, icon images and manual page"

# The extracted program, run from a folder of its own.
cd "$work" || fail "no scratch folder"
[ "$("$root/usr/bin/sparkvale" --version | head -n 1)" = "sparkvale $upstream" ] ||
  fail "the packaged program is not version $upstream"
"$root/usr/bin/sparkvale" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
app=$!
track "$app"
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Sparkvale$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the packaged program shows no window named Sparkvale"
# The desktop entry's StartupWMClass, which a dock matches the window by.
wm_class=$(xprop -id "$window" WM_CLASS)
grep -q '"sparkvale"$' <<<"$wm_class" || fail "the window's class is not sparkvale, as the entry says: $wm_class"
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
echo "ok: the packaged program drew $lit lit pixels ($white white), had the class sparkvale and ended with status" \
  "0 on a click"

wait "$again" || fail "the second build failed: $(tail -n 5 "$work/again.log")"
for made in "$folder"/*.deb; do
  cmp "$made" "$build_dir/package-again-elsewhere/$(basename "$made")" ||
    fail "$(basename "$made") differs between the two builds (another folder, umask 0002)"
done
echo "ok: reproducible: from another folder with umask 0002, $(cd "$folder" && echo *.deb) are byte for byte the same"
wait "$placeholder" || fail "without DEBFULLNAME and DEBEMAIL it does not build: $(tail -n 5 "$work/placeholder.log")"
said=$(grep -c "^sparkvale package: Maintainer: the placeholder '.*'.*lintian flags it" "$work/placeholder.log")
[ "$said" -eq 1 ] || fail "without a maintainer it does not say the placeholder on one line: $(cat "$work/placeholder.log")"
read_words "$(tail -n 1 "$work/placeholder.log")"
placeholder_package=${words[${#words[@]} - 1]}
placeholder_maintainer=$(sed -n 's/^Maintainer: //p' "$source_dir/debian/control")
[ "$(dpkg-deb -f "$placeholder_package" Maintainer)" = "$placeholder_maintainer" ] ||
  fail "without a maintainer the package does not name the placeholder: $(dpkg-deb -f "$placeholder_package" Maintainer)"
lintian "$placeholder_package" >"$work/lintian-placeholder.txt" 2>&1
grep -q '^E: sparkvale: bogus-mail-host ' "$work/lintian-placeholder.txt" ||
  fail "lintian does not flag the placeholder as said: $(cat "$work/lintian-placeholder.txt")"
echo "ok: without DEBFULLNAME and DEBEMAIL it builds and says: $(grep -o "the placeholder .*" "$work/placeholder.log")"

if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
  echo "SKIP: installing in a clean Debian 12 needs root and debootstrap"
  exit 77
fi
# The release this machine is, the one the package is built for (its
# Depends ask for this release's libc and libstdc++): Debian's name for it,
# unstable's "sid" whatever testing is called.
if grep -q '/sid$' /etc/debian_version 2>/dev/null; then
  own_suite=sid
else
  own_suite=$(. /etc/os-release && [ "${ID:-}" = debian ] && echo "${VERSION_CODENAME:-}") || own_suite=
fi
case $own_suite in
  bookworm) own_name="Debian 12" ;;
  trixie) own_name="Debian 13" ;;
  sid) own_name="Debian unstable" ;;
  '') echo "SKIP: every check above passed; this machine is no Debian release that debootstrap can make clean" \
    "($(head -n 1 /etc/debian_version 2>/dev/null || echo 'no /etc/debian_version'))"
    exit 77 ;;
  *) own_name="Debian $own_suite" ;;
esac
# Debian 13 builds it too, in a clean root of its own, beside the checks in
# Debian 12 below; its packages are kept apart from Debian 12's.
cache=${SPARKVALE_TEST_CACHE:-/var/cache/sparkvale-test}
# The clean roots come from the mirror until they are made and kept, and
# apt-get fetches what they install from it each time: without it (a
# container or a root with no network) nothing more can be checked here.
mirror=${SPARKVALE_TEST_MIRROR:-http://deb.debian.org/debian}
mirror_unreachable() {  # where neither curl nor wget can ask, debootstrap says
  if command -v curl >/dev/null; then
    ! curl -fsS --max-time 20 -o /dev/null "$mirror/dists/bookworm/Release" 2>/dev/null
  elif command -v wget >/dev/null; then
    ! wget -q -T 20 -O /dev/null "$mirror/dists/bookworm/Release" 2>/dev/null
  else
    return 1
  fi
}
if mirror_unreachable; then
  echo "SKIP: every check above passed; the clean Debian 12 and 13 need $mirror, which cannot be reached from here"
  exit 77
fi
mkdir -p "$cache/package-trixie-archives"
debian13_start=$(date +%s)
(bash "$source_dir/packaging/clean_root.sh" "$work/debian13-root" trixie &&
  bash "$source_dir/packaging/clean_build.sh" "$work/debian13-root" "$dsc" "$cache/package-trixie-archives") \
  >"$work/debian13.log" 2>&1 &
debian13=$!
track "$debian13"

# A clean system of this machine's release; the packages that apt fetches
# for it are kept beside it, so that a later run fetches only what changed.
clean=$work/clean-root
start=$(date +%s)
bash "$source_dir/packaging/clean_root.sh" "$clean" "$own_suite" >"$work/clean-root.log" 2>&1 ||
  fail "no clean $own_name root"
archives=$cache/archives
own_archives=$archives
[ "$own_suite" = bookworm ] || own_archives=$cache/package-$own_suite-archives
mkdir -p "$archives" "$own_archives"
find "$own_archives" -name '*.deb' -exec cp -t "$clean/var/cache/apt/archives/" {} +
(cd "$clean" && find . -xdev | sort) >"$work/before-install.txt"
cp "$package" "$clean/tmp/"
in_clean() { chroot "$clean" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
in_clean apt-get update -qq >"$work/apt-update.log" 2>&1 || fail "apt-get update failed in the clean root"
in_clean apt-get install -y --no-install-recommends "/tmp/$(basename "$package")" >"$work/apt-install.log" 2>&1 ||
  fail "the package does not install in a clean $own_name"
cp -u "$clean"/var/cache/apt/archives/*.deb "$own_archives/" 2>/dev/null
echo "clean root: $(grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$work/apt-install.log")"
[ "$(in_clean sparkvale --version 2>&1 | head -n 1)" = "sparkvale $upstream" ] ||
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
echo "ok: in a clean $own_name it installed, said 'sparkvale $upstream' and was purged leaving none of its" \
  "$(wc -l <"$work/installed-files.txt") paths behind ($(($(date +%s) - start)) s)"

# As Debian's builders build: a clean Debian 12 with build-essential and the
# Build-Depends only, the source package unpacked and built by a user.
start=$(date +%s)
build_root=$work/build-root
bash "$source_dir/packaging/clean_root.sh" "$build_root" >"$work/build-root.log" 2>&1 || fail "no clean root to build in"
bash "$source_dir/packaging/clean_build.sh" "$build_root" "$dsc" "$archives" >"$work/clean-build.log" 2>&1 ||
  fail "the source package does not build in a clean Debian 12"
sed 's/^/  /' "$work/clean-build.log" | grep 'clean_build:'
built=$build_root/build/$(basename "$package")
[ -f "$built" ] || fail "the clean build made no $(basename "$package")"
lintian "$built" >"$work/lintian-clean.txt" 2>&1
grep -E '^[EW]: ' "$work/lintian-clean.txt" && fail "lintian has errors or warnings on the clean build's package (above)"
if cmp -s "$built" "$package"; then same="the same bytes as"; else same="not the same bytes as (other package versions)"; fi
echo "ok: in a clean Debian 12 with only build-essential and the Build-Depends, an unprivileged user built it," \
  "$same this machine's build ($(($(date +%s) - start)) s)"

wait "$debian13" || fail "the source package does not build in a clean Debian 13"
built13=$work/debian13-root/build/$(basename "$package")
[ -f "$built13" ] || fail "the Debian 13 build made no $(basename "$package")"
lintian "$built13" >"$work/lintian-debian13.txt" 2>&1
grep -E '^[EW]: ' "$work/lintian-debian13.txt" && fail "lintian has errors or warnings on the Debian 13 package (above)"
echo "ok: in a clean Debian 13 with only build-essential and the Build-Depends, an unprivileged user built it" \
  "(Depends: $(dpkg-deb -f "$built13" Depends | grep -o 'libc6 ([^)]*)'); $(($(date +%s) - debian13_start)) s, beside the" \
  "Debian 12 checks)"
