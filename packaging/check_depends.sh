#!/usr/bin/env bash
# Refuses a Sparkvale package whose Depends do not name the libraries it
# cannot start without: SDL2 and SDL2_ttf. cpack leaves them out without a
# word where dpkg-shlibdeps is missing, and such a package installs and then
# fails to load.
# Usage: check_depends.sh PACKAGE.deb
set -euo pipefail
package=$1
depends=$(dpkg-deb -f "$package" Depends)
missing=()
for library in libsdl2-2.0-0 libsdl2-ttf-2.0-0; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || missing+=("$library")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "sparkvale package: refused: $(basename "$package") does not depend on ${missing[*]} (Depends: ${depends:-none});" \
    "is dpkg-shlibdeps (dpkg-dev) installed?" >&2
  exit 1
fi
