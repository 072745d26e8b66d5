#!/usr/bin/env python3
"""The figures of scripts/bench.sh: medians, spreads, ratios, differences in
points, the results table with its targets and "met" column, the scaling
table and the notes, all read from the work folder that bench.sh fills; and
the minimum / median / maximum of each row over the runs of `--runs`.

    bench_stats.py report WORK      the table and what follows it
    bench_stats.py summary FILE...  the rows of several runs' outputs

The work folder holds the programs' key=value outputs (probe.N, bare.N,
unpinned.N, scale-program.SIZE, ...), the benchmark library's output with
one "median NAME FIELD=VALUE..." line per benchmark (gbench.txt,
caches-*.txt), `sparkvale --measure --json` (measure-series.json), and
run.txt, bench.sh's own facts (startups=, scaling_seconds=, sizes=,
pinned_cpu=, build_still_running=, parts=, wayland_sizes=). A run of only
some parts (parts=, bench.sh --only) has only their rows; without parts=,
all of them.

Figures stay text, as the programs printed them, until a cell is made of
them: a median of one value is that value as written, and a median of two
is printed the way bench.sh always printed it (six significant digits), so
that the table comes out as it did when awk made it. A figure that is
missing (a key no run printed, no benchmark median, a division by zero)
shows as "n/a", and a row whose ratio or target is n/a has not met it."""

import json
import math
import pathlib
import re
import sys

