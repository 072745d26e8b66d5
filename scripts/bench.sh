#!/usr/bin/env bash
# Measures Sparkvale against references run side by side and prints the
# table. Builds in Release (folder build-bench), starts a private Xvfb with
# openbox (real windows, SDL's OpenGL renderer, refresh wait off), runs:
#   bench/sparkvale_bench     pixel writes and frame composition (Google
#                             Benchmark, REPETITIONS repetitions, interleaved)
#   bench/sparkvale_probe     the real program with a thin wrapper: start-up,
#     and bench/sparkvale_bare_sdl (the bare SDL2 program), REPETITIONS
#                             times each, alternating: start-up and Flip
#   bin/sparkvale and the bare program for 2 s each, REPETITIONS times,
#                             alternating: peak resident memory
# and prints medians with their ratios. Not run by the tests.
# Usage: scripts/bench.sh [REPETITIONS]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
reps=${1:-5}
build=build-bench
frames=300
memory_seconds=2

for tool in cmake Xvfb openbox xdpyinfo fc-match; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bench.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

echo "bench.sh: building in $build with scripts/build.sh (the flags of the program users run)"
bash scripts/build.sh "$build" -DSPARKVALE_TESTS=OFF -DSPARKVALE_BENCH=ON >/dev/null
bin=$build/bench

work=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-bench.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=private_display.sh
source scripts/private_display.sh
start_private_display 1024x768 "$work/xvfb.log"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export SDL_RENDER_DRIVER=opengl SDL_RENDER_VSYNC=0
font=$(fc-match -f '%{file}' 'DejaVu Sans')

# --- measurements -----------------------------------------------------------
echo "bench.sh: pixel writes and frame composition ($reps repetitions)"
"$bin/sparkvale_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 --benchmark_color=false \
  >"$work/gbench.txt" 2>"$work/gbench.err" || { cat "$work/gbench.err" >&2; exit 1; }

probe() { "$bin/sparkvale_launch" "$bin/sparkvale_probe" "$frames" >"$work/probe.$1" 2>>"$work/probe.err"; }
bare() { "$bin/sparkvale_launch" "$bin/sparkvale_bare_sdl" "$frames" "$font" >"$work/bare.$1" 2>>"$work/bare.err"; }
echo "bench.sh: start-up and Flip, program and bare SDL2 program alternating ($reps each)"
for i in $(seq "$reps"); do
  if [ $((i % 2)) -eq 1 ]; then probe "$i"; bare "$i"; else bare "$i"; probe "$i"; fi
done
pinned_cpu=$(($(nproc) - 1))
if command -v taskset >/dev/null 2>&1; then
  echo "bench.sh: start-ups pinned to CPU $pinned_cpu ($reps), to tell the machine's noise from the program's"
  for i in $(seq "$reps"); do
    taskset -c "$pinned_cpu" "$bin/sparkvale_launch" "$bin/sparkvale_probe" 30 >"$work/pinned.$i" 2>>"$work/probe.err"
  done
fi
echo "bench.sh: peak resident memory over ${memory_seconds} s runs ($reps each)"
for i in $(seq "$reps"); do
  "$bin/sparkvale_launch" --stop-after "$memory_seconds" "$build/sparkvale" >"$work/mem-program.$i" 2>>"$work/mem.err"
  "$bin/sparkvale_launch" --stop-after "$memory_seconds" "$bin/sparkvale_bare_sdl" 0 "$font" >"$work/mem-bare.$i" \
    2>>"$work/mem.err"
done

# --- figures ----------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
key() { sed -n "s/^$2=//p" "$1" | head -n 1; }  # FILE KEY
keys() { for f in "$work/$1".[0-9]*; do key "$f" "$2"; done; }  # PREFIX KEY: one value per run
gb() {  # NAME FIELD: a median from the Google Benchmark run
  sed 's/\x1b\[[0-9;]*m//g' "$work/gbench.txt" | awk -v n="$1" -v f="$2" '$1 == "median" && $2 == n { for (i = 3; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == f) print kv[2] } }'
}
calc() { awk "BEGIN { printf \"%.$1f\", $2 }"; }

iface=$(gb BM_SetLockedPixel_Interface items_per_second)
barepx=$(gb BM_BareSetPixel_Reference items_per_second)
fill=$(gb BM_SDL_FillRect1x1_Reference items_per_second)
pointer=$(gb BM_BareSetPixel_ThroughPointer items_per_second)
reread=$(gb BM_SetLockedPixel_InterfaceReread items_per_second)
inproc=$(gb BM_ProgramThroughputTest figure)
compose=$(gb BM_ComposeFrame real_ns)
renders=$(gb BM_ComposeFrame text_renders_per_frame)
memcpy_ns=$(gb BM_Memcpy_Frame_Reference real_ns)
flip=$(keys probe flip_median_ns | median)
bareflip=$(keys bare flip_median_ns | median)
startup=$(keys probe startup_less_bench_ns | median)
startup_all=$(keys probe startup_ns | median)
interval=$(keys probe bench_interval_ns | median)
runs_before=$(keys probe bench_runs_before_first_frame | median)
barestart=$(keys bare startup_ns | median)
rss=$(keys mem-program maxrss_kb | median)
barerss=$(keys mem-bare maxrss_kb | median)
shown=$(keys probe max_throughput | median)

met=0
row() {  # WHAT PROGRAM REFERENCE RATIO OP TARGET
  local ok
  ok=$(awk -v r="$4" -v t="$6" -v op="$5" 'BEGIN { print ((op == ">=" ? r >= t : r <= t) ? "yes" : "NO") }')
  [ "$ok" = yes ] && met=$((met + 1))
  printf '| %-44s | %-16s | %-16s | %6s | %-7s | %-3s |\n' "$1" "$2" "$3" "$4" "$5 $6" "$ok"
}

