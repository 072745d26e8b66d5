#!/usr/bin/env bash
# Measures Sparkvale against references run side by side and prints the
# table. Builds with scripts/build.sh (the flags of the program users run,
# folder build-bench), starts private Xvfb servers with openbox, and runs:
#   bench/sparkvale_bench     pixel writes, frame composition and the frame's
#                             conversion (the benchmark library, REPETITIONS
#                             repetitions, interleaved)
#                             (the target rows' pairs timed in turns, slice
#                             by slice, so that both sides see the core at
#                             the same speed: bench/in_turns.h)
#   bench/sparkvale_probe     the real program with a thin wrapper, with the
#                             renderer it chooses itself: start-up, the shown
#                             figure, Flip, allocations per frame
#     and bench/sparkvale_bare_sdl (the bare SDL2 program, refresh wait
#                             off) twice: with the OpenGL renderer, and with
#                             the software renderer drawing into the window
#                             (SDL_RENDER_DRIVER=software,
#                             SDL_FRAMEBUFFER_ACCELERATION=0), REPETITIONS
#                             times each, in turns: start-up and Flip
#   ten start-ups unpinned, each with the bare store's rate measured just
#                             before and after it in the same process, then
#                             `sparkvale --measure --runs 10`, whose median
#                             is set against theirs; then ten start-ups of
#                             `sparkvale --measure --runs 1` pinned to one
#                             CPU while a parallel build of Sparkvale runs
#                             on the other CPUs, each with the bare store
#                             measured in a process of its own just before
#                             and after it (the pinned rows ask how the
#                             figure moves under load, in which the window
#                             plays no part: --measure runs the same
#                             benchmark code on the same surface class in
#                             a fresh process, without a display); and the bare
#                             store over the whole surface and over a small
#                             one, pinned, before the build and beside it,
#                             and on each CPU in turn
#   bin/sparkvale and both bare programs for 2 s each, REPETITIONS times:
#                             peak resident memory
#   the scaling table: frames per second and CPU (the program's threads and
#                             the X server's) at four screen sizes, beside
#                             both bare programs' present loops and the
#                             least a paced X11 client pays (bench/
#                             sparkvale_paced_x_client: one 16 x 16 shared-
#                             memory put a frame at 60 Hz); and at
#                             1280 x 1024 on 16- and 30-bit screens and with
#                             the renderer chosen in the environment
#   the Wayland rows, each size on its own headless sway (scripts/
#                             private_sway.sh, as the tests run it): frames
#                             per second and CPU (the program's threads and
#                             sway's, with an XWayland if one ran) at 640 x
#                             480, 1280 x 1024 and 1920 x 1080 for the probe
#                             and both bare programs in turns (SDL's OpenGL
#                             renderer; SDL's software renderer, which on
#                             Wayland draws into a surface SDL uploads
#                             through its OpenGL renderer), and with them a
#                             paced Wayland client that damages one 16 x 16
#                             square a frame (bench/sparkvale_paced_wayland_
#                             client), whose CPU and sway's under it are set
#                             against the program's and sway's under that;
#                             then the probe once more with WAYLAND_DEBUG=
#                             client, for the share of its commits that
#                             damage half the buffer or more (bench/
#                             damage_share.py); the probe and that client in
#                             turns on a headless cage too (scripts/
#                             private_cage.sh); then peak resident memory of
#                             bin/sparkvale and both bare programs on sway,
#                             REPETITIONS times; and bin/sparkvale's resident
#                             memory after 4 s of frames on sway and on Xvfb
#                             in turns, with the GL libraries mapped in it
# and prints medians with their ratios, with the machine's load (uptime):
# bench/bench_stats.py makes the table and its notes from the outputs kept
# in the work folder, and the --summary from the runs' tables.
# Not run by the tests.
# Usage: scripts/bench.sh [REPETITIONS]          one run (default 5, at least 2)
#        scripts/bench.sh --runs N [REPETITIONS] N runs one after another,
#                             then each row's minimum, median and maximum
#        scripts/bench.sh --summary FOLDER       that summary again, from
#                             the outputs the --runs form kept
#        scripts/bench.sh --only PARTS [--runs N] [REPETITIONS]
#                             only those parts (a comma-separated list of
#                             pixels, startup, series, scaling, wayland;
#                             startup includes the memory rows) and only
#                             their rows; wayland without scaling also
#                             measures the program on Xvfb at its sizes, for
#                             its rows against X11
# The caller may say what to use, so that it can run beside other work:
#   SPARKVALE_BENCH_CPUS=LIST      the CPUs (taskset's form, e.g. 8-14):
#                             everything runs on them, the pinned series on
#                             the last one and its build on the others
#                             (default: all of them)
#   SPARKVALE_BENCH_DISPLAY=N      the private displays take the numbers N,
#                             N+1, ... (default: each picks a free one)
#   SPARKVALE_BENCH_KEEP=1         keep the work folder with the programs'
#                             outputs (its name is printed at the end)
#   (each sway has a runtime folder of its own in the work folder, so its
#   socket meets no other compositor's: sway names it, and starts no XWayland)
set -euo pipefail
cd "$(dirname "$0")/.."

