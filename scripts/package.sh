#!/usr/bin/env bash
# Makes Sparkvale's Debian package, on Debian 12 from nothing: installs what
# building and packaging need (scripts/setup.sh package), builds the program
# alone (no tests, no benchmarks) with Debian's hardening flags, makes the
# .deb in BUILD-DIR (default build-package) and prints its path last. It
# refuses a package whose Depends do not name SDL2 and SDL2_ttf.
#
# The package names its maintainer, the person who makes it: DEBFULLNAME and
# DEBEMAIL where set (Debian's own tools read the same), else git's user.name
# and user.email, else the user's name and user@host. Its Homepage is
# SPARKVALE_HOMEPAGE where set, else the web address of the clone's origin,
# else there is none.
# Usage: scripts/package.sh [BUILD-DIR]
set -euo pipefail
invoked_from=$PWD
cd "$(dirname "$0")/.."
tree=$PWD

say() { echo "sparkvale package: $*"; }
[ $# -le 1 ] || { echo "usage: scripts/package.sh [BUILD-DIR]" >&2; exit 2; }
case "${1:-}" in -h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
build_dir=${1:-build-package}
[[ $build_dir == /* ]] || build_dir=$invoked_from/$build_dir

bash scripts/setup.sh package

in_git() { command -v git >/dev/null && git -C "$tree" rev-parse --is-inside-work-tree >/dev/null 2>&1; }

# Sets package_maintainer, and maintainer_from to where it came from.
find_maintainer() {
  if [ -n "${DEBEMAIL:-}" ]; then
    # DEBEMAIL may hold the whole "Name <address>", as dch allows.
    if [[ $DEBEMAIL == *"<"*">"* ]]; then
      package_maintainer=$DEBEMAIL
    else
      package_maintainer="${DEBFULLNAME:-$(id -un)} <$DEBEMAIL>"
    fi
    maintainer_from="DEBFULLNAME and DEBEMAIL"
  elif in_git && [ -n "$(git -C "$tree" config user.email)" ]; then
    package_maintainer="$(git -C "$tree" config user.name) <$(git -C "$tree" config user.email)>"
    maintainer_from="git's user.name and user.email"
  else
    local user name
    user=$(id -un)
    name=$(getent passwd "$user" | cut -d: -f5 | cut -d, -f1)
    package_maintainer="${DEBFULLNAME:-${name:-$user}} <$user@$(hostname --fqdn 2>/dev/null || hostname)>"
    maintainer_from="the user and host; set DEBFULLNAME and DEBEMAIL to name yourself (lintian refuses root, and a host"
    maintainer_from+=" with no domain)"
  fi
}

# A forge's clone address as the web page it serves: git@host:path and
# ssh://git@host/path become https://host/path; a local path is no page.
homepage() {
  if [ -n "${SPARKVALE_HOMEPAGE+set}" ]; then
    echo "$SPARKVALE_HOMEPAGE"
    return
  fi
  in_git || return 0
  local origin
  origin=$(git -C "$tree" remote get-url origin 2>/dev/null) || return 0
  case "$origin" in
    https://*) origin=${origin#https://}; origin=${origin#*@} ;;
    ssh://*) origin=${origin#ssh://}; origin=${origin#*@} ;;
    *@*:*) origin=${origin#*@}; origin=${origin/://} ;;
    *) return 0 ;;
  esac
  echo "https://${origin%.git}"
}

find_maintainer
package_homepage=$(homepage)
say "Maintainer: $package_maintainer (from $maintainer_from)"
# Domains reserved for documentation and tests (RFC 2606, 6761): nobody
# reads mail there.
if [[ ${package_maintainer,,} =~ @([a-z0-9-]+\.)*(example|invalid|test|localhost|example\.(com|net|org))\>$ ]]; then
  say "note: that address is at a domain reserved for examples and tests, where nobody reads mail"
fi
say "Homepage: ${package_homepage:-none (no web address known: set SPARKVALE_HOMEPAGE to give one)}"

# Debian's hardening flags, all of them (bindnow and PIE too). The build
# type stays Release, whose -O3 comes after dpkg-buildflags' -O2 and wins: at
# -O2 the frame's pixel conversion is not vectorised (scripts/build.sh).
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S "$tree" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DSPARKVALE_TESTS=OFF -DSPARKVALE_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DSPARKVALE_MAINTAINER="$package_maintainer" -DSPARKVALE_HOMEPAGE="$package_homepage" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

rm -f "$build_dir"/sparkvale_*.deb
(cd "$build_dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$build_dir/cpack.log" >&2; say "cpack failed" >&2; exit 1; }
packages=("$build_dir"/sparkvale_*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then say "cpack made no single package" >&2; exit 1; fi
bash packaging/check_depends.sh "${packages[0]}" || { rm -f "${packages[0]}"; exit 1; }
say "made $(dpkg-deb -f "${packages[0]}" Package Version Depends | tr '\n' ' ')"
echo "${packages[0]}"
