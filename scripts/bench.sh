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
#                             both bare programs' present loops; and at
#                             1280 x 1024 on 16- and 30-bit screens and with
#                             the renderer chosen in the environment
# and prints medians with their ratios, with the machine's load (uptime).
# Not run by the tests.
# Usage: scripts/bench.sh [REPETITIONS]          one run (default 5, at least 2)
#        scripts/bench.sh --runs N [REPETITIONS] N runs one after another,
#                             then each row's minimum, median and maximum
#        scripts/bench.sh --summary FOLDER       that summary again, from
#                             the outputs the --runs form kept
# The caller may say what to use, so that it can run beside other work:
#   SPARKVALE_BENCH_CPUS=LIST      the CPUs (taskset's form, e.g. 8-14):
#                             everything runs on them, the pinned series on
#                             the last one and its build on the others
#                             (default: all of them)
#   SPARKVALE_BENCH_DISPLAY=N      the private displays take the numbers N,
#                             N+1, ... (default: each picks a free one)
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

if [ "${1:-}" = "--runs" ]; then
  runs=${2:?--runs takes a count}
  out=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-bench-runs.XXXXXX")
  for i in $(seq "$runs"); do
    bash "$0" "${3:-5}" | tee "$out/run.$i"
  done
  exec bash "$0" --summary "$out"
fi
if [ "${1:-}" = "--summary" ]; then
  out=${2:?--summary takes the folder of a --runs}
  runs=$(find "$out" -name 'run.*' | wc -l)
  echo
  echo "Over $runs runs one after another: minimum / median / maximum of each row (outputs in $out)"
  echo
  # The table rows carry "| what | program | reference | ratio | target | met |".
  for f in "$out"/run.*; do grep '^| ' "$f" | tail -n +2; done | awk -F'|' '
    function trim(s) { gsub(/^ +| +$/, "", s); return s }
    function num(s) { s = trim(s); if (s == "-") return ""; sub(/[^0-9.eE+-].*$/, "", s); return s }
    { w = trim($2); if (!(w in n)) order[++k] = w; n[w]++; unit[w] = trim($3); sub(/^[0-9.eE+-]+ */, "", unit[w])
      p[w, n[w]] = num($3); r[w, n[w]] = num($4); q[w, n[w]] = num($5); t[w] = trim($6); m[w] = m[w] " " trim($7) }
    function stats(a, w, c,   i, j, v, tmp) {
      for (i = 1; i <= c; i++) v[i] = a[w, i] + 0
      for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (v[j] < v[i]) { tmp = v[i]; v[i] = v[j]; v[j] = tmp }
      if (a[w, 1] == "") return "-"
      return sprintf("%g / %g / %g", v[1], (c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2), v[c])
    }
    END {
      printf "| %s | %s | %s | %s | %s | %s |\n", "What", "Sparkvale", "Reference", "Ratio", "Target", "Met in each run"
      print "|---|---|---|---|---|---|"
      for (i = 1; i <= k; i++) { w = order[i]
        printf "| %s | %s %s | %s | %s | %s |%s |\n", w, stats(p, w, n[w]), unit[w], stats(r, w, n[w]), stats(q, w, n[w]), t[w], m[w] }
    }'
  for f in "$out"/run.*; do grep -E '^(Load|  scaling)' "$f" || true; done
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
startups=10
scaling_seconds=3

for tool in cmake Xvfb openbox xdpyinfo fc-match taskset jq; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "bench.sh: building in $build with scripts/build.sh (the flags of the program users run)"
bash scripts/build.sh "$build" -DSPARKVALE_TESTS=OFF -DSPARKVALE_BENCH=ON >/dev/null
bin=$build/bench
load_at_start=$(load)

