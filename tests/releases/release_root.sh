#!/usr/bin/env bash
# A minbase root of a newer Debian release (13, trixie; unstable, sid) with
# what `scripts/setup.sh test` installs, made once and kept under
# SPARKVALE_TEST_CACHE (default /var/cache/sparkvale-test), and commands run
# in it. Needs root.
#
# Usage:
#   release_root.sh make SUITE
#       makes or brings up to date $cache/SUITE-root and prints its path. The
#       mirror is the one this machine's apt takes Debian from (or
#       SPARKVALE_TEST_MIRROR). Exits 77 when the mirror cannot be reached
#       and the root is not there yet: nothing can be tested on SUITE then.
#       The root is made again only when scripts/setup.sh changes (then only
#       what is missing is installed).
#   release_root.sh run SUITE [--bind HOST_DIR GUEST_DIR]... -- COMMAND...
#       runs COMMAND as root in the root, in mount, PID, network and IPC
#       namespaces of its own: proc, sys, dev, dev/pts, a private dev/shm,
#       tmp, tmp/.X11-unix, run and an empty home for root are mounted for
#       it (and each HOST_DIR on GUEST_DIR), the rest of the root read-only,
#       so that runs side by side (other worktrees too) share the root and
#       change nothing in it.
#       Everything is unmounted when COMMAND ends, however it ends, and
#       every process it left is ended with it (the PID namespace goes).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
cache=${SPARKVALE_TEST_CACHE:-/var/cache/sparkvale-test}

usage="usage: release_root.sh make SUITE | run SUITE [--bind HOST GUEST]... -- COMMAND..."

fail() {
  echo "release_root: $*" >&2
  exit 1
}

# The Debian mirror this machine's apt uses: the first URI of a deb822
# .sources file or a one-line entry whose suite is the host's release and
# whose path ends in /debian.
host_mirror() {
  local file uri
  if [ -n "${SPARKVALE_TEST_MIRROR:-}" ]; then
    echo "$SPARKVALE_TEST_MIRROR"
    return
  fi
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    uri=$(awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$file")
    if [ -n "$uri" ]; then
      echo "${uri%/}"
      return
    fi
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\/.*\/debian\/?$/) { print $i; exit } }' "$file")
    if [ -n "$uri" ]; then
      echo "${uri%/}"
      return
    fi
  done
  echo http://deb.debian.org/debian
}

check_suite() {
  case $1 in
    trixie | sid) ;;
    *) echo "release_root: unknown release '$1' (trixie or sid); $usage" >&2; exit 2 ;;
  esac
}