# The CPUs given, one a line.
cpu_list() {  # LIST
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
if [ -n "${SPARKVALE_BENCH_CPUS:-}" ]; then
  if ! [[ $SPARKVALE_BENCH_CPUS =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]]; then
    echo "bench.sh: SPARKVALE_BENCH_CPUS must be a list of CPUs such as 8-14 or 2,4-6 (got '$SPARKVALE_BENCH_CPUS')" >&2
    exit 2
  fi
  mapfile -t cpus < <(cpu_list "$SPARKVALE_BENCH_CPUS")
  if [ "${#cpus[@]}" -lt 2 ]; then
    echo "bench.sh: SPARKVALE_BENCH_CPUS needs two CPUs or more (the pinned series and its build)" >&2
    exit 2
  fi
  if [ "${SPARKVALE_BENCH_PINNED:-}" != "$SPARKVALE_BENCH_CPUS" ]; then
    SPARKVALE_BENCH_PINNED=$SPARKVALE_BENCH_CPUS exec taskset -c "$SPARKVALE_BENCH_CPUS" bash "$0" "$@"
  fi
else
  mapfile -t cpus < <(seq 0 $(($(nproc) - 1)))
fi
if [ -n "${SPARKVALE_BENCH_DISPLAY:-}" ] && ! [[ $SPARKVALE_BENCH_DISPLAY =~ ^[0-9]+$ ]]; then
  echo "bench.sh: SPARKVALE_BENCH_DISPLAY must be a display number (got '$SPARKVALE_BENCH_DISPLAY')" >&2
  exit 2
fi

all_parts="pixels startup series scaling wayland"
parts=$all_parts
only=()
if [ "${1:-}" = "--only" ]; then
  parts=${2:?--only takes a list of parts}
  parts=${parts//,/ }
  for part in $parts; do
    if [[ " $all_parts " != *" $part "* ]]; then
      echo "bench.sh: --only takes a comma-separated list of: ${all_parts// /, } (got '$part')" >&2
      exit 2
    fi
  done
  only=(--only "$2")
  shift 2
fi
part() { [[ " $parts " == *" $1 "* ]]; }  # PART: true if this run measures it

if [ "${1:-}" = "--runs" ]; then
  runs=${2:?--runs takes a count}
  out=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-bench-runs.XXXXXX")
  for i in $(seq "$runs"); do
    bash "$0" ${only[@]+"${only[@]}"} "${3:-5}" | tee "$out/run.$i"
  done
  exec bash "$0" --summary "$out"
fi
if [ "${1:-}" = "--summary" ]; then
  out=${2:?--summary takes the folder of a --runs}
  runs=$(find "$out" -name 'run.*' | wc -l)
  echo
  echo "Over $runs runs one after another: minimum / median / maximum of each row (outputs in $out)"
  echo
  python3 bench/bench_stats.py summary "$out"/run.*
  for f in "$out"/run.*; do grep -E '^(Load|  scaling|  wayland)' "$f" || true; done
  exit 0
fi

reps=${1:-5}
# The rows read the benchmark library's medians, which it reports only over
# two or more repetitions: with one, they would come out empty.
if ! [[ $reps =~ ^[0-9]+$ ]] || [ "$reps" -lt 2 ]; then
  echo "bench.sh: REPETITIONS must be a whole number, 2 or more (got '$reps')" >&2
  exit 2
fi
build="build-bench"
frames=300
memory_seconds=2
held_seconds=4
startups=10
scaling_seconds=3

tools=(cmake Xvfb openbox xdpyinfo fc-match taskset jq python3)
if part wayland; then tools+=(sway swaymsg setpriv cage); fi
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "bench.sh: building in $build with scripts/build.sh (the flags of the program users run)"
bash scripts/build.sh "$build" -DSPARKVALE_TESTS=OFF -DSPARKVALE_BENCH=ON >/dev/null
bin=$build/bench
load_at_start=$(load)
# The load after each part; "-" for a part this run leaves out.
load_gbench=- load_startup=- load_unpinned=- load_pinned=- load_wayland=-

work=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-bench.XXXXXX")
pids=()
build_load_pid=
cleanup() {
  local pid
  [ -n "$build_load_pid" ] && kill -- "-$build_load_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "${SPARKVALE_BENCH_KEEP:-}" ]; then echo "bench.sh: the outputs are kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

# shellcheck source=private_display.sh
source scripts/private_display.sh
next_display=${SPARKVALE_BENCH_DISPLAY:-}
# Starts a private display of the size given; stops the one before.
display() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  start_private_display "$1" "$work/xvfb.$1.log" "$next_display"
  [ -z "$next_display" ] || next_display=$((next_display + 1))
  export SPARKVALE_XSERVER_PID=${pids[0]}
}
# shellcheck source=private_sway.sh
source scripts/private_sway.sh
# shellcheck source=private_cage.sh
source scripts/private_cage.sh
# Starts a private headless sway with its output in the mode given, in a
# folder of its own; stops the display or compositor before.
wayland() {  # WIDTHxHEIGHT
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
  start_private_sway "$1" "$work/sway.$1"
}
unset SDL_VIDEODRIVER WAYLAND_DISPLAY SDL_RENDER_DRIVER SDL_RENDER_VSYNC
font=$(fc-match -f '%{file}' 'DejaVu Sans')
# The bare references, not waiting for the refresh: SDL's OpenGL renderer,
# and SDL's software renderer drawing straight into the window.
bare_env=(env SDL_RENDER_DRIVER=opengl SDL_RENDER_VSYNC=0)
bare_sw_env=(env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_VSYNC=0)

# --- measurements -----------------------------------------------------------
# Each part's body keeps the indentation it had before parts could be left out.
display 1024x768
if part pixels; then
echo "bench.sh: pixel writes, frame composition and conversion ($reps repetitions)"
"$bin/sparkvale_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 --benchmark_color=false \
  >"$work/gbench.txt" 2>"$work/gbench.err" || { cat "$work/gbench.err" >&2; exit 1; }
load_gbench=$(load)
fi  # pixels

probe() { "$bin/sparkvale_launch" "$bin/sparkvale_probe" "$frames" >"$work/probe.$1" 2>>"$work/probe.err"; }
bare() { "${bare_env[@]}" "$bin/sparkvale_launch" "$bin/sparkvale_bare_sdl" "$frames" "$font" >"$work/bare.$1" 2>>"$work/bare.err"; }
baresw() {
  "${bare_sw_env[@]}" "$bin/sparkvale_launch" "$bin/sparkvale_bare_sdl" "$frames" "$font" >"$work/baresw.$1" 2>>"$work/bare.err"
}
if part startup; then
echo "bench.sh: start-up and Flip, program and both bare SDL2 programs in turns ($reps each)"
for i in $(seq "$reps"); do
  case $((i % 3)) in
    1) probe "$i"; bare "$i"; baresw "$i" ;;
    2) bare "$i"; baresw "$i"; probe "$i" ;;
    *) baresw "$i"; probe "$i"; bare "$i" ;;
  esac
