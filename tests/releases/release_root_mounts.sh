# shellcheck shell=bash
# The mounts of a command run in a release root (tests/releases/release_root.sh),
# sourced by it in the mount namespace it makes for each command.

# Mounts what a command in ROOT needs, in the calling mount namespace.
mount_root() {
  local root=$1
  shift
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --make-rslave "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  mount -t tmpfs -o mode=1777 tmp "$root/tmp"
  mkdir -p "$root/tmp/.X11-unix"
  mount -t tmpfs -o mode=1777 x11 "$root/tmp/.X11-unix"
  mount -t tmpfs -o mode=755 run "$root/run"
  while [ $# -ge 2 ]; do
    mkdir -p "$root$2"
    mount --bind "$1" "$root$2"
    shift 2
  done
}

# Unmounts everything under ROOT, the deepest first.
unmount_root() {
  local root=$1 target
  awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r |
    while IFS= read -r target; do
      umount -l "$target" 2>/dev/null || true
    done
}
