#!/usr/bin/env python3
"""The figures of scripts/bench.sh (bench/bench_stats.py): medians and
spreads of the runs' texts, the met decision, the table over a small work
folder, including one where nothing was measured and one of only the Wayland
part, and the --runs summary."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "bench"))
import bench_stats  # noqa: E402


class Figures(unittest.TestCase):
    def test_median(self):
        cases = [
            (["3", "1.50", "2"], "2"),  # odd: the middle one, in numeric order
            (["10", "9", "100"], "10"),  # numbers, not texts, are ordered
            (["0.50", "0.70", "0.1"], "0.50"),  # as the program wrote it
            (["2", "4"], "3"),  # even: the mean of the middle two
            (["1", "2", "4", "100"], "3"),
            (["0.5", "0.7"], "0.6"),
            # even medians print with six significant digits, as bench.sh's always did
            (["150000001", "150000002"], "1.5e+08"),
            ([], None),
        ]
        for texts, expected in cases:
            with self.subTest(texts=texts):
                self.assertEqual(bench_stats.median(texts), expected)

    def test_spread(self):
        cases = [
            (["120", "100", "150"], "50.0"),  # max / min - 1, in %
            (["250", "250"], "0.0"),
            (["7"], "0.0"),
            (["100", "100.04"], "0.0"),
            ([], None),
            (["0", "5"], None),
        ]
        for texts, expected in cases:
            with self.subTest(texts=texts):
                self.assertEqual(bench_stats.spread(texts), expected)

    def test_met(self):
        cases = [
            ("1.00", "<=", "1", "yes"),
            ("1.01", "<=", "1", "NO"),
            ("0.95", ">=", "0.95", "yes"),
            ("0.94", ">=", "0.95", "NO"),
            ("10", "<=", "9.5", "NO"),  # as numbers: as texts "10" < "9.5"
            ("9.5", ">=", "10", "NO"),
            ("-2.0", "<=", "5", "yes"),
            ("", "<=", "5", "NO"),  # nothing measured is not a target met
            ("n/a", ">=", "0.8", "NO"),
            ("nan", ">=", "0.8", "NO"),
            ("1.0", "<=", "n/a", "NO"),
        ]
        for ratio, op, target, expected in cases:
            with self.subTest(ratio=ratio, op=op, target=target):
                self.assertEqual(bench_stats.met(ratio, op, target), expected)


def write(folder, files):
    for name, text in files.items():
        (folder / name).write_text(text)


def table_rows(lines):
    """WHAT -> [program, reference, ratio, target, met] of each table row."""
    rows = {}
    for line in lines[2:]:
        if not line.startswith("| "):
            break
        cells = [c.strip() for c in line.split("|")[1:-1]]
        rows[cells[0]] = cells[1:]
    return rows


class Report(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.work = pathlib.Path(self.scratch.name)
        write(self.work, {"run.txt": "startups=10\nscaling_seconds=3\nsizes=640x480\npinned_cpu=3\n"
                                     "build_still_running=yes\n"})

    def tearDown(self):
        self.scratch.cleanup()

    def report(self):
        lines = bench_stats.report(self.work)
        return lines, table_rows(lines)

    def test_rows_from_the_runs_outputs(self):
        write(self.work, {
            # the benchmark library's median lines, coloured as on a terminal
            "gbench.txt": "BM_ComposeFrame/real_time_median 24000 ns\n"
                          "\x1b[32mmedian BM_ComposeFrame real_ns=30000.0 text_renders_per_frame=0\x1b[m\n"
                          "median BM_Memcpy_Frame_Reference real_ns=10000.0\n",
            "probe.1": "startup_less_bench_ns=100000000\nflip_work_median_ns=1000000\n",
            "probe.2": "startup_less_bench_ns=300000000\nflip_work_median_ns=2000000\n",
            "probe.err": "startup_less_bench_ns=999000000000\n",  # not a run
            "bare.1": "startup_ns=400000000\nflip_median_ns=1000000\n",
            "baresw.1": "startup_ns=100000000\n",
            "scale-program.640x480": "fps=57.5\nrefresh_hz=0\ncpu_ms_per_frame=0.500\n",
            "scale-baresw.640x480": "cpu_ms_per_frame=2.000\n",
            "scale-floor.640x480": "cpu_ms_per_frame=0.250\n",
        })
        lines, rows = self.report()
        self.assertEqual(rows["frame composed (no present) vs memcpy"], ["30.0 us", "10.0 us", "3.00", "<= 3", "yes"])
        self.assertEqual(rows["first frame less the benchmark vs bare GL's"],
                         ["200.0 ms", "400.0 ms", "0.50", "<= 1.2", "yes"])
        self.assertEqual(rows["first frame less the benchmark vs bare software's"],
                         ["200.0 ms", "100.0 ms", "2.00", "<= 1.2", "NO"])
        self.assertEqual(rows["Flip less its refresh wait vs bare GL loop"],
                         ["1.500 ms", "1.000 ms", "1.50", "<= 1.15", "NO"])
        # A refresh rate of 0 is taken as 60 Hz.
        self.assertEqual(rows["640x480: frames/s with pacing vs the refresh"],
                         ["57.5 fps", "60 Hz", "0.96", ">= 0.95", "yes"])
        self.assertEqual(rows["640x480: CPU per frame (with X server) vs bare software"],
                         ["0.500 ms", "2.000 ms", "0.25", "<= 0.3", "yes"])
        self.assertEqual(rows["640x480: CPU per frame (with X server) vs a paced X client's least"],
                         ["0.500 ms", "0.250 ms", "2.00", "-", "-"])
        self.assertEqual(rows["640x480: a paced X client's least vs bare software"],
                         ["0.250 ms", "2.000 ms", "0.12", "-", "-"])
        # Shown only: neither met nor counted.
        self.assertEqual(rows["Flip less its refresh wait vs bare software loop"][3:], ["-", "-"])
        met = sum(r[4] == "yes" for r in rows.values())
        targets = sum(r[4] != "-" for r in rows.values())
        self.assertIn("Targets met: %d of %d" % (met, targets), lines)
        self.assertEqual(met, 4)

    def test_nothing_measured(self):
        # One repetition gives the benchmark library no medians; here nothing
        # at all was measured: every figure is n/a, none is met, none is empty.
        write(self.work, {"gbench.txt": "BM_ComposeFrame 24000 ns\n"})
        lines, rows = self.report()
        self.assertGreater(len(rows), 20)
        for what, cells in rows.items():
            with self.subTest(row=what):
                self.assertTrue(all(cells[:3]), cells)
                self.assertIn("n/a", " ".join(cells[:3]))
                self.assertIn(cells[4], ("NO", "-"))
        self.assertIn("Targets met: 0 of %d" % sum(r[4] == "NO" for r in rows.values()), lines)
        # A run.txt without parts= is a run of every part, the Wayland one too.
        self.assertIn("wayland: peak resident memory vs bare software", rows)


class WaylandRows(unittest.TestCase):
    """A run of only the Wayland part (bench.sh --only wayland): sway's
    refresh, the bare loops on sway, the paced client's figures and the
    program's X11 figures of the same run as references, the share of large
    commits, and only those rows."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.work = pathlib.Path(self.scratch.name)
        write(self.work, {
            "run.txt": "scaling_seconds=3\nsizes=\nparts=wayland\nwayland_sizes=640x480 1920x1080\n",
            # sway's output at 50 Hz; the probe's own refresh_hz is not sway's
            "wl-output.640x480": "mode=640x480\nrefresh_hz=50\nscale=1\nserver_children=\nload 1.0 2.0 3.0\n",
            "wl-program.640x480": "fps=48.0\nrefresh_hz=0\ncpu_ms_per_frame=1.200\nserver_children=\n"
                                  "output=640x480\ncpu_own_ms_per_frame=0.700\ncpu_server_ms_per_frame=0.500\n",
            # sway's share under the paced client is the reference, not the sum
            "wl-paced.640x480": "fps=62.0\ncpu_ms_per_frame=0.500\ncpu_own_ms_per_frame=0.100\n"
                                "cpu_server_ms_per_frame=0.400\noutput=640x480\n",
            "wl-damage.640x480": "commits=200\nhalf_or_more=10\nshare=0.050\nwindow_commits=2\n"
                                 "window_half_or_more=1\nsub_commits=198\nsub_half_or_more=9\n",
            "wl-damage.1920x1080": "commits=0\nhalf_or_more=0\nshare=n/a\n",  # a trace with no commits
            "wl-bare.640x480": "cpu_ms_per_frame=5.000\n",
            "wl-baresw.640x480": "cpu_ms_per_frame=4.000\nrenderer=software\nwindow_texture_renderer=opengl\n"
                                 "output=320x240\n",  # a window that did not cover the output
            "scale-program.640x480": "cpu_ms_per_frame=0.600\n",  # the program on X11
            # no X11 figure at 1920x1080, and an XWayland that sway started
            "wl-output.1920x1080": "mode=1920x1080\nrefresh_hz=60\nserver_children=Xwayland\n",
            "wl-program.1920x1080": "fps=60.0\ncpu_ms_per_frame=3.000\nserver_children=Xwayland\n",
            "wl-bare.1920x1080": "cpu_ms_per_frame=20.000\n",
            "mem-wl-program.1": "maxrss_kb=20480\n",
            "mem-wl-program.2": "maxrss_kb=30720\n",
            "mem-wl-baresw.1": "maxrss_kb=16384\n",
            "mem-wl-bare.1": "maxrss_kb=102400\n",
            "held-wl.1": "vmrss_kb=40960\ngl_mapped=libEGL_mesa.so.0,swrast_dri.so\nsdl_mapped=libSDL2-2.0.so.0.2600.5\n",
            "held-wl.2": "vmrss_kb=51200\ngl_mapped=libEGL_mesa.so.0,swrast_dri.so\n",
            "held-x11.1": "vmrss_kb=20480\ngl_mapped=none\n",
            # cage: the medians of two runs of each
            "cage-program.1": "fps=62.0\ncpu_own_ms_per_frame=0.200\ncpu_server_ms_per_frame=0.100\noutput=1280x720\n",
            "cage-program.2": "fps=61.0\ncpu_own_ms_per_frame=0.300\ncpu_server_ms_per_frame=0.120\noutput=1280x720\n",
            "cage-paced.1": "fps=62.0\ncpu_own_ms_per_frame=0.050\ncpu_server_ms_per_frame=0.100\noutput=1280x720\n",
            "cage-paced.2": "fps=62.0\ncpu_own_ms_per_frame=0.050\ncpu_server_ms_per_frame=0.080\n",
        })

    def tearDown(self):
        self.scratch.cleanup()

    def test_rows_against_sway_the_bare_loops_and_x11(self):
        lines = bench_stats.report(self.work)
        rows = table_rows(lines)
        expected = {
            "wayland 640x480: frames/s with pacing vs sway's refresh": ["48.0 fps", "50 Hz", "0.96", ">= 0.95", "yes"],
            "wayland 640x480: CPU per frame (with sway) vs bare GL": ["1.200 ms", "5.000 ms", "0.24", "<= 0.3", "yes"],
            "wayland 640x480: CPU per frame (with sway) vs itself on X11": ["1.200 ms", "0.600 ms", "2.00", "<= 1.5",
                                                                          "NO"],
            "wayland 640x480: CPU per frame (with sway) vs bare software": ["1.200 ms", "4.000 ms", "0.30", "-", "-"],
            "wayland 640x480: sway's CPU a frame vs under a paced 16x16 client": ["0.500 ms", "0.400 ms", "1.25",
                                                                                 "<= 1.2", "NO"],
            "wayland 640x480: own CPU a frame vs a paced 16x16 client's": ["0.700 ms", "0.100 ms", "7.00", "-", "-"],
            "wayland 640x480: commits damaging half the buffer or more": ["5.0 %", "200 commits", "0.050", "<= 0.1",
                                                                          "yes"],
            "wayland 1920x1080: frames/s with pacing vs sway's refresh": ["60.0 fps", "60 Hz", "1.00", ">= 0.95",
                                                                        "yes"],
            "wayland 1920x1080: CPU per frame (with sway) vs bare GL": ["3.000 ms", "20.000 ms", "0.15", "<= 0.3",
                                                                      "yes"],
            # a reference no run printed: not met
            "wayland 1920x1080: CPU per frame (with sway) vs itself on X11": ["3.000 ms", "n/a ms", "n/a", "<= 1.5",
                                                                            "NO"],
            "wayland 1920x1080: CPU per frame (with sway) vs bare software": ["3.000 ms", "n/a ms", "n/a", "-", "-"],
            "wayland 1920x1080: sway's CPU a frame vs under a paced 16x16 client": ["n/a ms", "n/a ms", "n/a",
                                                                                   "<= 1.2", "NO"],
            "wayland 1920x1080: own CPU a frame vs a paced 16x16 client's": ["n/a ms", "n/a ms", "n/a", "-", "-"],
            # no commit counted: not met
            "wayland 1920x1080: commits damaging half the buffer or more": ["n/a %", "0 commits", "n/a", "<= 0.1",
                                                                            "NO"],
            # the median of two runs against the bare software loop's
            "wayland: peak resident memory vs bare software": ["25.0 MiB", "16.0 MiB", "1.56", "<= 1.5", "NO"],
            "wayland: peak resident memory vs bare GL": ["25.0 MiB", "100.0 MiB", "0.25", "-", "-"],
            "wayland: peak resident memory vs bare software on X11": ["25.0 MiB", "n/a MiB", "n/a", "-", "-"],
            "cage 1280x720: cage's CPU a frame vs under a paced 16x16 client": ["0.110 ms", "0.090 ms", "1.22",
                                                                               "<= 1.2", "NO"],
            "cage 1280x720: own CPU a frame vs a paced 16x16 client's": ["0.250 ms", "0.050 ms", "5.00", "-", "-"],
            # VmRSS once the frames run, the median of two against X11's
            "wayland: resident memory after frames vs itself on X11": ["45.0 MiB", "20.0 MiB", "2.25", "<= 1.3",
                                                                       "NO"],
        }
        # Only the Wayland part's rows: the X11 ones were not measured.
        self.assertEqual(rows, expected)
        self.assertIn("Targets met: 5 of 13", lines)
        text = "\n".join(lines)
        self.assertRegex(text, r"wayland 640x480 .*at 50 Hz, scale 1; windows at the end 640x480, n/a, 320x240; "
                               r"sway started: nothing; load 1.0 2.0 3.0")
        self.assertRegex(text, r"wayland 1920x1080 .*sway started: Xwayland;")
        self.assertIn("renderer software its window surface uploaded through opengl", text)
        self.assertIn("cage: fps program 62.0 61.0 / paced client 62.0 62.0 ; windows at the end 1280x720 ; "
                      "cage started besides: nothing", text)
        self.assertIn("after frames: GL mapped on Wayland libEGL_mesa.so.0,swrast_dri.so / on X11 none ; "
                      "SDL libSDL2-2.0.so.0.2600.5 ;", text)
        self.assertNotIn("Notes:", text)