done
load_startup=$(load)
fi  # startup

pinned_cpu=${cpus[-1]}
build_still_running=-
if part series; then
echo "bench.sh: $startups start-ups in a row, unpinned"
for i in $(seq "$startups"); do
  "$bin/sparkvale_launch" "$bin/sparkvale_probe" --reference 10 >"$work/unpinned.$i" 2>>"$work/probe.err"
done
echo "bench.sh: sparkvale --measure --runs $startups, right after them"
env -u DISPLAY "$build/sparkvale" --measure --runs "$startups" --json >"$work/measure-series.json" 2>>"$work/probe.err"
load_unpinned=$(load)

build_cpus=$(IFS=,; echo "${cpus[*]:0:${#cpus[@]}-1}")
# The bare store over the whole surface and over one that fits in a core's
# own cache, pinned, before the build and again while it runs.
caches() {  # OUT
  taskset -c "$pinned_cpu" "$bin/sparkvale_bench" --benchmark_filter='BM_BareSetPixel_(Reference|SmallSurface)' \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
    --benchmark_color=false >"$1" 2>>"$work/gbench.err"
}
caches "$work/caches-quiet.txt"
# The same store on each CPU in turn: how fast each core of this machine is
# at this moment.
for cpu in "${cpus[@]}"; do
  taskset -c "$cpu" "$bin/sparkvale_bench" --benchmark_filter='BM_BareSetPixel_Reference' --benchmark_min_time=0.2 \
    --benchmark_color=false 2>>"$work/gbench.err" | sed 's/\x1b\[[0-9;]*m//g' |
    sed -n "s/^BM_BareSetPixel_Reference.* \([0-9.]*\)M\/s.*$/cpu$cpu \1/p" >>"$work/per-cpu.txt"
