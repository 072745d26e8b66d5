#!/usr/bin/env bash
# Unpacks a clean Debian system into ROOT, for installing or building the
# package where nothing else was: debootstrap's minbase of SUITE (default
# bookworm, Debian 12; trixie is Debian 13, sid unstable) with its updates
# and security (unstable has neither),
# made once and kept as a tarball in SPARKVALE_TEST_CACHE (default
# /var/cache/sparkvale-test, outside any build folder, so that every run and
# every clone shares it), then unpacked afresh for each run. Needs root.
# Usage: clean_root.sh ROOT [SUITE]
set -euo pipefail
root=$1
suite=${2:-bookworm}
cache=${SPARKVALE_TEST_CACHE:-/var/cache/sparkvale-test}
mirror=${SPARKVALE_TEST_MIRROR:-http://deb.debian.org/debian}
# Debian 12's under its first name; the others' under names of the package
# test's own.
tarball=$cache/bookworm-minbase.tar lock=$cache/lock log=$cache/debootstrap.log
if [ "$suite" != bookworm ]; then
  tarball=$cache/package-$suite-minbase.tar lock=$cache/package-$suite.lock log=$cache/package-$suite-debootstrap.log
fi

mkdir -p "$cache"
if [ ! -f "$tarball" ]; then
  # Two runs at once make it once.
  exec 9>"$lock"
  flock 9
  if [ ! -f "$tarball" ]; then
    echo "clean_root: making a minbase $suite in $cache (once; a few minutes)"
    staging=$(mktemp -d "${tarball%.tar}.making.XXXXXX")
    start=$(date +%s)
    if ! debootstrap --variant=minbase "$suite" "$staging" "$mirror" >"$log" 2>&1; then
      rm -rf "$staging"
      echo "clean_root: debootstrap failed; its last lines:" >&2
      tail -n 5 "$log" >&2
      exit 1
    fi
    if [ "$suite" = sid ]; then
      echo "deb $mirror $suite main" >"$staging/etc/apt/sources.list"
      # Unstable's Release on a mirror that is not kept current is past its
      # Valid-Until date, which apt would refuse.
      echo 'Acquire::Check-Valid-Until "false";' >"$staging/etc/apt/apt.conf.d/80sparkvale-valid-until"
    else
      cat >"$staging/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${mirror%/debian}/debian-security $suite-security main
SOURCES
    fi
    chroot "$staging" apt-get clean
    chmod 755 "$staging"  # mktemp's 0700 would become the system root's mode
    tar -C "$staging" -cf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    rm -rf "$staging"
    echo "clean_root: made in $(($(date +%s) - start)) s"
  fi
  exec 9>&-
fi
mkdir -p "$root"
tar -C "$root" -xf "$tarball"
chmod 755 "$root"