class Summary(unittest.TestCase):
    def test_each_rows_minimum_median_maximum(self):
        header = "| What | Sparkvale | Reference | Ratio | Target | Met |\n|---|---|---|---|---|---|\n"
        runs = [("| start-up | 12.5 ms | 10 ms | 1.25 | <= 1.2 | NO |\n| flip | 2.0 ms | - | 2.00 | - | - |\n"),
                ("| start-up | 11.0 ms | 10 ms | 1.10 | <= 1.2 | yes |\n| flip | 1.0 ms | - | 1.00 | - | - |\n"),
                ("| start-up | 13.0 ms | 10 ms | 1.30 | <= 1.2 | NO |\n| flip | 4.0 ms | - | 4.00 | - | - |\n")]
        with tempfile.TemporaryDirectory() as scratch:
            files = []
            for i, rows in enumerate(runs, 1):
                files.append(pathlib.Path(scratch, "run.%d" % i))
                files[-1].write_text("Load 1 2 3\n\n" + header + rows + "\nNotes:\n")
            self.assertEqual(bench_stats.summary(files)[2:], [
                "| start-up | 11 / 12.5 / 13 ms | 10 / 10 / 10 | 1.1 / 1.25 / 1.3 | <= 1.2 | NO yes NO |",
                "| flip | 1 / 2 / 4 ms | - | 1 / 2 / 4 | - | - - - |"])
            # Over two runs the median is the mean of both.
            self.assertEqual(bench_stats.summary(files[:2])[2],
                             "| start-up | 11 / 11.75 / 12.5 ms | 10 / 10 / 10 | 1.1 / 1.175 / 1.25 | <= 1.2 | NO yes |")


if __name__ == "__main__":
    unittest.main()