echo
echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1); $(date -u '+%Y-%m-%d %H:%M UTC'); commit $(git rev-parse --short HEAD 2>/dev/null || echo '?')"
echo "Medians of $reps runs each; the ratio is program / reference (rates: higher is better; times and memory: lower is better)."
echo
printf '| %-44s | %-16s | %-16s | %6s | %-7s | %-3s |\n' "What" "Sparkvale" "Reference" "Ratio" "Target" "Met"
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..18})" \
  "$(printf -- '-%.0s' {1..18})" "$(printf -- '-%.0s' {1..8})" "$(printf -- '-%.0s' {1..9})" "$(printf -- '-%.0s' {1..5})"
row "SetLockedPixel via interface vs bare store" "$(calc 1 "$iface / 1e6") MP/s" "$(calc 1 "$barepx / 1e6") MP/s" \
  "$(calc 2 "$iface / $barepx")" ">=" 0.8
row "SetLockedPixel via interface vs SDL_FillRect" "$(calc 1 "$iface / 1e6") MP/s" "$(calc 1 "$fill / 1e6") MP/s" \
  "$(calc 2 "$iface / $fill")" ">=" 5
row "frame composed (no present) vs memcpy" "$(calc 1 "$compose / 1e3") us" "$(calc 1 "$memcpy_ns / 1e3") us" \
  "$(calc 2 "$compose / $memcpy_ns")" "<=" 3
row "Flip under Xvfb, GL, vsync off vs bare loop" "$(calc 3 "$flip / 1e6") ms" "$(calc 3 "$bareflip / 1e6") ms" \
  "$(calc 2 "$flip / $bareflip")" "<=" 1.15
row "start-up to first frame (less benchmark)" "$(calc 1 "$startup / 1e6") ms" "$(calc 1 "$barestart / 1e6") ms" \
  "$(calc 2 "$startup / $barestart")" "<=" 1.5
row "peak resident memory vs bare SDL2+ttf" "$(calc 1 "$rss / 1024") MiB" "$(calc 1 "$barerss / 1024") MiB" \
  "$(calc 2 "$rss / $barerss")" "<=" 1.1
echo
echo "Targets met: $met of 6"
echo
echo "The shown figure:"
echo "  MaxThroughput shown (median of $reps start-ups): $shown MP/s; bench/ interface rate $(calc 2 "$iface / 1e6") MP/s;" \
  "difference $(calc 1 "($shown / ($iface / 1e6) - 1) * 100") % (within 10 %: $(awk -v a="$shown" -v b="$iface" 'BEGIN { d = a / (b / 1e6) - 1; print (d <= 0.1 && d >= -0.1) ? "yes" : "NO" }'))"
largest_change() { awk 'NR > 1 { d = $1 / p - 1; if (d < 0) d = -d; if (d > m) m = d } { p = $1 } END { printf "%.1f %% (within 10 %%: %s)", m * 100, (m <= 0.1 ? "yes" : "NO") }'; }
echo "  start-ups in a row: $(keys probe max_throughput | tr '\n' ' ')"
echo "  largest change between consecutive start-ups: $(keys probe max_throughput | largest_change)"
echo "  every benchmark run in each start-up (MP/s; the last is the one shown):"
for f in "$work"/probe.[0-9]*; do
  echo "    $(sed -n 's/^bench_run=\([a-z-]*\) .* mpx_per_s=\(.*\)$/\2 (\1)/p' "$f" | tr '\n' ' ')"
done
if [ -e "$work/pinned.1" ]; then
  echo "  start-ups in a row pinned to CPU $pinned_cpu: $(keys pinned max_throughput | tr '\n' ' ')"
  echo "  largest change between consecutive pinned start-ups: $(keys pinned max_throughput | largest_change)"
fi
echo
echo "Notes:"
echo "  text rendered through SDL_ttf per composed frame (median): $renders"
echo "  start-up including the benchmark: $(calc 1 "$startup_all / 1e6") ms, of which the benchmark $(calc 1 "$interval / 1e6") ms in $runs_before run(s) before the first frame"
echo "  the program's own ThroughputTest run again inside sparkvale_bench: $(calc 2 "$inproc") MP/s"
echo "  interface re-reading the shared pointer for every pixel: $(calc 1 "$reread / 1e6") MP/s ($(calc 2 "$reread / $barepx") x the bare store)"
echo "  bare store called through a function pointer: $(calc 1 "$pointer / 1e6") MP/s ($(calc 2 "$pointer / $barepx") x the bare store)"
echo "  program renderer: $(keys probe renderer | sort | uniq -c | tr -s ' ' | tr '\n' ';') vsync: $(keys probe vsync | sort | uniq -c | tr -s ' ' | tr '\n' ';') output: $(keys probe output | sort -u | tr '\n' ' ')"
echo "  bare renderer:    $(keys bare renderer | sort | uniq -c | tr -s ' ' | tr '\n' ';') vsync: $(keys bare vsync | sort | uniq -c | tr -s ' ' | tr '\n' ';') output: $(keys bare output | sort -u | tr '\n' ' ')"
echo "  exit statuses: probe $(keys probe exit_status | tr '\n' ' ')bare $(keys bare exit_status | tr '\n' ' ')memory runs $(keys mem-program exit_status | tr '\n' ' ')/ $(keys mem-bare exit_status | tr '\n' ' ')"
