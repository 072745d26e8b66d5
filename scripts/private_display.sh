# shellcheck shell=bash
# Shell library for running programs on a private X screen, sourced by
# scripts/launch.sh, scripts/bench.sh and the real-window tests (through
# tests/real_window/xvfb_session.sh). Safe under `set -euo pipefail`. Its waits
# poll for what they wait for; none sleeps a fixed time.
#
# Processes
#   track PID                      remember PID (a process this shell started
#                                  with &) for stop_tracked
#   stop_tracked                   SIGTERM and SIGCONT to each tracked process
#                                  still running (a test may have stopped a
#                                  server; SIGKILL 5 s later), then reap it
#   running_child PID              true while PID is a child of this shell that
#                                  has not ended
# Waiting
#   now_ms                         prints the time in milliseconds
#   end_limit_ms                   how long the program may take to end once
#                                  told: 2000 ms, times SPARKVALE_TEST_TIME_SCALE
#                                  (the sanitizer build's tests set 3)
#   wait_until SECONDS COMMAND...  runs COMMAND every 50 ms until it succeeds;
#                                  returns 1 if it never does within SECONDS
#   wait_for_line FILE TEXT SECONDS   until FILE has a line that is exactly TEXT
#   wait_for_exit PID SECONDS [START_MS]
#                                  until the child PID has ended, SECONDS counted
#                                  from START_MS (default now); sets exit_status
#                                  and exit_ms; returns 1 if it is still running
#   wait_for_end PID [START_MS]    the same, for end_limit_ms
# The screen
#   start_x_server WIDTHxHEIGHT[xDEPTH] LOG [NUMBER]
#                                  Xvfb on display NUMBER, or on one it picks
#                                  itself (tests running side by side never
#                                  share one); exports DISPLAY; depth 24
#                                  unless given; sets x_server_pid
#   start_window_manager LOG       openbox, returning once it manages windows
#   start_private_display WIDTHxHEIGHT[xDEPTH] LOG [NUMBER]
#                                  both, openbox's output dropped
#   wait_for_window PATTERN SECONDS
#                                  until a shown window's title matches PATTERN
#                                  (a regular expression); sets window_id
#   start_helper_window TITLE GEOMETRY
#                                  a small window (xmessage) titled TITLE at
#                                  GEOMETRY (WxH+X+Y); returns once it is shown
#                                  and sets helper_window to its id
#   screenshot FILE                the whole screen as a PNG
#   pixel X Y FILE                 prints the pixel as RRGGBB
#   count_lit AREA FILE            prints how many pixels of AREA (WxH+X+Y) are
#                                  not black
#   count_colour RRGGBB AREA FILE  prints how many pixels of AREA are RRGGBB
# Each start_ function tracks what it starts and returns 1, with a line on
# stderr, if it did not come up.

if [ -z "${pids+set}" ]; then pids=(); fi

track() { pids+=("$1"); }

# Once a process has ended and been reaped, its number is free for any new
# process, and on a busy machine the numbers come round again within
# minutes: only a child of this shell that has not ended is ours to signal.
running_child() {  # PID
  local stat state parent
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  read -r state parent _ <<<"${stat##*) }"
  [ "$parent" = "$$" ] && [ "$state" != Z ]
}