work=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-bench.XXXXXX")
pids=()
build_load_pid=
cleanup() {
  local pid
  [ -n "$build_load_pid" ] && kill -- "-$build_load_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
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
unset SDL_VIDEODRIVER WAYLAND_DISPLAY SDL_RENDER_DRIVER SDL_RENDER_VSYNC
font=$(fc-match -f '%{file}' 'DejaVu Sans')
# The bare references, not waiting for the refresh: SDL's OpenGL renderer,
# and SDL's software renderer drawing straight into the window.
bare_env=(env SDL_RENDER_DRIVER=opengl SDL_RENDER_VSYNC=0)
bare_sw_env=(env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_VSYNC=0)

# --- measurements -----------------------------------------------------------
display 1024x768
echo "bench.sh: pixel writes, frame composition and conversion ($reps repetitions)"
"$bin/sparkvale_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 --benchmark_color=false \
  >"$work/gbench.txt" 2>"$work/gbench.err" || { cat "$work/gbench.err" >&2; exit 1; }
load_gbench=$(load)

probe() { "$bin/sparkvale_launch" "$bin/sparkvale_probe" "$frames" >"$work/probe.$1" 2>>"$work/probe.err"; }
bare() { "${bare_env[@]}" "$bin/sparkvale_launch" "$bin/sparkvale_bare_sdl" "$frames" "$font" >"$work/bare.$1" 2>>"$work/bare.err"; }
baresw() {
  "${bare_sw_env[@]}" "$bin/sparkvale_launch" "$bin/sparkvale_bare_sdl" "$frames" "$font" >"$work/baresw.$1" 2>>"$work/bare.err"
}
echo "bench.sh: start-up and Flip, program and both bare SDL2 programs in turns ($reps each)"
for i in $(seq "$reps"); do
  case $((i % 3)) in
    1) probe "$i"; bare "$i"; baresw "$i" ;;
    2) bare "$i"; baresw "$i"; probe "$i" ;;
    *) baresw "$i"; probe "$i"; bare "$i" ;;
  esac
done
load_startup=$(load)

echo "bench.sh: $startups start-ups in a row, unpinned"
for i in $(seq "$startups"); do
  "$bin/sparkvale_launch" "$bin/sparkvale_probe" --reference 10 >"$work/unpinned.$i" 2>>"$work/probe.err"
done
echo "bench.sh: sparkvale --measure --runs $startups, right after them"
env -u DISPLAY "$build/sparkvale" --measure --runs "$startups" --json >"$work/measure-series.json" 2>>"$work/probe.err"
load_unpinned=$(load)

pinned_cpu=${cpus[-1]}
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

sizes=(640x480 1280x1024 1920x1080 3840x2160)
echo "bench.sh: scaling, ${scaling_seconds} s at each of ${sizes[*]}"
for size in "${sizes[@]}"; do
  display "$size"
  "$bin/sparkvale_probe" --seconds "$scaling_seconds" >"$work/scale-program.$size" 2>>"$work/probe.err"
  "${bare_env[@]}" "$bin/sparkvale_bare_sdl" 0 "$font" "$scaling_seconds" >"$work/scale-bare.$size" 2>>"$work/bare.err"
  "${bare_sw_env[@]}" "$bin/sparkvale_bare_sdl" 0 "$font" "$scaling_seconds" >"$work/scale-baresw.$size" \
    2>>"$work/bare.err"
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

