#!/usr/bin/env bash
# Installs the Debian packages of the sets named, skipping those that are
# already there. Runs apt-get as root, or via sudo; a user with neither
# is told which packages are missing.
# Usage: scripts/setup.sh SET...
#   run             building and running the program (scripts/run.sh)
#   virtual-screen  the private X screen on which scripts/run.sh runs the
#                   program where there is no display
#   package         building the program and its Debian package
#                   (scripts/package.sh)
#   test            all of the above, and what the tests and benchmarks add
#                   (scripts/test.sh)
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)

# Building and running the program.
run_packages=(
  g++ cmake make pkg-config
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core
  fontconfig  # the system's font cache, so that the program's first run writes none under ~/.cache
  libx11-dev  # the program's own X11 calls (icons, X errors, the window's real place)
  libxss-dev  # the X server's screen saver, released when the full screen is lost
  libxrandr-dev  # the screen's monitors and mode changes as the X server has them now
  libxext-dev  # X shared-memory images of the window (30-bit screens)
  libxcb1-dev  # the look at an X server, with a time limit, before SDL connects to it
  libdbus-1-dev  # whether a screen saver answers on the session bus
  # The program's own Wayland idle inhibitor: the protocol's description and the scanner that
  # makes its client code
  wayland-protocols libwayland-bin
)

# A private X screen with a window manager, the clicks and the screenshot.
virtual_screen_packages=(
  xvfb xauth openbox xdotool x11-utils imagemagick
)

# Making the Debian package: Debian's own tools; the Build-Depends of
# debian/control come after them (apt-get build-dep).
package_packages=(
  dpkg-dev build-essential
)

# Only for the tests and benchmarks: one package or group a line, with a
# comment saying what needs it.
test_packages=(
  libgtest-dev libgmock-dev  # the unit tests
  libbenchmark-dev           # bench/
  x11-apps                   # small X programs for looking at a test screen
  git                        # the format and shell checks take the files git tracks
  clang-format               # the format check that scripts/test.sh runs first
  shellcheck                 # the shell-script check beside it
  libpng-dev                 # the tests read the icon images back with it
  jq                         # --measure's JSON read back by tests/real_window/no_window_test.sh and bench.sh
  dpkg-dev debhelper file desktop-file-utils  # the Debian package (debian/) and the package test
  # The package test: its checks, the scalable icon drawn, the clean root it installs into
  lintian appstream man-db librsvg2-bin debootstrap
  # The Wayland rows of the desktop matrix: compositors, screenshots, a virtual keyboard, XWayland,
  # libdecor's plugin for SDL, sway's tree read with jq, libwayland for the click helper and probe tests
  sway cage weston grim wtype xwayland libdecor-0-plugin-1-cairo jq libwayland-dev
  # The bad-environment rows: the autolaunch a run must not start (dbus-launch), file writes seen with
  # strace, an X output turned off with xrandr, a font cache made with fc-cache
  dbus-x11 strace x11-xserver-utils fontconfig
  # The X11 rows of the desktop matrix: window managers, a session bus, wmctrl
  xfwm4 fluxbox awesome twm icewm metacity jwm i3-wm herbstluftwm matchbox-window-manager dbus wmctrl
  python3  # the desktop matrix itself (tests/real_window/desktop_matrix.py) and bench/bench_stats.py, the standard library only
  # GNOME's and KDE's rows of the desktop matrix: mutter (headless Wayland, with XWayland, and on X11),
  # KWin (its virtual Wayland back-end, and on X11)
  mutter kwin-wayland kwin-x11
  # GNOME's shell (headless Wayland and on X11; its screenshots read with ImageMagick's convert), phoc
  # (wlroots, headless), Mir's example shell with its X11 platform (Mir 2.12 has no headless one)
  gnome-shell phoc mir-demos mir-platform-graphics-x imagemagick
  # The matrix's screens that change: a real Xorg with the dummy video driver, xrandr for its modes
  # and monitors
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  libsdl2-tests  # SDL's testdraw2, the reference beside each row in DESKTOPS.md
)

usage="usage: scripts/setup.sh SET...   (SET: run, virtual-screen, package or test)"
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
packages=()
make_test_user=0
build_depends=0
for set in "$@"; do
  case "$set" in
    run) packages+=("${run_packages[@]}") ;;
    virtual-screen) packages+=("${virtual_screen_packages[@]}") ;;
    package) packages+=("${package_packages[@]}"); build_depends=1 ;;
    test)
      packages+=("${run_packages[@]}" "${virtual_screen_packages[@]}" "${package_packages[@]}" "${test_packages[@]}")
      make_test_user=1
      ;;
    *) echo "sparkvale setup: unknown set '$set'; $usage" >&2; exit 2 ;;
  esac
done

# sway and cage refuse to run as root: the Wayland tests run them as this
# user (they make it too when missing).
if [ "$make_test_user" = 1 ] && [ "$(id -u)" -eq 0 ] && ! id -u sparkvale-test >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin sparkvale-test
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    case " ${missing[*]} " in *" $package "*) ;; *) missing+=("$package") ;; esac
  fi
done
# debian/control's Build-Depends, as dpkg-checkbuilddeps (dpkg-dev) sees
# them: unmet, or not yet known when dpkg-dev is missing.
build_depends_unmet() {
  [ "$build_depends" = 1 ] || return 1
  command -v dpkg-checkbuilddeps >/dev/null || return 0
  ! (cd "$tree" && dpkg-checkbuilddeps >/dev/null 2>&1)
}

if [ ${#missing[@]} -eq 0 ] && ! build_depends_unmet; then
  exit 0
fi
what="${missing[*]}"
if build_depends_unmet; then what+="${what:+ and }the Build-Depends of debian/control"; fi
as_root_line="as root: apt-get install ${missing[*]:-<nothing>}; apt-get build-dep $tree"
[ ${#missing[@]} -gt 0 ] || as_root_line="as root: apt-get build-dep $tree"
[ "$build_depends" = 1 ] || as_root_line="as root: apt-get install ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "sparkvale setup: missing, and installing needs root: $what; $as_root_line" >&2
  exit 1
fi
# Where sudo refuses (no rights, no password at hand), one line of ours
# after sudo's own.
if [ ${#as_root[@]} -gt 0 ] && ! sudo -v; then
  echo "sparkvale setup: sudo refused, so nothing was installed; missing: $what; $as_root_line" >&2
  exit 1
fi

echo "sparkvale setup: installing $what"
"${as_root[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi
if build_depends_unmet; then
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 build-dep -y -qq \
    --no-install-recommends "$tree" >/dev/null
fi
