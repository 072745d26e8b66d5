#!/usr/bin/env bash
# The tree on a newer Debian release, in a root of that release made once and
# kept (release_root.sh): built with its tests and benchmarks and its unit
# tests run, or the program run natively on one desktop there. Needs root.
# Skipped (status 77) only where the root cannot be made (its mirror cannot
# be reached).
#
# Usage: release_test.sh SUITE build SOURCE BUILD HOST_BUILD
#          scripts/build.sh into BUILD in the root, then every test labelled
#          unit: all must pass, and they must be as many as HOST_BUILD (this
#          machine's build of the same tree) has
#        release_test.sh SUITE ROW SOURCE BUILD
#          the desktop matrix's release check on ROW (wayland-sway,
#          wayland-mutter, wayland-kwin, x11-openbox) with the program built
#          in BUILD by the step above
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 4 ] || { echo "usage: release_test.sh SUITE build|ROW SOURCE BUILD [HOST_BUILD]" >&2; exit 2; }
suite=$1 step=$2 source=$3 build=$4

status=0
bash "$here/release_root.sh" make "$suite" >/dev/null || status=$?
if [ "$status" -eq 77 ]; then
  echo "SKIP: no $suite root can be made here (release_root.sh says why above)"
  exit 77
fi
[ "$status" -eq 0 ] || { echo "FAIL: the $suite root could not be made (status $status)"; exit 1; }

in_root() { bash "$here/release_root.sh" run "$suite" --bind "$source" /src --bind "$build" /build -- "$@"; }
# However the step ends, nothing of the root is left mounted here.
root=${SPARKVALE_TEST_CACHE:-/var/cache/sparkvale-test}/$suite-root
# shellcheck disable=SC2317,SC2329  # run by the EXIT trap below
check_unmounted() {
  local status=$? left
  left=$(awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo)
  if [ -n "$left" ]; then
    echo "FAIL: $suite: left mounted: $left"
    exit 1
  fi
  exit "$status"
}
trap check_unmounted EXIT

if [ "$step" = build ]; then
  host_build=${5:?"the host's build folder"}
  mkdir -p "$build"
  want=$(ctest --test-dir "$host_build" -N -L fast | sed -n 's/^Total Tests: \([0-9]*\)$/\1/p')
  [ -n "$want" ] && [ "$want" -gt 0 ] || { echo "FAIL: no unit tests listed in $host_build"; exit 1; }
  start=$(date +%s)
  in_root bash -c 'cd /src && bash scripts/build.sh /build' >"$build/build.log" 2>&1 || {
    echo "FAIL: $suite: scripts/build.sh failed; its last lines ($build/build.log):"
    grep -E "error|Error" "$build/build.log" | head -n 20
    tail -n 5 "$build/build.log"
    exit 1
  }
  echo "ok: $suite: built with tests and benchmarks in $(($(date +%s) - start)) s"
  in_root bash -c 'cd /build && ctest -N -L fast' >"$build/fast-list.log" 2>&1 || true
  if grep -q "_NOT_BUILT" "$build/fast-list.log"; then
    echo "FAIL: $suite: a test program was not built: $(grep -o '[^ ]*_NOT_BUILT' "$build/fast-list.log" | sort -u | tr '\n' ' ')"
    exit 1
  fi
  start=$(date +%s)
  if ! in_root bash -c 'cd /build && ctest -L fast -j6 --output-on-failure' >"$build/unit.log" 2>&1; then
    echo "FAIL: $suite: unit tests failed ($build/unit.log):"
    sed -n '/tests failed out of/,$p' "$build/unit.log"
    exit 1
  fi
  summary=$(grep "tests passed, 0 tests failed out of" "$build/unit.log" || true)
  got=$(sed -n 's/.* out of \([0-9]*\)$/\1/p' <<<"$summary")
  if [ "$got" != "$want" ]; then
    echo "FAIL: $suite: ${got:-no} unit tests ran, where this machine's build of the tree has $want"
    exit 1
  fi
  skipped=$(sed -n '/The following tests did not run:/,/^$/p' "$build/unit.log")
  echo "ok: $suite: all $got unit tests passed in $(($(date +%s) - start)) s, as many as here${skipped:+; not run: $skipped}"
  exit 0
fi

case $step in
  wayland-sway | wayland-mutter | wayland-kwin | x11-openbox) ;;
  *) echo "release_test: unknown row '$step'" >&2; exit 2 ;;
esac
[ -x "$build/sparkvale" ] || { echo "FAIL: $suite: no program built in $build (the build step comes first)"; exit 1; }
status=0
in_root python3 /src/tests/real_window/desktop_matrix.py "$step" release /build/sparkvale /build/tests || status=$?
# Everything a row needs is installed in the root: a row that says it
# cannot run there is a failure, not a skip.
if [ "$status" -eq 77 ]; then
  echo "FAIL: $suite: $step cannot run in the root (see the SKIP line above)"
  exit 1
fi
exit "$status"
