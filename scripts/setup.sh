#!/usr/bin/env bash
# Installs the Debian packages that Sparkvale needs to build, run and test,
# skipping those that are already there. Runs apt-get as root, or via sudo.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool x11-utils x11-apps imagemagick
  libx11-dev  # the program's own X11 calls (icons, X errors, the window's real place)
  # the desktop matrix's X11 rows: window managers, a session bus, wmctrl
  xfwm4 fluxbox awesome twm icewm metacity jwm i3-wm herbstluftwm matchbox-window-manager dbus wmctrl
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "sparkvale setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

echo "sparkvale setup: installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
