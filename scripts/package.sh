#!/usr/bin/env bash
# Makes Sparkvale's Debian source package and its binary package, on Debian
# 12 from nothing: installs dpkg-dev, build-essential and the Build-Depends
# (scripts/setup.sh package), makes the upstream tarball from the tree
# (debian/ aside), unpacks it with debian/ in BUILD-DIR (default
# build-package) and runs dpkg-buildpackage there. BUILD-DIR then holds the
# .orig.tar.gz, .debian.tar.xz, .dsc, .deb, -dbgsym .deb, .buildinfo and
# .changes; the last line printed is the command that installs the .deb.
#
# The maintainer is DEBFULLNAME and DEBEMAIL (Debian's own tools read the
# same; DEBEMAIL may hold the whole "Name <address>"), else debian/control's
# placeholder, which lintian flags. Homepage is SPARKVALE_HOMEPAGE where set,
# else the web address of the clone's origin, else there is none.
# Reproducible: SOURCE_DATE_EPOCH is the changelog's date unless set, and
# the files' modes do not depend on the umask nor the package on the folder.
# Usage: scripts/package.sh [BUILD-DIR]
set -euo pipefail
invoked_from=$PWD
cd "$(dirname "$0")/.."
tree=$PWD

say() { echo "sparkvale package: $*"; }
[ $# -le 1 ] || { echo "usage: scripts/package.sh [BUILD-DIR]" >&2; exit 2; }
case "${1:-}" in -h | --help) sed -n '2,16s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
build_dir=${1:-build-package}
[[ $build_dir == /* ]] || build_dir=$invoked_from/$build_dir

bash scripts/setup.sh package

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
upstream=${version%-*}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l debian/changelog -S Timestamp)}

in_git() { command -v git >/dev/null && git -C "$tree" rev-parse --is-inside-work-tree >/dev/null 2>&1; }

placeholder=$(sed -n 's/^Maintainer: *//p' debian/control)
if [ -n "${DEBEMAIL:-}" ]; then
  if [[ $DEBEMAIL == *"<"*">"* ]]; then
    maintainer=$DEBEMAIL
  else
    maintainer="${DEBFULLNAME:-$(id -un)} <$DEBEMAIL>"
  fi
  say "Maintainer: $maintainer (from DEBFULLNAME and DEBEMAIL)"
  # Domains reserved for documentation and tests (RFC 2606, 6761): nobody
  # reads mail there.
  if [[ ${maintainer,,} =~ @([a-z0-9-]+\.)*(example|invalid|test|localhost|example\.(com|net|org))\>$ ]]; then
    say "note: that address is at a domain reserved for examples and tests, where nobody reads mail"
  fi
else
  maintainer=$placeholder
  say "Maintainer: the placeholder '$placeholder', as DEBFULLNAME and DEBEMAIL are unset; lintian flags" \
    "it (bogus-mail-host: no mail reaches localhost): set both to name yourself"
fi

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
package_homepage=$(homepage)
say "Homepage: ${package_homepage:-none (no web address known: set SPARKVALE_HOMEPAGE to give one)}"

# The tree's files: git's where it is a clone (those tracked and present),
# else every file outside .git and the build folders.
list=$(mktemp)
trap 'rm -f "$list"' EXIT
if in_git; then
  git ls-files -z | while IFS= read -r -d '' file; do [ -f "$file" ] && printf '%s\0' "$file"; done >"$list"
else
  find . -path ./.git -prune -o -path './build*' -prune -o -path './obj-*' -prune -o -type f -printf '%P\0' >"$list"
fi

# The same files make the same tarball: sorted, one date, no owner, and
# modes of their own (u+rw, go=r, x as the file has it) whatever the umask.
tarball() {  # TAR-ARGUMENTS...
  tar --create "$@" --null --files-from="$list" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner --mode='u+rw,go=rX,go-w' --transform="s,^,sparkvale-$upstream/,"
}
mkdir -p "$build_dir"
rm -rf "${build_dir:?}/sparkvale-$upstream"
rm -f "$build_dir"/sparkvale_* "$build_dir"/sparkvale-dbgsym_*
# dpkg-buildflags keeps the build folder's path out of the binary with a
# compiler flag (-ffile-prefix-map) that cannot hold a space: where the
# folder's path has one, the package is made in a folder of its own under
# /tmp and moved here.
work=$build_dir
if [[ $build_dir == *[[:space:]]* ]]; then
  work=$(mktemp -d /tmp/sparkvale-package.XXXXXX)
  trap 'rm -f "$list"; rm -rf "$work"' EXIT
fi
orig=$work/sparkvale_$upstream.orig.tar.gz
tarball --exclude='debian/*' | gzip -9n >"$orig"
tarball | tar -C "$work" -x
source_tree=$work/sparkvale-$upstream
chmod -R u+rwX,go=rX,go-w "$source_tree"

# The maintainer and Homepage that this build names (& and | kept as text
# for sed).
for_sed=${maintainer//\\/\\\\}
for_sed=${for_sed//&/\\&}
for_sed=${for_sed//|/\\|}
sed -i "s|^Maintainer: .*|Maintainer: $for_sed|" "$source_tree/debian/control"
sed -i "s|^ -- .*\(  [A-Z][a-z][a-z], .*\)$| -- $for_sed\1|" "$source_tree/debian/changelog"
if [ -n "$package_homepage" ]; then
  sed -i "/^Standards-Version:/a Homepage: $package_homepage" "$source_tree/debian/control"
fi

say "building $version in $source_tree (log: $build_dir/build.log)"
if ! (cd "$source_tree" && dpkg-buildpackage -us -uc -j"$(nproc)") >"$build_dir/build.log" 2>&1; then
  tail -n 30 "$build_dir/build.log" >&2
  say "dpkg-buildpackage failed (the whole log: $build_dir/build.log)" >&2
  exit 1
fi
[ "$work" = "$build_dir" ] || mv "$work"/sparkvale_* "$work"/sparkvale-dbgsym_* "$build_dir"/
architecture=$(dpkg-architecture -q DEB_HOST_ARCH)
package=$build_dir/sparkvale_${version}_$architecture.deb
[ -f "$package" ] || { say "dpkg-buildpackage made no $package" >&2; exit 1; }
say "made $(cd "$build_dir" && echo sparkvale_"$upstream".orig.tar.gz sparkvale_"$version"*.* sparkvale-dbgsym_*.deb)"
say "$(dpkg-deb -f "$package" Package Version Depends | tr '\n' ' ')"

# The install command, the path as it was asked for (./ keeps it a file to
# apt-get), sudo only where this user is not root.
shown=$package
if [[ $package == "$invoked_from"/* ]]; then shown=./${package#"$invoked_from"/}; fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo "
echo "${sudo}apt-get install $(printf '%q' "$shown")"