done
echo "bench.sh: $startups start-ups pinned to CPU $pinned_cpu while a parallel build runs on CPUs $build_cpus"
cmake -S . -B "$work/load-build" -DCMAKE_BUILD_TYPE=Release -DSPARKVALE_TESTS=ON -DSPARKVALE_BENCH=OFF >/dev/null
setsid taskset -c "$build_cpus" cmake --build "$work/load-build" -j"$((${#cpus[@]} - 1))" >/dev/null 2>&1 &
build_load_pid=$!
sleep 3
# Each start-up of `--measure --runs 1` in the keys of the probe's output
# (max_throughput, the references), and its windows as measure_window lines.
measure_startup() {  # OUT
  taskset -c "$pinned_cpu" "$bin/sparkvale_bare_store" | sed 's/^reference_/reference_before_/' >"$1"
  env -u DISPLAY taskset -c "$pinned_cpu" "$build/sparkvale" --measure --runs 1 --json 2>>"$work/probe.err" |
    jq -r '.runs[0] | "max_throughput=\(.figure)",
      (.cpu_start as $a | .cpu_end as $b | .windows[] |
       "measure_window passes=\(.passes) elapsed_ms=\(.milliseconds) cpu=\($a)-\($b) mpx_per_s=\(.passes * 307200 / .milliseconds / 1000 * 100 | round / 100)")' >>"$1"
  taskset -c "$pinned_cpu" "$bin/sparkvale_bare_store" | sed 's/^reference_/reference_after_/' >>"$1"
}
for i in $(seq "$startups"); do
  measure_startup "$work/pinned.$i"
done
load_pinned=$(load)
caches "$work/caches-build.txt"
build_still_running=$(kill -0 "$build_load_pid" 2>/dev/null && echo yes || echo "no (it ended first)")
kill -- "-$build_load_pid" 2>/dev/null || true
wait "$build_load_pid" 2>/dev/null || true
build_load_pid=
fi  # series

if part startup; then
echo "bench.sh: peak resident memory over ${memory_seconds} s runs ($reps each)"
for i in $(seq "$reps"); do
  {
    "$bin/sparkvale_launch" --stop-after "$memory_seconds" "$build/sparkvale" >"$work/mem-program.$i"
    "${bare_env[@]}" "$bin/sparkvale_launch" --stop-after "$memory_seconds" "$bin/sparkvale_bare_sdl" 0 "$font" \
      >"$work/mem-bare.$i"
    "${bare_sw_env[@]}" "$bin/sparkvale_launch" --stop-after "$memory_seconds" "$bin/sparkvale_bare_sdl" 0 "$font" \
      >"$work/mem-baresw.$i"
  } 2>>"$work/mem.err"
done
fi  # startup

