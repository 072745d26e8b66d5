#!/usr/bin/env bash
# Checks the Debian package without installing it: makes it with cpack from
# the build folder into a scratch folder, then checks that
#   - its Depends name the run-time libraries and the font,
#   - it holds bin/sparkvale, the desktop entry and both icon images,
#   - the extracted desktop entry validates and the images are PNGs of
#     16 x 16 and 32 x 32,
#   - the extracted program, away from the build folder, draws stars and
#     figures on a private Xvfb and ends with status 0 on a click.
# Usage: package_test.sh BUILD-DIR XVFB-SESSION-SCRIPT
set -uo pipefail
build_dir=$1
session_script=$2

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate file; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (needs cmake, dpkg-dev, desktop-file-utils, file)"
    exit 77
  fi
done
# A private Xvfb with openbox (skips if those are missing); sets DISPLAY,
# `work`, track, fail, wait_for_exit.
# shellcheck source=../tests/real_window/xvfb_session.sh
source "$session_script"

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  fail "cpack could not make the package"
packages=("$work"/cpack/sparkvale_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no single sparkvale_*.deb: ${packages[*]}"
package=${packages[0]}
echo "package: $(basename "$package")"

depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
for needed in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 fonts-dejavu-core; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends does not name $needed"
done

dpkg-deb -c "$package" | awk '{ print $NF }' >"$work/contents"
for path in ./usr/bin/sparkvale ./usr/share/applications/sparkvale.desktop \
  ./usr/share/icons/hicolor/16x16/apps/sparkvale.png ./usr/share/icons/hicolor/32x32/apps/sparkvale.png; do
  grep -qx -- "$path" "$work/contents" || fail "the package does not hold $path"
done

root="$work/root"
dpkg-deb -x "$package" "$root" || fail "the package does not extract"
desktop-file-validate "$root/usr/share/applications/sparkvale.desktop" >"$work/validate.log" 2>&1 ||
  fail "the desktop entry does not validate: $(cat "$work/validate.log")"
[ ! -s "$work/validate.log" ] || fail "desktop-file-validate has remarks: $(cat "$work/validate.log")"
grep -qx 'Exec=sparkvale' "$root/usr/share/applications/sparkvale.desktop" || fail "the entry does not run sparkvale"
for size in 16 32; do
  image="$root/usr/share/icons/hicolor/${size}x${size}/apps/sparkvale.png"
  file -b "$image" | grep -q "^PNG image data, $size x $size," || fail "$image is not a $size x $size PNG: $(file -b "$image")"
done
echo "ok: Depends, contents, desktop entry and icon images"

# The extracted program, run from a folder of its own.
cd "$work" || fail "no scratch folder"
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
