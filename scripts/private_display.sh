# Sourced by launch.sh and bench.sh: starts a private Xvfb with openbox (so
# that full-screen requests are honoured) and points DISPLAY at it. Xvfb
# picks a free display number itself. The caller keeps a `pids` array and
# stops what is in it on exit.
#   start_private_display WIDTHxHEIGHT LOG-FILE
start_private_display() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$number_file" >"$2" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    [ -s "$number_file" ] && break
    sleep 0.05
  done
  if ! [ -s "$number_file" ]; then
    rm -f "$number_file"
    echo "could not start Xvfb (see $2)" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
  rm -f "$number_file"
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
}