sizes=()
if part scaling; then
sizes=(640x480 1280x1024 1920x1080 3840x2160)
echo "bench.sh: scaling, ${scaling_seconds} s at each of ${sizes[*]}"
for size in "${sizes[@]}"; do
  display "$size"
  "$bin/sparkvale_probe" --seconds "$scaling_seconds" >"$work/scale-program.$size" 2>>"$work/probe.err"
  "${bare_env[@]}" "$bin/sparkvale_bare_sdl" 0 "$font" "$scaling_seconds" >"$work/scale-bare.$size" 2>>"$work/bare.err"
  "${bare_sw_env[@]}" "$bin/sparkvale_bare_sdl" 0 "$font" "$scaling_seconds" >"$work/scale-baresw.$size" \
    2>>"$work/bare.err"
  "$bin/sparkvale_paced_x_client" "$scaling_seconds" >"$work/scale-floor.$size" 2>>"$work/floor.err"
  echo "load $(load)" >>"$work/scale-program.$size"
  if [ "$size" = 1280x1024 ]; then
    # The renderer chosen in the environment, on the same 24-bit screen.
    env SDL_RENDER_DRIVER=software "$bin/sparkvale_probe" --seconds "$scaling_seconds" >"$work/scale-program.asked-software" \
      2>>"$work/probe.err"
    env SDL_FRAMEBUFFER_ACCELERATION=1 "$bin/sparkvale_probe" --seconds "$scaling_seconds" \
      >"$work/scale-program.asked-accelerated" 2>>"$work/probe.err"
  fi
done
depths=(16 30)
echo "bench.sh: 1280x1024 screens of ${depths[*]} bits, ${scaling_seconds} s each"
for depth in "${depths[@]}"; do
  display "1280x1024x$depth"
  "$bin/sparkvale_probe" --seconds "$scaling_seconds" >"$work/scale-program.depth$depth" 2>>"$work/probe.err"
done
fi  # scaling

wayland_sizes=()
if part wayland; then
wayland_sizes=(640x480 1280x1024 1920x1080)
# The references on Wayland, not waiting for the refresh: SDL's OpenGL
# renderer (opengles2 runs too, but its output came out 1276 x 997 on a
# 1280 x 1024 output); and SDL's software renderer. SDL 2.26's Wayland
# driver has no window framebuffer, so that renderer draws into a surface
# that SDL uploads through its OpenGL renderer each frame; with
# SDL_FRAMEBUFFER_ACCELERATION=0 there is no surface at all and
# SDL_CreateRenderer falls back to the OpenGL renderer, so it is left unset.
wl_bare_env=(SDL_RENDER_DRIVER=opengl SDL_RENDER_VSYNC=0)
wl_bare_sw_env=(SDL_RENDER_DRIVER=software SDL_RENDER_VSYNC=0)
chmod 711 "$work"  # sway's user crosses it to its own folders
wl_probe=$(sway_runnable "$bin/sparkvale_probe" "$work/wayland-bin")
wl_bare=$(sway_runnable "$bin/sparkvale_bare_sdl" "$work/wayland-bin")
wl_launch=$(sway_runnable "$bin/sparkvale_launch" "$work/wayland-bin")
wl_program=$(sway_runnable "$build/sparkvale" "$work/wayland-bin")
wl_paced=$(sway_runnable "$bin/sparkvale_paced_wayland_client" "$work/wayland-bin")
echo "bench.sh: Wayland on headless sway, ${scaling_seconds} s at each of ${wayland_sizes[*]}"
turn=0
for size in "${wayland_sizes[@]}"; do
  if ! part scaling; then
    # The program's own X11 figure at this size, which its Wayland row is set against.
    display "$size"
    "$bin/sparkvale_probe" --seconds "$scaling_seconds" >"$work/scale-program.$size" 2>>"$work/probe.err"
    echo "load $(load)" >>"$work/scale-program.$size"
  fi
  wayland "$size"
  sway_output_facts >"$work/wl-output.$size"
  client=("${wayland_client[@]}" "SPARKVALE_XSERVER_PID=$sway_pid")
  # In turns, each size starting with the next of the four.
  for side in $(printf '%s\n' program bare baresw paced program bare baresw | tail -n +$((turn % 4 + 1)) | head -n 4); do
    case $side in
      program) "${client[@]}" "$wl_probe" --seconds "$scaling_seconds" >"$work/wl-program.$size" ;;
      bare) "${client[@]}" "${wl_bare_env[@]}" "$wl_bare" 0 "$font" "$scaling_seconds" >"$work/wl-bare.$size" ;;
      baresw) "${client[@]}" "${wl_bare_sw_env[@]}" "$wl_bare" 0 "$font" "$scaling_seconds" >"$work/wl-baresw.$size" ;;
      paced) "${client[@]}" "$wl_paced" "$scaling_seconds" >"$work/wl-paced.$size" ;;
    esac
  done 2>>"$work/wayland.err"
  # The program's commits, from its own trace (which slows it: not a
  # figure of CPU).
  "${client[@]}" WAYLAND_DEBUG=client "$wl_probe" --seconds "$scaling_seconds" >"$work/wl-traced.$size" \
    2>"$work/wl-trace.$size"
  python3 bench/damage_share.py "$work/wl-trace.$size" >"$work/wl-damage.$size"
  turn=$((turn + 1))
  echo "load $(load)" >>"$work/wl-output.$size"