# --- figures ----------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
key() { sed -n "s/^$2=//p" "$1" | head -n 1; }  # FILE KEY
keys() { for f in "$work/$1".[0-9]*; do key "$f" "$2"; done; }  # PREFIX KEY: one value per run
gb() {  # NAME FIELD [FILE]: a median from the benchmark library's run
  sed 's/\x1b\[[0-9;]*m//g' "${3:-$work/gbench.txt}" | awk -v n="$1" -v f="$2" '$1 == "median" && $2 == n { for (i = 3; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == f) print kv[2] } }'
}
calc() { awk "BEGIN { printf \"%.$1f\", $2 }"; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.1f", (hi / lo - 1) * 100 }'; }  # max/min - 1, in %

iface=$(gb BM_SetLockedPixel_Interface items_per_second)
barepx=$(gb BM_BareSetPixel_Reference items_per_second)
fill=$(gb BM_SDL_FillRect1x1_Reference items_per_second)
pointer=$(gb BM_BareSetPixel_ThroughPointer items_per_second)
reread=$(gb BM_SetLockedPixel_InterfaceReread items_per_second)
inproc=$(gb BM_ProgramThroughputTest figure)
inproc_ns=$(gb BM_ProgramThroughputTest real_ns)
compose=$(gb BM_ComposeFrame real_ns)
renders=$(gb BM_ComposeFrame text_renders_per_frame)
memcpy_ns=$(gb BM_Memcpy_Frame_Reference real_ns)
convert_ns=$(gb BM_ConvertFrame real_ns)
flip=$(keys probe flip_work_median_ns | median)
bareflip=$(keys bare flip_median_ns | median)
startup=$(keys probe startup_less_bench_ns | median)
startup_all=$(keys probe startup_ns | median)
interval=$(keys probe bench_interval_ns | median)
windows_before=$(keys probe bench_windows_before_first_frame | median)
barestart=$(keys bare startup_ns | median)
bareswflip=$(keys baresw flip_median_ns | median)
bareswstart=$(keys baresw startup_ns | median)
rss=$(keys mem-program maxrss_kb | median)
barerss=$(keys mem-bare maxrss_kb | median)
bareswrss=$(keys mem-baresw maxrss_kb | median)
shown=$(keys unpinned max_throughput | median)
unpinned_spread=$(keys unpinned max_throughput | spread)
measured=$(jq '.median' "$work/measure-series.json")
pinned_spread=$(keys pinned max_throughput | spread)
# Each start-up's figure over the bare store's rate just before and after it
# (unpinned: in the same process; pinned: in a process of its own): what is left of the spread once the core's own speed
# at that moment is taken out.
beside() {  # PREFIX: one ratio per start-up
  local f
  for f in "$work/$1".[0-9]*; do
    awk -v s="$(key "$f" max_throughput)" -v a="$(key "$f" reference_before_mpx_per_s)" \
      -v b="$(key "$f" reference_after_mpx_per_s)" 'BEGIN { if (a + b > 0) printf "%.4f\n", s / ((a + b) / 2) }'
  done
}
unpinned_beside_spread=$(beside unpinned | spread)
pinned_beside_spread=$(beside pinned | spread)
# The machine's own spread: the bare store's rate beside each start-up
# (the mean of just before and just after it), over the same start-ups.
machine() {  # PREFIX: one rate per start-up
  local f
  for f in "$work/$1".[0-9]*; do
    awk -v a="$(key "$f" reference_before_mpx_per_s)" -v b="$(key "$f" reference_after_mpx_per_s)" \
      'BEGIN { if (a + b > 0) printf "%.4f\n", (a + b) / 2 }'
  done
}
unpinned_machine_spread=$(machine unpinned | spread)
pinned_machine_spread=$(machine pinned | spread)
# The pairs timed in turns (bench/in_turns.h); a pass writes 640 x 480 pixels.
pass_pixels=307200
iface_turns_ns=$(gb BM_InTurns_InterfaceAndBareStore program_ns)
bare_turns_ns=$(gb BM_InTurns_InterfaceAndBareStore reference_ns)
iface_turns_ratio=$(gb BM_InTurns_InterfaceAndBareStore time_ratio)
fill_turns_ns=$(gb BM_InTurns_InterfaceAndFillRect reference_ns)
iface_fill_turns_ratio=$(gb BM_InTurns_InterfaceAndFillRect time_ratio)
convert_turns_ns=$(gb BM_InTurns_ConvertAndMemcpy program_ns)
memcpy_turns_ns=$(gb BM_InTurns_ConvertAndMemcpy reference_ns)
convert_turns_ratio=$(gb BM_InTurns_ConvertAndMemcpy time_ratio)
allocs=$(keys probe allocs_per_frame | median)
allocs_main=$(keys probe allocs_main_thread_per_frame | median)
alloc_rate=$(keys probe alloc_bytes_per_s | median)

met=0
rows=0
row() {  # WHAT PROGRAM REFERENCE RATIO OP TARGET   (OP "-": no target, shown only)
  local ok=-
  if [ "$5" != - ]; then
    ok=$(awk -v r="$4" -v t="$6" -v op="$5" 'BEGIN { print ((op == ">=" ? r >= t : r <= t) ? "yes" : "NO") }')
    [ "$ok" = yes ] && met=$((met + 1))
    rows=$((rows + 1))
  fi
  printf '| %-50s | %-18s | %-18s | %6s | %-7s | %-3s |\n' "$1" "$2" "$3" "$4" "$5 $6" "$ok"
}

echo
echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1); $(date -u '+%Y-%m-%d %H:%M UTC'); commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')"
echo "Load (1, 5, 15 min): at the start $load_at_start; after the pixel rows $load_gbench; after the start-ups $load_startup; after the unpinned series $load_unpinned; during the pinned series $load_pinned"
echo "Medians of $reps runs each; the ratio is program / reference (rates: higher is better; times and memory: lower is better)."
echo
printf '| %-50s | %-18s | %-18s | %6s | %-7s | %-3s |\n' "What" "Sparkvale" "Reference" "Ratio" "Target" "Met"
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..52})" "$(printf -- '-%.0s' {1..20})" \
  "$(printf -- '-%.0s' {1..20})" "$(printf -- '-%.0s' {1..8})" "$(printf -- '-%.0s' {1..9})" "$(printf -- '-%.0s' {1..5})"