MISSING = "n/a"
_LEADING_NUMBER = re.compile(r"\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?")
_WHOLE_NUMBER = re.compile(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?")
_COLOUR = re.compile(r"\x1b\[[0-9;]*m")
# Whole numbers up to this size were printed as such, larger ones and
# fractions with six significant digits.
_LARGEST_PRINTED_WHOLE = 2**31 - 1


# --- figures as text --------------------------------------------------------
def number(text):
    """The number a figure's text starts with (0 for none); None if missing."""
    if text is None:
        return None
    match = _LEADING_NUMBER.match(text)
    return float(match.group(0)) if match else 0.0


def whole_number(text):
    """The figure if all of its text is one finite number, else None."""
    if text is None or not _WHOLE_NUMBER.fullmatch(text.strip()):
        return None
    value = float(text)
    return value if math.isfinite(value) else None


def printed(value):
    """A computed figure as a printed one: whole numbers whole, the rest %g."""
    if math.isfinite(value) and value == math.floor(value) and abs(value) <= _LARGEST_PRINTED_WHOLE:
        return "%d" % value
    return "%g" % value


def fixed(digits, value):
    """VALUE with DIGITS decimals, or n/a."""
    if value is None or not math.isfinite(value):
        return MISSING
    return "%.*f" % (digits, value)


def ratio(a, b):
    if a is None or b is None or b == 0:
        return None
    return a / b


def difference_pct(a, b):
    """|a / b - 1| in percent."""
    r = ratio(a, b)
    return None if r is None else abs((r - 1) * 100)


def _in_numeric_order(texts):
    """Texts sorted by the number each starts with (texts that start with
    none first), equal numbers by their text."""
    def order(text):
        match = _LEADING_NUMBER.match(text)
        return (1, float(match.group(0)), text) if match else (0, 0.0, text)
    return sorted(texts, key=order)


def median(texts):
    """The median's text: the middle value as written for an odd count, the
    mean of the middle two printed for an even one; None for no values."""
    values = _in_numeric_order(texts)
    count = len(values)
    if count == 0:
        return None
    if count % 2:
        fields = values[count // 2].split()
        return fields[0] if fields else ""
    return printed((number(values[count // 2 - 1]) + number(values[count // 2])) / 2)


def spread(texts):
    """(max / min - 1) in percent, one decimal; None for no values or a
    minimum of 0 or less."""
    values = [number(t) for t in _in_numeric_order(texts)]
    if not values or values[0] <= 0:
        return None
    text = fixed(1, (values[-1] / values[0] - 1) * 100)
    return None if text == MISSING else text


def met(ratio_text, op, target_text):
    """"yes" if RATIO OP TARGET holds (OP "<=" or ">="), else "NO"; a ratio
    or target that is not a number has not been met."""
    r, t = whole_number(ratio_text), whole_number(target_text)
    if r is None or t is None:
        return "NO"
    return "yes" if (r >= t if op == ">=" else r <= t) else "NO"


# --- the work folder --------------------------------------------------------
class Work:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.facts = {}
        facts = self.folder / "run.txt"
        if facts.exists():
            for line in facts.read_text().splitlines():
                name, _, value = line.partition("=")
                self.facts[name] = value

    def key(self, name, key):
        """The value of the first KEY= line of the file NAME, or None."""
        path = self.folder / name
        if not path.exists():
            return None
        for line in path.read_text(errors="replace").splitlines():
            if line.startswith(key + "="):
                return line[len(key) + 1:]
        return None

    def runs(self, prefix):
        """The files PREFIX.N, in the order of their names."""
        return sorted(p.name for p in self.folder.glob(prefix + ".[0-9]*"))

    def keys(self, prefix, key):
        """KEY's value in each run PREFIX.N that printed it."""
        values = (self.key(name, key) for name in self.runs(prefix))
        return [v for v in values if v is not None]

    def lines(self, name, pattern):
        """The lines of NAME that match PATTERN."""
        path = self.folder / name
        text = path.read_text(errors="replace") if path.exists() else ""
        return [m for m in map(re.compile(pattern).match, text.splitlines()) if m]

    def library_median(self, benchmark, field, name="gbench.txt"):
        """FIELD of the benchmark library's median line for BENCHMARK."""
        found = []
        path = self.folder / name
        for line in (path.read_text(errors="replace") if path.exists() else "").splitlines():
            words = _COLOUR.sub("", line).split()
            if words[:2] == ["median", benchmark]:
                found += [w.partition("=")[2] for w in words[2:] if w.partition("=")[0] == field]
        return "\n".join(found) if found else None

    def beside(self, prefix, over_store):
        """Per start-up, its figure over the bare store's rate measured just
        before and after it (OVER_STORE), or that rate itself."""
        out = []
        for name in self.runs(prefix):
            before = number(self.key(name, "reference_before_mpx_per_s") or "")
            after = number(self.key(name, "reference_after_mpx_per_s") or "")
            if before + after > 0:
                store = (before + after) / 2
                figure = number(self.key(name, "max_throughput") or "")
                out.append("%.4f" % (figure / store if over_store else store))
        return out

    def median_of(self, prefix, key):
        return median(self.keys(prefix, key))

    def num_median(self, prefix, key):
        return number(self.median_of(prefix, key))


# --- the table --------------------------------------------------------------
class Table:
    ROW = "| %-50s | %-18s | %-18s | %6s | %-7s | %-3s |"

    def __init__(self):
        self.lines = [self.ROW % ("What", "Sparkvale", "Reference", "Ratio", "Target", "Met"),
                      "|%s|%s|%s|%s|%s|%s|" % tuple("-" * n for n in (52, 20, 20, 8, 9, 5))]
        self.met = 0
        self.targets = 0

    def row(self, what, program, reference, ratio_text, op="-", target=""):
        """A row; OP "-" has no target and is shown only."""
        ok, target = "-", str(target)
        if op != "-":
            ok = met(ratio_text, op, target)
            self.met += ok == "yes"
            self.targets += 1
        self.lines.append(self.ROW % (what, program, reference, ratio_text, "%s %s" % (op, target), ok))


def _spread_rows(work, table, startups):
    unpinned_spread = spread(work.keys("unpinned", "max_throughput"))
    pinned_spread = spread(work.keys("pinned", "max_throughput"))
    unpinned_machine = spread(work.beside("unpinned", False))
    pinned_machine = spread(work.beside("pinned", False))
    unpinned_beside = spread(work.beside("unpinned", True))
    pinned_beside = spread(work.beside("pinned", True))
    shown = work.num_median("unpinned", "max_throughput")
    measured = _measure_series(work).get("median")
    iface = number(work.library_median("BM_SetLockedPixel_Interface", "items_per_second"))
    s = lambda text: "%s %%" % (text or MISSING)
    minus = lambda a, b: None if a is None or b is None else number(a) - number(b)
    # The program's spread beside the machine's own, measured beside the
    # same start-ups; the "ratio" is the difference, in points.
    table.row("%s start-ups unpinned: spread vs the bare store's (points)" % startups, s(unpinned_spread),
              s(unpinned_machine), fixed(1, minus(unpinned_spread, unpinned_machine)), "<=", 5)
    table.row("--measure median vs the start-ups' median: diff. %", "%s MP/s" % fixed(2, measured),
              "%s MP/s" % fixed(2, shown), fixed(1, difference_pct(measured, shown)), "<=",
              unpinned_spread or MISSING)
    table.row("%s --measure start-ups pinned, build beside: the same (points)" % startups, s(pinned_spread),
              s(pinned_machine), fixed(1, minus(pinned_spread, pinned_machine)), "<=", 5)
    table.row("the same, unpinned, each over the bare store beside it", s(unpinned_beside), "-",
              unpinned_beside or MISSING)
    table.row("the same, pinned, each over the bare store beside it", s(pinned_beside), "-",
              pinned_beside or MISSING)
    table.row("shown figure vs bench/'s interface row: difference %", "%s MP/s" % fixed(2, shown),
              "%s MP/s" % fixed(2, ratio(iface, 1e6)), fixed(1, difference_pct(shown, ratio(iface, 1e6))), "<=", 10)


def _pixel_rows(work, table):
    figure = lambda name, field: number(work.library_median(name, field))
    # The pairs timed in turns (bench/in_turns.h); a pass writes 640 x 480 pixels.
    pass_rate = lambda ns: fixed(1, ratio(307200 * 1e3, ns))
    iface_turns_ns = figure("BM_InTurns_InterfaceAndBareStore", "program_ns")
    table.row("SetLockedPixel via interface vs bare store, in turns", "%s MP/s" % pass_rate(iface_turns_ns),
              "%s MP/s" % pass_rate(figure("BM_InTurns_InterfaceAndBareStore", "reference_ns")),
              fixed(2, ratio(1, figure("BM_InTurns_InterfaceAndBareStore", "time_ratio"))), ">=", 0.8)
    table.row("SetLockedPixel via interface vs SDL_FillRect, in turns", "%s MP/s" % pass_rate(iface_turns_ns),
              "%s MP/s" % pass_rate(figure("BM_InTurns_InterfaceAndFillRect", "reference_ns")),
              fixed(2, ratio(1, figure("BM_InTurns_InterfaceAndFillRect", "time_ratio"))), ">=", 5)
    compose = figure("BM_ComposeFrame", "real_ns")
    memcpy_ns = figure("BM_Memcpy_Frame_Reference", "real_ns")
    table.row("frame composed (no present) vs memcpy", "%s us" % fixed(1, ratio(compose, 1e3)),
              "%s us" % fixed(1, ratio(memcpy_ns, 1e3)), fixed(2, ratio(compose, memcpy_ns)), "<=", 3)
    convert_ns = figure("BM_InTurns_ConvertAndMemcpy", "program_ns")
    table.row("conversion of a frame vs memcpy of it, in turns", "%s us" % fixed(1, ratio(convert_ns, 1e3)),
              "%s us" % fixed(1, ratio(figure("BM_InTurns_ConvertAndMemcpy", "reference_ns"), 1e3)),
              fixed(2, figure("BM_InTurns_ConvertAndMemcpy", "time_ratio")), "<=", 3)


def _versus(table, what, program, reference, scale, digits, unit, op="-", target=""):
    """A row of PROGRAM against REFERENCE, both shown divided by SCALE."""
    table.row(what, "%s %s" % (fixed(digits, ratio(program, scale)), unit),
              "%s %s" % (fixed(digits, ratio(reference, scale)), unit), fixed(2, ratio(program, reference)),
              op, target)


def _program_rows(work, table):
    flip = work.num_median("probe", "flip_work_median_ns")
    bare_flip = work.num_median("bare", "flip_median_ns")
    bare_sw_flip = work.num_median("baresw", "flip_median_ns")
    _versus(table, "Flip less its refresh wait vs bare GL loop", flip, bare_flip, 1e6, 3, "ms", "<=", 1.15)
    _versus(table, "Flip less its refresh wait vs bare software loop", flip, bare_sw_flip, 1e6, 3, "ms")
    startup = work.num_median("probe", "startup_less_bench_ns")
    startup_all = work.num_median("probe", "startup_ns")
    bare_start = work.num_median("bare", "startup_ns")
    bare_sw_start = work.num_median("baresw", "startup_ns")
    _versus(table, "first frame less the benchmark vs bare GL's", startup, bare_start, 1e6, 1, "ms", "<=", 1.2)
    _versus(table, "first frame less the benchmark vs bare software's", startup, bare_sw_start, 1e6, 1, "ms", "<=",
            1.2)
    _versus(table, "first frame with the benchmark vs bare GL's", startup_all, bare_start, 1e6, 1, "ms")
    _versus(table, "first frame with the benchmark vs bare software's", startup_all, bare_sw_start, 1e6, 1, "ms")
    # The benchmark's own length: its windows add up to 400 ms.
    for what, ns in (("benchmark at start-up (its windows)", work.num_median("probe", "bench_interval_ns")),
                     ("benchmark run again in a running process",
                      number(work.library_median("BM_ProgramThroughputTest", "real_ns")))):
        table.row(what, "%s ms" % fixed(1, ratio(ns, 1e6)), "400 ms", fixed(2, ratio(ns, 4e8)), "<=", 1)
    rss = work.num_median("mem-program", "maxrss_kb")
    _versus(table, "peak resident memory vs bare SDL2+ttf, GL", rss, work.num_median("mem-bare", "maxrss_kb"), 1024,
            1, "MiB", "<=", 1.1)
    _versus(table, "peak resident memory vs bare SDL2+ttf, software", rss,
            work.num_median("mem-baresw", "maxrss_kb"), 1024, 1, "MiB", "<=", 1.5)


def _refresh_hz(work, name):
    hz = work.key(name, "refresh_hz")
    return hz if hz not in (None, "", "0") else "60"


def _fps_row(work, table, what, name, refresh_name=None):
    """NAME's frames per second against the refresh that REFRESH_NAME (by
    default NAME itself) reports."""
    fps, hz = work.key(name, "fps"), _refresh_hz(work, refresh_name or name)
    table.row(what, "%s fps" % (fps or MISSING), "%s Hz" % hz, fixed(2, ratio(number(fps), number(hz))), ">=", 0.95)


def _cpu_row(work, table, what, name, reference, op, target, key="cpu_ms_per_frame"):
    """NAME's CPU a frame (KEY: both sides', or one side's) against REFERENCE's."""
    program_ms, reference_ms = work.key(name, key), work.key(reference, key)
    table.row(what, "%s ms" % (program_ms or MISSING), "%s ms" % (reference_ms or MISSING),
              fixed(2, ratio(number(program_ms), number(reference_ms))), op, target)


# The other screens and the renderers chosen in the environment, each run
# at 1280 x 1024 (scale-program.NAME).
VARIANTS = [("depth16", "16-bit screen"), ("depth30", "30-bit screen"),
            ("asked-software", "SDL_RENDER_DRIVER=software"),
            ("asked-accelerated", "SDL_FRAMEBUFFER_ACCELERATION=1")]


def _scaling_rows(work, table, sizes):
    for size in sizes:
        program = "scale-program." + size
        _fps_row(work, table, "%s: frames/s with pacing vs the refresh" % size, program)
        gl_target = ("<=", 0.3) if size in ("1280x1024", "3840x2160") else ("-", "")
        _cpu_row(work, table, "%s: CPU per frame (with X server) vs bare GL" % size, program, "scale-bare." + size,
                 *gl_target)
        _cpu_row(work, table, "%s: CPU per frame (with X server) vs bare software" % size, program,
                 "scale-baresw." + size, "<=", 0.3)
        # The least a paced X11 client pays a frame (bench/paced_x_client.cpp):
        # the program against it, and it against the bare software loop.
        floor = "scale-floor." + size
        _cpu_row(work, table, "%s: CPU per frame (with X server) vs a paced X client's least" % size, program, floor,
                 "-", "")
        _cpu_row(work, table, "%s: a paced X client's least vs bare software" % size, floor, "scale-baresw." + size,
                 "-", "")
    # Against the program itself on its own 24-bit screen at the same size.
    for variant, label in VARIANTS:
        name = "scale-program." + variant
        _cpu_row(work, table, "1280x1024, %s: CPU per frame vs 24-bit" % label, name, "scale-program.1280x1024",
                 "<=", 1.5)
        _fps_row(work, table, "1280x1024, %s: frames/s vs the refresh" % label, name)


def _wayland_rows(work, table, sizes):
    """Each size on its own headless sway (wl-*.SIZE), sway's CPU counted,
    against the bare loops there and the program's own X11 figure at that
    size in the same run (scale-program.SIZE); then resident memory."""
    for size in sizes:
        program = "wl-program." + size
        _fps_row(work, table, "wayland %s: frames/s with pacing vs sway's refresh" % size, program,
                 "wl-output." + size)
        _cpu_row(work, table, "wayland %s: CPU per frame (with sway) vs bare GL" % size, program,
                 "wl-bare." + size, "<=", 0.3)
        _cpu_row(work, table, "wayland %s: CPU per frame (with sway) vs itself on X11" % size, program,
                 "scale-program." + size, "<=", 1.5)
        _cpu_row(work, table, "wayland %s: CPU per frame (with sway) vs bare software" % size, program,
                 "wl-baresw." + size, "-", "")
        # Against the least a client can ask of sway: one 16 x 16 square
        # damaged a frame (bench/paced_wayland_client.cpp), each side alone.
        paced = "wl-paced." + size
        _cpu_row(work, table, "wayland %s: sway's CPU a frame vs under a paced 16x16 client" % size, program, paced,
                 "<=", 1.2, "cpu_server_ms_per_frame")
        _cpu_row(work, table, "wayland %s: own CPU a frame vs a paced 16x16 client's" % size, program, paced, "-", "",
                 "cpu_own_ms_per_frame")
        damage = "wl-damage." + size
        share = whole_number(work.key(damage, "share") or "")
        table.row("wayland %s: commits damaging half the buffer or more" % size,
                  "%s %%" % fixed(1, None if share is None else share * 100),
                  "%s commits" % (work.key(damage, "commits") or MISSING), fixed(3, share), "<=", 0.1)
    # On a headless cage (1280 x 720, its only size), two of each in turns.
    for key, what, target in (("cpu_server_ms_per_frame", "cage's CPU a frame vs under a paced 16x16 client",
                               ("<=", 1.2)),
                              ("cpu_own_ms_per_frame", "own CPU a frame vs a paced 16x16 client's", ("-", ""))):
        _versus(table, "cage 1280x720: " + what, work.num_median("cage-program", key),
                work.num_median("cage-paced", key), 1, 3, "ms", *target)
    rss = work.num_median("mem-wl-program", "maxrss_kb")
    _versus(table, "wayland: peak resident memory vs bare software", rss,
            work.num_median("mem-wl-baresw", "maxrss_kb"), 1024, 1, "MiB", "<=", 1.5)
    _versus(table, "wayland: peak resident memory vs bare GL", rss, work.num_median("mem-wl-bare", "maxrss_kb"), 1024,
            1, "MiB")
    # On Wayland the bare software loop loads GL too (SDL uploads its
    # surface through its OpenGL renderer): beside it, the X11 one, which
    # loads none (the startup part's memory runs).
    _versus(table, "wayland: peak resident memory vs bare software on X11", rss,
            work.num_median("mem-baresw", "maxrss_kb"), 1024, 1, "MiB")
    # What the program holds once its frames run, against itself on X11 in
    # turns: SDL before 2.32 loads GL for every Wayland window, which the
    # notes show from the libraries mapped.
    _versus(table, "wayland: resident memory after frames vs itself on X11", work.num_median("held-wl", "vmrss_kb"),
            work.num_median("held-x11", "vmrss_kb"), 1024, 1, "MiB", "<=", 1.3)


def _wayland_lines(work, sizes, seconds):
    cells = lambda name: tuple(work.key(name, k) or "" for k in ("fps", "cpu_own_pct", "cpu_xserver_pct",
                                                                 "cpu_ms_per_frame"))
    out = ["Wayland, each size on its own headless sway (each %s s after one to settle; CPU in %% of one CPU):" %
           seconds,
           "  %-10s | %-36s | %-36s | %-36s" % ("output", "Sparkvale: fps, own CPU, sway, ms/frame",
                                                "bare GL loop: the same", "bare software loop: the same")]
    for size in sizes:
        p, o = "wl-program." + size, "wl-output." + size
        started = [work.key(n + size, "server_children") for n in ("wl-program.", "wl-bare.", "wl-baresw.")]
        started = [s for s in started + [work.key(o, "server_children")] if s]
        out.append(("  wayland %-10s | %6s fps %6s %% %6s %% %7s ms | %6s fps %6s %% %6s %% %7s ms"
                    " | %6s fps %6s %% %6s %% %7s ms | sway's output %s at %s Hz, scale %s; windows at the end"
                    " %s, %s, %s; sway started: %s; load %s") %
                   ((size,) + cells(p) + cells("wl-bare." + size) + cells("wl-baresw." + size) +
                    (work.key(o, "mode") or MISSING, work.key(o, "refresh_hz") or MISSING,
                     work.key(o, "scale") or MISSING) +
                    tuple(work.key(n + size, "output") or MISSING for n in ("wl-program.", "wl-bare.", "wl-baresw.")) +
                    (" ".join(sorted(set(started))) or "nothing",
                     " ".join(m.group(1) for m in work.lines(o, r"^load (.*)")))))
    each = lambda prefix, key: _words(sorted(set(v for v in (work.key(prefix + s, key) for s in sizes) if v)))
    out += ["  program renderer: %sbecause: %s; GL %sframe texture %svsync %s" %
            (each("wl-program.", "renderer"), each("wl-program.", "cpu_reason"), each("wl-program.", "gl_renderer"),
             each("wl-program.", "texture"), each("wl-program.", "vsync")),
            "  bare GL loop: renderer %svideo driver %s" % (each("wl-bare.", "renderer"),
                                                            each("wl-bare.", "video_driver")),
            "  bare software loop: renderer %sits window surface uploaded through %svideo driver %s" %
            (each("wl-baresw.", "renderer"), each("wl-baresw.", "window_texture_renderer"),
             each("wl-baresw.", "video_driver")),
            "  memory runs' exit statuses: program %s/ bare GL %s/ bare software %s" %
            tuple(_words(work.keys(p, "exit_status")) for p in ("mem-wl-program", "mem-wl-bare", "mem-wl-baresw")),
            "  paced 16x16 client: fps %s; windows at the end %s" %
            (each("wl-paced.", "fps"), each("wl-paced.", "output")),
            "  cage: fps program %s/ paced client %s; windows at the end %s; cage started besides: %s" %
            (_words(work.keys("cage-program", "fps")), _words(work.keys("cage-paced", "fps")),
             _words(sorted(set(work.keys("cage-program", "output") + work.keys("cage-paced", "output")))),
             _words(sorted(set(v for v in work.keys("cage-program", "server_children") +
                               work.keys("cage-paced", "server_children") if v))) or "nothing"),
            "  commits after the first second: window's own surface %s, half the buffer or more %s; subsurfaces %s,"
            " %s" % tuple(each("wl-damage.", k) for k in ("window_commits", "window_half_or_more", "sub_commits",
                                                          "sub_half_or_more")),
            "  after frames: GL mapped on Wayland %s/ on X11 %s; SDL %s; exit statuses %s/ %s" %
            (_words(sorted(set(work.keys("held-wl", "gl_mapped")))),
             _words(sorted(set(work.keys("held-x11", "gl_mapped")))),
             _words(sorted(set(work.keys("held-wl", "sdl_mapped") + work.keys("held-x11", "sdl_mapped")))),
             _words(work.keys("held-wl", "exit_status")), _words(work.keys("held-x11", "exit_status")))]
    return out


def _measure_series(work):
    path = work.folder / "measure-series.json"
    try:
        return json.loads(path.read_text())
    except (OSError, ValueError):
        return {}


def _json_number(value):
    """A number as jq prints it: whole numbers without a decimal point."""
    if isinstance(value, float) and value.is_integer() and abs(value) < 1e17:
        return "%d" % value
    return str(value)


def _words(values):
    return "".join("%s " % v for v in values)


def _counted(values):
    """Each distinct value with how many runs gave it: " 2 opengl;"."""
    distinct = sorted(set(values))
    return "".join(re.sub(" +", " ", " %d %s" % (values.count(v), v)) + ";" for v in distinct)


def _scaling_lines(work, sizes, seconds):
    out = ["Scaling (each %s s after one to settle; CPU in %% of one CPU):" % seconds,
           "  %-10s | %-36s | %-36s | %-36s" % ("screen", "Sparkvale: fps, own CPU, X server, ms/frame",
                                                "bare GL loop: fps, own CPU, X server, ms/frame",
                                                "bare software loop: the same")]
    cells = lambda name: tuple(work.key(name, k) or "" for k in ("fps", "cpu_own_pct", "cpu_xserver_pct",
                                                                 "cpu_ms_per_frame"))
    for size in sizes:
        p = "scale-program." + size
        load = "\n".join(m.group(1) for m in work.lines(p, r"^load (.*)"))
        out.append(("  scaling %-10s | %6s fps %6s %% %6s %% %7s ms | %6s fps %6s %% %6s %% %7s ms"
                    " | %6s fps %6s %% %6s %% %7s ms | renderer %s, load %s") %
                   ((size,) + cells(p) + cells("scale-bare." + size) + cells("scale-baresw." + size) +
                    (work.key(p, "renderer") or "", load)))
    for variant, _ in VARIANTS:
        p = "scale-program." + variant
        out.append("  scaling 1280x1024 %-17s | %6s fps %6s %% %6s %% %7s ms | renderer %s (%s)" %
                   ((variant,) + cells(p) + (work.key(p, "renderer") or "", work.key(p, "texture") or "")))
    return out


def _shown_figure_lines(work, startups):
    figures = [_json_number(run.get("figure")) for run in _measure_series(work).get("runs", [])]
    out = ["The shown figure:",
           "  unpinned start-ups: %s" % _words(work.keys("unpinned", "max_throughput")),
           "  sparkvale --measure --runs %s after the unpinned start-ups: %s" % (startups, " ".join(figures)),
           "  pinned start-ups of --measure --runs 1 (a build running beside: %s at the end): %s" %
           (work.facts.get("build_still_running", ""), _words(work.keys("pinned", "max_throughput"))),
           "  each window of each unpinned start-up (MP/s, CPU at start-end, preemptions):"]
    window = (r"^bench_window=before-first-frame .* mpx_per_s=([0-9.]*) cpu=([0-9-]*) preempted=([0-9]*)$")
    for name in work.runs("unpinned"):
        out.append("    " + _words("%s (cpu %s, %s)" % m.groups() for m in work.lines(name, window)))
    out.append("  each window of each pinned start-up (MP/s, CPU at start-end):")
    for name in work.runs("pinned"):
        out.append("    " + _words("%s (cpu %s)" % (m.group(2), m.group(1))
                                   for m in work.lines(name, r"^measure_window .* cpu=([0-9-]*) mpx_per_s=([0-9.]*)$")))
    return out


def _note_lines(work):
    figure = lambda name, field, file="gbench.txt": number(work.library_median(name, field, file))
    barepx = figure("BM_BareSetPixel_Reference", "items_per_second")
    iface = figure("BM_SetLockedPixel_Interface", "items_per_second")
    fill = figure("BM_SDL_FillRect1x1_Reference", "items_per_second")
    reread = figure("BM_SetLockedPixel_InterfaceReread", "items_per_second")
    pointer = figure("BM_BareSetPixel_ThroughPointer", "items_per_second")
    convert_ns, memcpy_ns = figure("BM_ConvertFrame", "real_ns"), figure("BM_Memcpy_Frame_Reference", "real_ns")
    mps = lambda name, when: fixed(1, ratio(figure(name, "items_per_second", "caches-%s.txt" % when), 1e6))
    probe = lambda key: _words(sorted(set(work.keys("probe", key))))
    per_cpu = work.folder / "per-cpu.txt"
    return [
        "Notes:",
        "  text rendered through SDL_ttf per composed frame (median): %s" %
        (work.library_median("BM_ComposeFrame", "text_renders_per_frame") or MISSING),
        "  benchmark windows before the first frame: %s" %
        (work.median_of("probe", "bench_windows_before_first_frame") or MISSING),
        "  the program's own ThroughputTest run again inside sparkvale_bench: %s MP/s" %
        fixed(2, figure("BM_ProgramThroughputTest", "figure")),
        "  interface re-reading the shared pointer for every pixel: %s MP/s (%s x the bare store)" %
        (fixed(1, ratio(reread, 1e6)), fixed(2, ratio(reread, barepx))),
        ("  the same pairs measured one after the other: interface %s MP/s vs bare store %s MP/s (%s), vs SDL_FillRect"
         " %s MP/s (%s); conversion %s us vs memcpy %s us (%s)") %
        (fixed(1, ratio(iface, 1e6)), fixed(1, ratio(barepx, 1e6)), fixed(2, ratio(iface, barepx)),
         fixed(1, ratio(fill, 1e6)), fixed(2, ratio(iface, fill)), fixed(1, ratio(convert_ns, 1e3)),
         fixed(1, ratio(memcpy_ns, 1e3)), fixed(2, ratio(convert_ns, memcpy_ns))),
        ("  bare store pinned to CPU %s, over 640x480 (600 KiB) / over 640x200 (250 KiB, fits in the core's own"
         " cache): quiet %s / %s MP/s; with the build beside %s / %s MP/s") %
        (work.facts.get("pinned_cpu", ""), mps("BM_BareSetPixel_Reference", "quiet"),
         mps("BM_BareSetPixel_SmallSurface", "quiet"), mps("BM_BareSetPixel_Reference", "build"),
         mps("BM_BareSetPixel_SmallSurface", "build")),
        "  bare store on each CPU in turn, before the pinned series (MP/s): %s" %
        _words(per_cpu.read_text().splitlines() if per_cpu.exists() else []),
        "  each start-up's figure over the bare store beside it: unpinned %s/ pinned %s" %
        (_words(work.beside("unpinned", True)), _words(work.beside("pinned", True))),
        "  bare store called through a function pointer: %s MP/s (%s x the bare store)" %
        (fixed(1, ratio(pointer, 1e6)), fixed(2, ratio(pointer, barepx))),
        "  allocations per frame: %s in the process, %s on the program's thread; %s KiB/s allocated" %
        (work.median_of("probe", "allocs_per_frame") or MISSING,
         work.median_of("probe", "allocs_main_thread_per_frame") or MISSING,
         fixed(0, ratio(work.num_median("probe", "alloc_bytes_per_s"), 1024))),
        ("  program renderer: %s because: %s; GL %s; texture %s; vsync %s; paced at %s Hz; output %s") %
        (_counted(work.keys("probe", "renderer")), probe("cpu_reason"), probe("gl_renderer"), probe("texture"),
         probe("vsync"), probe("refresh_hz"), probe("output")),
        "  bare renderer:    %s vsync: %s output: %s" %
        (_counted(work.keys("bare", "renderer")), _counted(work.keys("bare", "vsync")),
         _words(sorted(set(work.keys("bare", "output"))))),
        "  bare software:    %s output: %s" %
        (_counted(work.keys("baresw", "renderer")), _words(sorted(set(work.keys("baresw", "output"))))),
        "  exit statuses: probe %sbare %sbare software %smemory runs %s/ %s/ %s" %
        tuple(_words(work.keys(p, "exit_status")) for p in ("probe", "bare", "baresw", "mem-program", "mem-bare",
                                                           "mem-baresw")),
    ]


def report(folder):
    """The lines from the table on, for one run's work folder."""
    work = Work(folder)
    startups = work.facts.get("startups", "")
    sizes = work.facts.get("sizes", "").split()
    wayland_sizes = work.facts.get("wayland_sizes", "").split()
    seconds = work.facts.get("scaling_seconds", "")
    parts = work.facts.get("parts", "pixels startup series scaling wayland").split()
    table = Table()
    if "series" in parts:
        _spread_rows(work, table, startups)
    if "pixels" in parts:
        _pixel_rows(work, table)
    if "startup" in parts:
        _program_rows(work, table)
    if "scaling" in parts:
        _scaling_rows(work, table, sizes)
    if "wayland" in parts:
        _wayland_rows(work, table, wayland_sizes)
    after = []
    if "scaling" in parts:
        after += _scaling_lines(work, sizes, seconds) + [""]
    if "wayland" in parts:
        after += _wayland_lines(work, wayland_sizes, seconds) + [""]
    if "series" in parts:
        after += _shown_figure_lines(work, startups) + [""]
    if "pixels" in parts or "startup" in parts:
        after += _note_lines(work)
    return table.lines + ["", "Targets met: %d of %d" % (table.met, table.targets), ""] + after


# --- over several runs ------------------------------------------------------
def _cell_number(cell):
    """The number a cell starts with, "" for "-" or none."""
    cell = cell.strip()
    return "" if cell == "-" else re.match(r"[0-9.eE+-]*", cell).group(0)


def _low_middle_high(texts):
    """"min / median / max" of the runs' figures, "-" if the first run had none."""
    if texts[0] == "":
        return "-"
    v = sorted(number(t) for t in texts)
    c = len(v)
    middle = v[c // 2] if c % 2 else (v[c // 2 - 1] + v[c // 2]) / 2
    return "%g / %g / %g" % (v[0], middle, v[-1])


def summary(files):
    """Each row of the runs' tables with its minimum, median and maximum."""
    rows = {}
    for path in files:
        table = [line for line in pathlib.Path(path).read_text().splitlines() if line.startswith("| ")][1:]
        for line in table:
            cells = (line.split("|") + [""] * 8)[1:8]
            row = rows.setdefault(cells[0].strip(), {"figures": [], "met": ""})
            row["figures"].append([_cell_number(c) for c in cells[1:4]])
            row["unit"] = re.sub(r"^[0-9.eE+-]+ *", "", cells[1].strip())
            row["target"] = cells[4].strip()
            row["met"] += " " + cells[5].strip()
    out = ["| What | Sparkvale | Reference | Ratio | Target | Met in each run |", "|---|---|---|---|---|---|"]
    for what, row in rows.items():
        program, reference, ratio_ = (_low_middle_high(list(column)) for column in zip(*row["figures"]))
        out.append("| %s | %s %s | %s | %s | %s |%s |" % (what, program, row["unit"], reference, ratio_,
                                                          row["target"], row["met"]))
    return out


def main(argv):
    if len(argv) >= 3 and argv[1] == "report":
        lines = report(argv[2])
    elif len(argv) >= 3 and argv[1] == "summary":
        lines = summary(argv[2:])
    else:
        print("usage: bench_stats.py report WORK | summary FILE...", file=sys.stderr)
        return 2
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