# A process still running 5 s after the SIGTERM gets SIGKILL, with a line
# naming it: the end of a test must not hang on one that does not listen
# (seen once in thirteen runs of one row under load, after every check had
# passed).
stop_tracked() {
  local pid name deadline
  for pid in ${pids[@]+"${pids[@]}"}; do
    if running_child "$pid"; then kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null || true; fi
  done
  deadline=$(($(now_ms) + 5000))
  for pid in ${pids[@]+"${pids[@]}"}; do
    while running_child "$pid" && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.05; done
    if running_child "$pid"; then
      name=$(cat "/proc/$pid/comm" 2>/dev/null || echo '?')
      echo "note: $name (pid $pid) still ran 5 s after SIGTERM; SIGKILL" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
end_limit_ms() { echo $((2000 * ${SPARKVALE_TEST_TIME_SCALE:-1})); }

wait_until() {  # SECONDS COMMAND...
  local deadline_ms=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline_ms" ] || return 1
    sleep 0.05
  done
}

has_line() { grep -qx -- "$2" "$1" 2>/dev/null; }  # FILE TEXT
wait_for_line() { wait_until "$3" has_line "$1" "$2"; }  # FILE TEXT SECONDS

wait_for_exit() {  # PID SECONDS [START_MS]
  local limit_ms=$(($2 * 1000))
  local start_ms=${3:-$(now_ms)}
  while running_child "$1"; do
    [ $(($(now_ms) - start_ms)) -le "$limit_ms" ] || return 1
    sleep 0.02
  done
  # shellcheck disable=SC2034  # results for the caller
  exit_ms=$(($(now_ms) - start_ms)) exit_status=0
  # shellcheck disable=SC2034
  wait "$1" || exit_status=$?
}

wait_for_end() { wait_for_exit "$1" $(($(end_limit_ms) / 1000)) "${2:-}"; }  # PID [START_MS]

start_x_server() {  # WIDTHxHEIGHT[xDEPTH] LOG [NUMBER]
  local size=$1 log=$2 number=() number_file pid
  [ -z "${3:-}" ] || number=(":$3")
  [[ $size == *x*x* ]] || size+=x24
  number_file=$(mktemp "${TMPDIR:-/tmp}/sparkvale-display.XXXXXX")
  # Xvfb writes the number to descriptor 3 once it accepts connections.
  Xvfb ${number[@]+"${number[@]}"} -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$number_file" >"$log" 2>&1 &
  pid=$!
  track "$pid"
  # shellcheck disable=SC2034  # for the caller
  x_server_pid=$pid
  wait_until 30 display_number_written "$number_file" "$pid" || true
  if ! [ -s "$number_file" ]; then
    rm -f "$number_file"
    echo "Xvfb did not start (see $log)" >&2
    return 1
  fi
  DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
  export DISPLAY
  rm -f "$number_file"
  if ! xdpyinfo >/dev/null 2>&1; then
    echo "Xvfb on $DISPLAY does not answer (see $log)" >&2
    return 1
  fi
}

# Done once FILE holds the number, or once the server (PID) has died.
display_number_written() {  # FILE PID
  [ -s "$1" ] && return 0
  running_child "$2" || return 0
  return 1
}

# openbox sets its "a window manager runs here" property on the root window
# before it starts handling requests, and a window mapped in between is
# never managed, so never shown. The command given with --startup runs once
# openbox handles them.
start_window_manager() {  # LOG
  local ready_dir
  ready_dir=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-wm.XXXXXX")
  openbox --sm-disable --startup "touch $(printf '%q' "$ready_dir/ready")" >"$1" 2>&1 &
  track $!
  if ! wait_until 30 test -e "$ready_dir/ready"; then
    rm -rf "$ready_dir"
    echo "openbox did not start (see $1)" >&2
    return 1
  fi
  rm -rf "$ready_dir"
}

start_private_display() {  # WIDTHxHEIGHT[xDEPTH] LOG [NUMBER]
  start_x_server "$1" "$2" "${3:-}" && start_window_manager /dev/null
}

# A search ends with an X error (BadWindow) when a window goes while it
# looks at it, as one does at every start of the program (SDL makes and
# drops a window of the same name first); so each try is a new search
# rather than one search that waits (--sync).
find_shown_window() {  # PATTERN
  window_id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
  [ -n "$window_id" ]
}
wait_for_window() { wait_until "$2" find_shown_window "$1"; }  # PATTERN SECONDS

start_helper_window() {  # TITLE GEOMETRY
  xmessage -title "$1" -geometry "$2" "$1" >/dev/null 2>&1 &
  track $!
  if ! wait_for_window "^$1\$" 20; then
    echo "the window '$1' did not appear" >&2
    return 1
  fi
  # shellcheck disable=SC2034  # for the caller
  helper_window=$window_id
}

screenshot() { import -window root "$1"; }  # FILE

pixel() {  # X Y FILE
  identify -format "%[hex:p{$1,$2}]" "$3" | cut -c1-6
}

# How many pixels of AREA differ from COLOUR, exact at any size: the area's
# difference from the colour, a pixel lit where any channel differs, counted.
# (compare -metric AE counts pixels on ImageMagick 6 and 7.1.1, but from 7.1.2
# on it counts channels, a third of a pixel for each, and appends a fraction.)
count_other_than() {  # RRGGBB AREA FILE
  local count
  count=$(convert "$3[$2]" -alpha off +repage -size "${2%%+*}" "xc:#$1" -compose difference -composite \
    -channel RGB -separate -evaluate-sequence max -threshold 0 -precision 16 -format '%[fx:round(mean*w*h)]' info: 2>&1) ||
    true
  if ! [[ $count =~ ^[0-9]+$ ]]; then
    echo "cannot compare $2 of $3: $count" >&2
    return 1
  fi
  echo "$count"
}

count_lit() { count_other_than 000000 "$1" "$2"; }  # AREA FILE

count_colour() {  # RRGGBB AREA FILE
  local size=${2%%+*} other
  other=$(count_other_than "$1" "$2" "$3") || return 1
  echo $((${size%x*} * ${size#*x} - other))
}