# The spread rows: the program's spread beside the machine's own, measured
# beside the same start-ups; the "ratio" is the difference, in points.
row "$startups start-ups unpinned: spread vs the bare store's (points)" "$unpinned_spread %" "$unpinned_machine_spread %" \
  "$(calc 1 "$unpinned_spread - $unpinned_machine_spread")" "<=" 5
row "--measure median vs the start-ups' median: diff. %" "$(calc 2 "$measured") MP/s" "$(calc 2 "$shown") MP/s" \
  "$(awk -v a="$measured" -v b="$shown" 'BEGIN { d = (a / b - 1) * 100; printf "%.1f", d < 0 ? -d : d }')" "<=" \
  "$unpinned_spread"
row "$startups --measure start-ups pinned, build beside: the same (points)" "$pinned_spread %" \
  "$pinned_machine_spread %" "$(calc 1 "$pinned_spread - $pinned_machine_spread")" "<=" 5
row "the same, unpinned, each over the bare store beside it" "$unpinned_beside_spread %" "-" "$unpinned_beside_spread" - ""
row "the same, pinned, each over the bare store beside it" "$pinned_beside_spread %" "-" "$pinned_beside_spread" - ""
row "shown figure vs bench/'s interface row: difference %" "$(calc 2 "$shown") MP/s" "$(calc 2 "$iface / 1e6") MP/s" \
  "$(awk -v a="$shown" -v b="$iface" 'BEGIN { d = (a / (b / 1e6) - 1) * 100; printf "%.1f", d < 0 ? -d : d }')" "<=" 10
row "SetLockedPixel via interface vs bare store, in turns" "$(calc 1 "$pass_pixels * 1e3 / $iface_turns_ns") MP/s" \
  "$(calc 1 "$pass_pixels * 1e3 / $bare_turns_ns") MP/s" "$(calc 2 "1 / $iface_turns_ratio")" ">=" 0.8
row "SetLockedPixel via interface vs SDL_FillRect, in turns" "$(calc 1 "$pass_pixels * 1e3 / $iface_turns_ns") MP/s" \
  "$(calc 1 "$pass_pixels * 1e3 / $fill_turns_ns") MP/s" "$(calc 2 "1 / $iface_fill_turns_ratio")" ">=" 5
row "frame composed (no present) vs memcpy" "$(calc 1 "$compose / 1e3") us" "$(calc 1 "$memcpy_ns / 1e3") us" \
  "$(calc 2 "$compose / $memcpy_ns")" "<=" 3
