#!/usr/bin/env bash
# scripts/launch.sh, as scripts/run.sh uses it where there is no display:
# its arguments checked before anything starts, the click only once the
# window is shown (with no wait at all it still ends the program with status
# 0), the screenshot where it was asked for or else beside the program,
# replaced by each run, and nothing left in the temporary folder.
# Usage: launch_test.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
launch=$here/../../scripts/launch.sh
for tool in Xvfb openbox xdotool xdpyinfo import compare identify; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-launch-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/tmp"
ln -s "$(realpath "$program")" "$work/bin/sparkvale"

failed=0
# Runs launch.sh without a display; it must end with STATUS and print a line
# matching TEXT (on stdout or stderr).
expect() {  # WHAT STATUS TEXT ARGUMENTS...
  local what=$1 want=$2 text=$3 status=0
  shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/tmp" timeout 60 bash "$launch" "$@" </dev/null \
    >"$work/output" 2>&1 || status=$?
  if [ "$status" -ne "$want" ] || ! grep -q -- "$text" "$work/output"; then
    echo "FAIL: $what: status $status (expected $want), expected a line with '$text', got:"
    cat "$work/output"
    failed=1
    return 1
  fi
  echo "ok: $what: status $status: $(grep -m1 -- "$text" "$work/output")"
}
# A screenshot of the program's picture: the whole 1024 x 768 screen, some
# of it lit.
expect_picture() {  # FILE
  local size lit
  size=$(identify -format '%wx%h' "$1" 2>/dev/null) || size=none
  lit=$(count_lit 1024x768+0+0 "$1" 2>/dev/null) || lit=0
  if [ "$size" != 1024x768 ] || [ "$lit" -eq 0 ]; then
    echo "FAIL: $1 is not a screenshot of the picture (size $size, $lit lit pixels)"
    failed=1
  fi
}
# shellcheck source=../../scripts/private_display.sh
. "$here/../../scripts/private_display.sh"

expect "no program named" 2 "^usage: scripts/launch.sh" || true
expect "SECONDS that is not a number" 2 "SECONDS must be a number, not '--help'" "$work/bin/sparkvale" --help || true
if expect "no wait, a screenshot where it was asked for" 0 "saved to $work/asked/screen.png$" \
  "$work/bin/sparkvale" 0 "$work/asked/screen.png"; then
  expect_picture "$work/asked/screen.png"
fi
for run in 1 2; do
  expect "run $run with the screenshot beside the program" 0 "ended with status 0 after the click" \
    "$work/bin/sparkvale" 0.2 || true
done
expect_picture "$work/bin/screenshot.png"
kept=$(find "$work/bin" "$work/tmp" -mindepth 1 ! -name sparkvale | sort | tr '\n' ' ')
if [ "$kept" != "$work/bin/screenshot.png " ]; then
  echo "FAIL: after two runs, expected only $work/bin/screenshot.png, found: $kept"
  failed=1
else
  echo "ok: two runs keep one screenshot and leave nothing in the temporary folder"
fi
exit "$failed"