make_root() {
  local suite=$1 root=$cache/$1-root mirror stamp want start
  mirror=$(host_mirror)
  mkdir -p "$cache"
  want=$(sha256sum "$tree/scripts/setup.sh" | cut -d' ' -f1)
  stamp=$root/.sparkvale-setup
  # Made already: no lock, which would wait for every command running there.
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    echo "$root"
    return
  fi
  exec 8>"$cache/$suite.lock"
  flock 8
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    echo "$root"
    return
  fi
  if ! curl -fsS --max-time 20 -o /dev/null "$mirror/dists/$suite/Release" 2>/dev/null &&
    ! wget -q -T 20 -O /dev/null "$mirror/dists/$suite/Release" 2>/dev/null; then
    if [ -f "$stamp" ]; then
      echo "release_root: $mirror cannot be reached; using $root as it was made" >&2
      echo "$root"
      return
    fi
    echo "release_root: cannot make the $suite root: $mirror/dists/$suite/Release cannot be fetched" >&2
    exit 77
  fi
  start=$(date +%s)
  if [ ! -f "$root/.sparkvale-debootstrap" ]; then
    echo "release_root: making a minbase $suite in $root from $mirror (once; several minutes)" >&2
    rm -rf "$root"
    mkdir -p "$root"
    # debootstrap mounts proc and sys in the new root itself: in a mount
    # namespace of its own, nothing is left mounted if it fails.
    if ! unshare --mount --propagation private \
      debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$cache/$suite-debootstrap.log" 2>&1; then
      echo "release_root: debootstrap $suite failed; its last lines ($cache/$suite-debootstrap.log):" >&2
      tail -n 5 "$cache/$suite-debootstrap.log" >&2
      exit 1
    fi
    echo "deb $mirror $suite main" >"$root/etc/apt/sources.list"
    # Unstable's Release on a mirror that is not kept current is past its
    # Valid-Until date, which apt would refuse.
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/80sparkvale-valid-until"
    # No documentation or translations: a third of the size.
    cat >"$root/etc/dpkg/dpkg.cfg.d/80sparkvale-nodoc" <<'NODOC'
path-exclude /usr/share/doc/*
path-include /usr/share/doc/*/copyright
path-exclude /usr/share/locale/*
path-exclude /usr/share/info/*
NODOC
    touch "$root/.sparkvale-debootstrap"
  fi
  echo "release_root: installing what scripts/setup.sh test installs in the $suite root" >&2
  cp "$tree/scripts/setup.sh" "$root/root/setup.sh"
  # shellcheck disable=SC2016 # expanded by the inner shell
  if ! unshare --mount --propagation private bash -c '
      set -e
      root=$1
      . "$2"
      trap "unmount_root \"\$root\"" EXIT
      mount_root "$root"
      # An install that was cut short (the run ended meanwhile) left dpkg
      # half done, which apt refuses until dpkg has finished it.
      chroot "$root" sh -c "DEBIAN_FRONTEND=noninteractive dpkg --configure -a && apt-get update -qq && bash /root/setup.sh test && apt-get clean && { [ -s /etc/machine-id ] || dbus-uuidgen >/etc/machine-id; }"
    ' release_root "$root" "$here/release_root_mounts.sh" >"$cache/$suite-setup.log" 2>&1; then
    echo "release_root: installing in the $suite root failed; its last lines ($cache/$suite-setup.log):" >&2
    tail -n 15 "$cache/$suite-setup.log" >&2
    exit 1
  fi
  echo "$want" >"$stamp"
  echo "release_root: $suite root ready in $(($(date +%s) - start)) s" >&2
  echo "$root"
}

run_in_root() {
  local suite=$1 root=$cache/$1-root
  shift
  [ -f "$root/.sparkvale-setup" ] || fail "no $suite root in $cache: make it first (release_root.sh make $suite)"
  exec 8>"$cache/$suite.lock"
  # Shared: runs side by side; the maker's exclusive lock waits for them.
  flock -s 8
  # shellcheck disable=SC2016 # expanded by the inner shell
  exec unshare --mount --pid --fork --net --ipc --propagation private bash -c '
    root=$1
    shift
    . "$0"
    trap "unmount_root \"\$root\"" EXIT
    binds=()
    while [ "${1:-}" = --bind ]; do
      binds+=("$2" "$3")
      shift 3
    done
    [ "${1:-}" = -- ] && shift
    mount_root "$root" "${binds[@]}"
    mount -o remount,bind,ro "$root"
    # Root'"'"'s home, empty and writable for each command, as a user'"'"'s is
    # (fontconfig keeps its cache there).
    mount -t tmpfs -o mode=700 home "$root/root"
    status=0
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      LANG=C.UTF-8 TERM="${TERM:-dumb}" "$@" || status=$?
    exit "$status"
  ' "$here/release_root_mounts.sh" "$root" "$@"
}

[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: release_root: only root can make and enter the release roots (debootstrap, chroot, mounts)"
  exit 77
fi
# shellcheck source=release_root_mounts.sh
. "$here/release_root_mounts.sh"
command=$1
suite=$2
check_suite "$suite"
shift 2
case $command in
  make) make_root "$suite" ;;
  run) run_in_root "$suite" "$@" ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