row "conversion of a frame vs memcpy of it, in turns" "$(calc 1 "$convert_turns_ns / 1e3") us" \
  "$(calc 1 "$memcpy_turns_ns / 1e3") us" "$(calc 2 "$convert_turns_ratio")" "<=" 3
row "Flip less its refresh wait vs bare GL loop" "$(calc 3 "$flip / 1e6") ms" "$(calc 3 "$bareflip / 1e6") ms" \
  "$(calc 2 "$flip / $bareflip")" "<=" 1.15
row "Flip less its refresh wait vs bare software loop" "$(calc 3 "$flip / 1e6") ms" \
  "$(calc 3 "$bareswflip / 1e6") ms" "$(calc 2 "$flip / $bareswflip")" - ""
row "first frame less the benchmark vs bare GL's" "$(calc 1 "$startup / 1e6") ms" "$(calc 1 "$barestart / 1e6") ms" \
  "$(calc 2 "$startup / $barestart")" "<=" 1.2
row "first frame less the benchmark vs bare software's" "$(calc 1 "$startup / 1e6") ms" \
  "$(calc 1 "$bareswstart / 1e6") ms" "$(calc 2 "$startup / $bareswstart")" "<=" 1.2
row "first frame with the benchmark vs bare GL's" "$(calc 1 "$startup_all / 1e6") ms" "$(calc 1 "$barestart / 1e6") ms" \
  "$(calc 2 "$startup_all / $barestart")" - ""
row "first frame with the benchmark vs bare software's" "$(calc 1 "$startup_all / 1e6") ms" \
  "$(calc 1 "$bareswstart / 1e6") ms" "$(calc 2 "$startup_all / $bareswstart")" - ""
row "benchmark at start-up (its windows)" "$(calc 1 "$interval / 1e6") ms" "400 ms" "$(calc 2 "$interval / 4e8")" "<=" 1
row "benchmark run again in a running process" "$(calc 1 "$inproc_ns / 1e6") ms" "400 ms" \
  "$(calc 2 "$inproc_ns / 4e8")" "<=" 1
row "peak resident memory vs bare SDL2+ttf, GL" "$(calc 1 "$rss / 1024") MiB" "$(calc 1 "$barerss / 1024") MiB" \
  "$(calc 2 "$rss / $barerss")" "<=" 1.1
row "peak resident memory vs bare SDL2+ttf, software" "$(calc 1 "$rss / 1024") MiB" \
  "$(calc 1 "$bareswrss / 1024") MiB" "$(calc 2 "$rss / $bareswrss")" "<=" 1.5
for size in "${sizes[@]}"; do
  p=$work/scale-program.$size
  b=$work/scale-bare.$size
  hz=$(key "$p" refresh_hz)
  [ -n "$hz" ] && [ "$hz" != 0 ] || hz=60
  row "$size: frames/s with pacing vs the refresh" "$(key "$p" fps) fps" "$hz Hz" \
    "$(calc 2 "$(key "$p" fps) / $hz")" ">=" 0.95
  gl_target=(- "")
  if [ "$size" = 1280x1024 ] || [ "$size" = 3840x2160 ]; then gl_target=("<=" 0.3); fi
  row "$size: CPU per frame (with X server) vs bare GL" "$(key "$p" cpu_ms_per_frame) ms" \
    "$(key "$b" cpu_ms_per_frame) ms" "$(calc 2 "$(key "$p" cpu_ms_per_frame) / $(key "$b" cpu_ms_per_frame)")" \
    "${gl_target[@]}"
  s=$work/scale-baresw.$size
  row "$size: CPU per frame (with X server) vs bare software" "$(key "$p" cpu_ms_per_frame) ms" \
    "$(key "$s" cpu_ms_per_frame) ms" "$(calc 2 "$(key "$p" cpu_ms_per_frame) / $(key "$s" cpu_ms_per_frame)")" "<=" 0.3
