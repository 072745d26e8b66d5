#!/usr/bin/env bash
# Unpacks a clean Debian 12 system into ROOT, for installing the package
# where nothing else was: debootstrap's minbase with bookworm-updates and
# security, made once and kept as a tarball in SPARKVALE_TEST_CACHE (default
# /var/cache/sparkvale-test, outside any build folder, so that every run and
# every clone shares it), then unpacked afresh for each run. Needs root.
# Usage: clean_root.sh ROOT
set -euo pipefail
root=$1
cache=${SPARKVALE_TEST_CACHE:-/var/cache/sparkvale-test}
mirror=${SPARKVALE_TEST_MIRROR:-http://deb.debian.org/debian}
tarball=$cache/bookworm-minbase.tar

mkdir -p "$cache"
if [ ! -f "$tarball" ]; then
  # Two runs at once make it once.
  exec 9>"$cache/lock"
  flock 9
  if [ ! -f "$tarball" ]; then
    echo "clean_root: making a minbase Debian 12 in $cache (once; a few minutes)"
    staging=$(mktemp -d "$cache/making.XXXXXX")
    start=$(date +%s)
    if ! debootstrap --variant=minbase bookworm "$staging" "$mirror" >"$cache/debootstrap.log" 2>&1; then
      rm -rf "$staging"
      echo "clean_root: debootstrap failed; its last lines:" >&2
      tail -n 5 "$cache/debootstrap.log" >&2
      exit 1
    fi
    cat >"$staging/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
SOURCES
    chroot "$staging" apt-get clean
    tar -C "$staging" -cf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    rm -rf "$staging"
    echo "clean_root: made in $(($(date +%s) - start)) s"
  fi
  exec 9>&-
fi
mkdir -p "$root"
tar -C "$root" -xf "$tarball"
