#!/usr/bin/env bash
# The program's answers that need no display, run as a user runs them, with
# no DISPLAY and no WAYLAND_DISPLAY, and SDL_VIDEODRIVER set to a driver that
# does not exist, so that any start of SDL's video would fail the run.
# Usage: no_window_test.sh CASE PROGRAM
#   measure_lines   --measure --runs 2: two figure lines and the summary, in
#                   the program's own form, status 0, nothing on stderr
#   measure_json    --measure --runs 2 --json: one JSON object with both runs,
#                   three windows each, min <= median <= max
#   measure_stop    SIGINT and SIGTERM during a long series (started in the
#                   background, where a shell without job control leaves
#                   SIGINT ignored): it ends after the current run with what
#                   it measured, status 128 + the signal
#   write_failures  --help, --version and --measure with standard output on
#                   a full disk (/dev/full) or closed: status 1 and one line
#                   on stderr naming it; an argument with a newline, ESC and
#                   CR refused in one line with them escaped
# shellcheck disable=SC2317,SC2329  # the checks below run through check()
set -euo pipefail
case_name=$1
program=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../../scripts/private_display.sh
. "$here/../../scripts/private_display.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-no-window.XXXXXX")
trap 'stop_tracked; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=sparkvale-none

failed=0
check() {  # WHAT COMMAND...: passes if COMMAND does
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failed=1; fi
}
figure_line='Maximum possible throughput: [0-9]+(\.[0-9]{1,2})? MegaPixels/second'
two_decimals='[0-9]+\.[0-9]{2}'
summary() {  # DONE [ASKED SIGNAL]: the summary line's pattern
  local runs="$1 runs"
  [ $# -eq 1 ] || runs="$1 of $2 runs \\(stopped by $3\\)"
  echo "$runs: min $two_decimals, median $two_decimals, max $two_decimals MegaPixels/second"
}
lines_are() {  # FILE PATTERN...: FILE has exactly these lines, each matching its pattern
  local file=$1 i=0 line
  shift
  [ "$(wc -l <"$file")" -eq $# ] || { echo "  expected $# lines, got:"; cat "$file"; return 1; }
  while IFS= read -r line; do
    i=$((i + 1))
    [[ $line =~ ^${!i}$ ]] || { echo "  line $i does not match '${!i}': $line"; return 1; }
  done <"$file"
}
status_is() {  # WANT GOT
  [ "$1" -eq "$2" ] || { echo "  exit status $2, not $1"; return 1; }
}
empty() { [ ! -s "$1" ] || { echo "  not empty: $(cat "$1")"; return 1; }; }

case "$case_name" in
  measure_lines)
    status=0
    timeout 30 "$program" --measure --runs 2 >"$work/out" 2>"$work/err" || status=$?
    check "status 0" status_is 0 "$status"
    check "two figure lines and the summary" lines_are "$work/out" "$figure_line" "$figure_line" "$(summary 2)"
    check "nothing on stderr" empty "$work/err"
    ;;
  measure_json)
    command -v jq >/dev/null || { echo "jq is missing (scripts/setup.sh test installs it)"; exit 1; }
    status=0
    timeout 30 "$program" --measure --runs 2 --json >"$work/out" 2>"$work/err" || status=$?
    check "status 0" status_is 0 "$status"
    check "one line" lines_are "$work/out" '\{.*\}'
    # Each window ran at least one pass and 100 ms (the benchmark's least);
    # the figures are the summary's bounds.
    form='.unit == "MegaPixels/second" and .runs_asked == 2 and .runs_done == 2 and .stopped_by == null
      and (.runs | length) == 2
      and all(.runs[]; (.windows | length) == 3 and (.cpu_start | type) == "number" and (.cpu_end | type) == "number"
                       and all(.windows[]; .passes >= 1 and .milliseconds >= 100) and .figure > 0)
      and .min == ([.runs[].figure] | min) and .max == ([.runs[].figure] | max)
      and .min <= .median and .median <= .max'
    check "the JSON object's form" jq -e "$form" "$work/out" >/dev/null
    check "nothing on stderr" empty "$work/err"
    ;;
  measure_stop)
    for signal in INT TERM; do
      "$program" --measure --runs 1000 >"$work/out.$signal" 2>"$work/err.$signal" &
      pid=$!
      track "$pid"
      wait_until 10 grep -q '^Maximum' "$work/out.$signal" || echo "  no figure within 10 s"
      sent_ms=$(now_ms)
      kill "-$signal" "$pid"
      if ! wait_for_end "$pid" "$sent_ms"; then
        check "SIG$signal ends it within $(end_limit_ms) ms" false
        continue
      fi
      check "SIG$signal: ends after $exit_ms ms with status 128 + SIG$signal" \
        status_is $((128 + $(kill -l "$signal"))) "$exit_status"
      runs=$(grep -c '^Maximum' "$work/out.$signal" || true)
      patterns=()
      for _ in $(seq "$runs"); do patterns+=("$figure_line"); done
      check "SIG$signal: $runs figure lines and the summary of them" \
        lines_are "$work/out.$signal" "${patterns[@]}" "$(summary "$runs" 1000 "SIG$signal")"
      check "SIG$signal: nothing on stderr" empty "$work/err.$signal"
    done
    ;;
  write_failures)
    # WHAT | ARGUMENTS | OUTPUT (full or closed) | the stderr line
    while IFS='|' read -r what arguments output line; do
      status=0
      if [ "$output" = full ]; then
        # shellcheck disable=SC2086  # the arguments are words
        timeout 30 "$program" $arguments >/dev/full 2>"$work/err" || status=$?
      else
        # shellcheck disable=SC2086
        timeout 30 "$program" $arguments >&- 2>"$work/err" || status=$?
      fi
      check "$what: status 1" status_is 1 "$status"
      check "$what: one line" lines_are "$work/err" "$line"
    done <<'ROWS'
--help on a full disk|--help|full|sparkvale: cannot write the help to standard output: No space left on device
--help with stdout closed|--help|closed|sparkvale: cannot write the help to standard output: Bad file descriptor
--version on a full disk|--version|full|sparkvale: cannot write the version to standard output: No space left on device
--version with stdout closed|--version|closed|sparkvale: cannot write the version to standard output: Bad file descriptor
--measure on a full disk|--measure --runs 1|full|sparkvale: cannot write the figures to standard output: No space left on device
--measure --json with stdout closed|--measure --runs 1 --json|closed|sparkvale: cannot write the figures to standard output: Bad file descriptor
ROWS
    status=0
    "$program" $'bad\nname\x1b[2J\r' >"$work/out" 2>"$work/err" || status=$?
    check "a newline, ESC and CR in an argument: status 2" status_is 2 "$status"
    check "a newline, ESC and CR in an argument: one line, escaped" lines_are "$work/err" \
      "sparkvale: unknown argument 'bad\\\\nname\\\\x1b\\[2J\\\\r' \\(try 'sparkvale --help'\\)"
    check "nothing on stdout" empty "$work/out"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
exit "$failed"