done
# Other screens and the renderer chosen in the environment, against the
# program itself on its own 24-bit screen at the same size.
default=$work/scale-program.1280x1024
variants=(depth16 depth30 asked-software asked-accelerated)
variant_names=("16-bit screen" "30-bit screen" "SDL_RENDER_DRIVER=software" "SDL_FRAMEBUFFER_ACCELERATION=1")
for i in "${!variants[@]}"; do
  v=$work/scale-program.${variants[$i]}
  hz=$(key "$v" refresh_hz)
  [ -n "$hz" ] && [ "$hz" != 0 ] || hz=60
  row "1280x1024, ${variant_names[$i]}: CPU per frame vs 24-bit" "$(key "$v" cpu_ms_per_frame) ms" \
    "$(key "$default" cpu_ms_per_frame) ms" \
    "$(calc 2 "$(key "$v" cpu_ms_per_frame) / $(key "$default" cpu_ms_per_frame)")" "<=" 1.5
  row "1280x1024, ${variant_names[$i]}: frames/s vs the refresh" "$(key "$v" fps) fps" "$hz Hz" \
    "$(calc 2 "$(key "$v" fps) / $hz")" ">=" 0.95
done
echo
echo "Targets met: $met of $rows"
echo
echo "Scaling (each ${scaling_seconds} s after one to settle; CPU in % of one CPU):"
printf '  %-10s | %-36s | %-36s | %-36s\n' "screen" "Sparkvale: fps, own CPU, X server, ms/frame" \
  "bare GL loop: fps, own CPU, X server, ms/frame" "bare software loop: the same"
for size in "${sizes[@]}"; do
  p=$work/scale-program.$size
  b=$work/scale-bare.$size
  s=$work/scale-baresw.$size
  printf '  scaling %-10s | %6s fps %6s %% %6s %% %7s ms | %6s fps %6s %% %6s %% %7s ms | %6s fps %6s %% %6s %% %7s ms | renderer %s, load %s\n' "$size" \
    "$(key "$p" fps)" "$(key "$p" cpu_own_pct)" "$(key "$p" cpu_xserver_pct)" "$(key "$p" cpu_ms_per_frame)" \
    "$(key "$b" fps)" "$(key "$b" cpu_own_pct)" "$(key "$b" cpu_xserver_pct)" "$(key "$b" cpu_ms_per_frame)" \
    "$(key "$s" fps)" "$(key "$s" cpu_own_pct)" "$(key "$s" cpu_xserver_pct)" "$(key "$s" cpu_ms_per_frame)" \
    "$(key "$p" renderer)" "$(sed -n 's/^load //p' "$p")"
done
for v in "${variants[@]}"; do
  p=$work/scale-program.$v
  printf '  scaling 1280x1024 %-17s | %6s fps %6s %% %6s %% %7s ms | renderer %s (%s)\n' "$v" "$(key "$p" fps)" \
    "$(key "$p" cpu_own_pct)" "$(key "$p" cpu_xserver_pct)" "$(key "$p" cpu_ms_per_frame)" "$(key "$p" renderer)" \
    "$(key "$p" texture)"
done
echo
echo "The shown figure:"
echo "  unpinned start-ups: $(keys unpinned max_throughput | tr '\n' ' ')"
echo "  sparkvale --measure --runs $startups after the unpinned start-ups: $(jq -r '[.runs[].figure] | map(tostring) | join(" ")' "$work/measure-series.json")"
echo "  pinned start-ups of --measure --runs 1 (a build running beside: $build_still_running at the end): $(keys pinned max_throughput | tr '\n' ' ')"
echo "  each window of each unpinned start-up (MP/s, CPU at start-end, preemptions):"
for f in "$work"/unpinned.[0-9]*; do
  echo "    $(sed -n 's/^bench_window=before-first-frame .* mpx_per_s=\([0-9.]*\) cpu=\([0-9-]*\) preempted=\([0-9]*\)$/\1 (cpu \2, \3)/p' "$f" | tr '\n' ' ')"