done
# The same two on cage, the other headless compositor that runs the program
# here (weston's headless back-end offers no seat, which SDL 2.26 cannot do
# without), twice each in turns: each cage shows one program and ends with it.
echo "bench.sh: Wayland on headless cage at its 1280x720, the probe and the paced client in turns (2 each)"
for side in program.1 paced.1 paced.2 program.2; do
  case $side in
    program.*) run_in_private_cage "$work/cage" "$work/cage-$side" "$wl_probe" --seconds "$scaling_seconds" ;;
    paced.*) run_in_private_cage "$work/cage" "$work/cage-$side" "$wl_paced" "$scaling_seconds" ;;
  esac 2>>"$work/wayland.err" || echo "cage: $side ended with status $?" >>"$work/wayland.err"
done
echo "bench.sh: peak resident memory on Wayland over ${memory_seconds} s runs ($reps each)"
wayland 1024x768
for i in $(seq "$reps"); do
  {
    "${wayland_client[@]}" "$wl_launch" --stop-after "$memory_seconds" "$wl_program" >"$work/mem-wl-program.$i"
    "${wayland_client[@]}" "${wl_bare_env[@]}" "$wl_launch" --stop-after "$memory_seconds" "$wl_bare" 0 "$font" \
      >"$work/mem-wl-bare.$i"
    "${wayland_client[@]}" "${wl_bare_sw_env[@]}" "$wl_launch" --stop-after "$memory_seconds" "$wl_bare" 0 "$font" \
      >"$work/mem-wl-baresw.$i"
  } 2>>"$work/wayland.err"
done
echo "bench.sh: resident memory after ${held_seconds} s of frames, on sway and on Xvfb in turns ($reps each)"
for i in $(seq "$reps"); do
  wayland 1024x768
  "${wayland_client[@]}" "$wl_launch" --stop-after "$held_seconds" "$wl_program" >"$work/held-wl.$i" 2>>"$work/wayland.err"
  display 1024x768
  "$bin/sparkvale_launch" --stop-after "$held_seconds" "$build/sparkvale" >"$work/held-x11.$i" 2>>"$work/mem.err"
done
load_wayland=$(load)
fi  # wayland

# --- figures ----------------------------------------------------------------
# The medians, ratios, the table and its notes are bench/bench_stats.py's,
# read from the work folder; these are the facts of the run it also needs.
printf '%s\n' "startups=$startups" "scaling_seconds=$scaling_seconds" "sizes=${sizes[*]}" "pinned_cpu=$pinned_cpu" \
  "build_still_running=$build_still_running" "parts=$parts" "wayland_sizes=${wayland_sizes[*]}" >"$work/run.txt"
echo
echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1); $(date -u '+%Y-%m-%d %H:%M UTC'); commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')"
echo "Load (1, 5, 15 min): at the start $load_at_start; after the pixel rows $load_gbench; after the start-ups $load_startup; after the unpinned series $load_unpinned; during the pinned series $load_pinned; after the Wayland part $load_wayland"
echo "Medians of $reps runs each; the ratio is program / reference (rates: higher is better; times and memory: lower is better)."
echo
python3 bench/bench_stats.py report "$work"
