#!/usr/bin/env bash
# Builds a Debian source package the way Debian's builders do: in ROOT, a
# clean system (debootstrap's minbase) given build-essential and the
# package's Build-Depends and nothing else, unpacked and built by an
# unprivileged user (the package says Rules-Requires-Root: no) with
# dpkg-buildpackage -b. The .deb files and build.log are left in ROOT/build.
# ARCHIVES, where given, is a folder of .deb files that apt may take instead
# of fetching them, and receives those it fetched. Needs root.
# Usage: clean_build.sh ROOT DSC [ARCHIVES]
set -euo pipefail
root=$1
dsc=$2
archives=${3:-}

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
as_builder() {
  chroot --userspec=builder:builder "$root" env -i PATH=/usr/bin:/bin HOME=/build LC_ALL=C.UTF-8 "$@"
}

# The system's root as any system has it (a root unpacked from a tarball of a
# private folder is 0700, which would shut the builder out).
chmod 755 "$root"
# The .dsc and the files it names.
mkdir -p "$root/build"
files=("$dsc")
while read -r file; do files+=("$(dirname "$dsc")/$file"); done < <(awk '/^Files:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $3 }' "$dsc")
cp "${files[@]}" "$root/build/"

if [ -n "$archives" ]; then find "$archives" -maxdepth 1 -name '*.deb' -exec cp -t "$root/var/cache/apt/archives/" {} +; fi
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends build-essential dpkg-dev >/dev/null
id_in_root() { in_root id -u builder >/dev/null 2>&1; }
id_in_root || in_root useradd --home-dir /build --no-create-home --user-group builder
in_root chown -R builder:builder /build
as_builder dpkg-source -x "/build/$(basename "$dsc")" /build/source >/dev/null
in_root apt-get build-dep -y -qq --no-install-recommends /build/source >/dev/null
if [ -n "$archives" ]; then cp -u "$root"/var/cache/apt/archives/*.deb "$archives/" 2>/dev/null || true; fi
# shellcheck disable=SC2016  # dpkg-query's format, not the shell's
echo "clean_build: $(in_root dpkg-query -W -f '${Status}\n' | grep -c 'install ok installed') packages installed in the build root"
# shellcheck disable=SC2016  # expanded by the builder's shell
if ! as_builder sh -c 'cd /build/source && dpkg-buildpackage -us -uc -b -j"$(nproc)"' >"$root/build/build.log" 2>&1; then
  tail -n 30 "$root/build/build.log" >&2
  echo "clean_build: dpkg-buildpackage failed in the clean root (log: $root/build/build.log)" >&2
  exit 1
fi
echo "clean_build: built $(cd "$root/build" && echo ./*.deb)"