done
echo "  each window of each pinned start-up (MP/s, CPU at start-end):"
for f in "$work"/pinned.[0-9]*; do
  echo "    $(sed -n 's/^measure_window .* cpu=\([0-9-]*\) mpx_per_s=\([0-9.]*\)$/\2 (cpu \1)/p' "$f" | tr '\n' ' ')"
done
echo
echo "Notes:"
echo "  text rendered through SDL_ttf per composed frame (median): $renders"
echo "  benchmark windows before the first frame: $windows_before"
echo "  the program's own ThroughputTest run again inside sparkvale_bench: $(calc 2 "$inproc") MP/s"
echo "  interface re-reading the shared pointer for every pixel: $(calc 1 "$reread / 1e6") MP/s ($(calc 2 "$reread / $barepx") x the bare store)"
echo "  the same pairs measured one after the other: interface $(calc 1 "$iface / 1e6") MP/s vs bare store" \
  "$(calc 1 "$barepx / 1e6") MP/s ($(calc 2 "$iface / $barepx")), vs SDL_FillRect $(calc 1 "$fill / 1e6") MP/s ($(calc 2 "$iface / $fill")); conversion $(calc 1 "$convert_ns / 1e3") us vs memcpy" \
  "$(calc 1 "$memcpy_ns / 1e3") us ($(calc 2 "$convert_ns / $memcpy_ns"))"
mps() { calc 1 "$(gb "$1" items_per_second "$work/caches-$2.txt") / 1e6"; }  # NAME quiet|build
echo "  bare store pinned to CPU $pinned_cpu, over 640x480 (600 KiB) / over 640x200 (250 KiB, fits in the core's own cache):" \
  "quiet $(mps BM_BareSetPixel_Reference quiet) / $(mps BM_BareSetPixel_SmallSurface quiet) MP/s;" \
  "with the build beside $(mps BM_BareSetPixel_Reference build) / $(mps BM_BareSetPixel_SmallSurface build) MP/s"
echo "  bare store on each CPU in turn, before the pinned series (MP/s): $(tr '\n' ' ' <"$work/per-cpu.txt")"
echo "  each start-up's figure over the bare store beside it: unpinned $(beside unpinned | tr '\n' ' ')/ pinned $(beside pinned | tr '\n' ' ')"
echo "  bare store called through a function pointer: $(calc 1 "$pointer / 1e6") MP/s ($(calc 2 "$pointer / $barepx") x the bare store)"
echo "  allocations per frame: $allocs in the process, $allocs_main on the program's thread; $(calc 0 "$alloc_rate / 1024") KiB/s allocated"
echo "  program renderer: $(keys probe renderer | sort | uniq -c | tr -s ' ' | tr '\n' ';') because: $(keys probe cpu_reason | sort -u | tr '\n' ' '); GL $(keys probe gl_renderer | sort -u | tr '\n' ' ');" \
  "texture $(keys probe texture | sort -u | tr '\n' ' '); vsync $(keys probe vsync | sort -u | tr '\n' ' '); paced at $(keys probe refresh_hz | sort -u | tr '\n' ' ') Hz; output $(keys probe output | sort -u | tr '\n' ' ')"
echo "  bare renderer:    $(keys bare renderer | sort | uniq -c | tr -s ' ' | tr '\n' ';') vsync: $(keys bare vsync | sort | uniq -c | tr -s ' ' | tr '\n' ';') output: $(keys bare output | sort -u | tr '\n' ' ')"
echo "  bare software:    $(keys baresw renderer | sort | uniq -c | tr -s ' ' | tr '\n' ';') output: $(keys baresw output | sort -u | tr '\n' ' ')"
echo "  exit statuses: probe $(keys probe exit_status | tr '\n' ' ')bare $(keys bare exit_status | tr '\n' ' ')bare software $(keys baresw exit_status | tr '\n' ' ')memory runs $(keys mem-program exit_status | tr '\n' ' ')/ $(keys mem-bare exit_status | tr '\n' ' ')/ $(keys mem-baresw exit_status | tr '\n' ' ')"
