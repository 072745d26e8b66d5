#!/usr/bin/env python3
"""The desktop matrix's reading of a WAYLAND_DEBUG trace (BufferLog): the
size each committed buffer shows on the toplevel's surface, the buffer's or
its viewport's destination, taking effect at the commit as the compositor
applies it, from the trace of every libwayland since 1.21; and that the buffers check's question (every buffer after the
full-screen configure at the output's size) still tells the fault it was
written for, a first buffer at the window's size from before the full
screen, from a tiny buffer stretched over the output."""

import pathlib
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "desktops"))
from wayland_trace import BufferLog, wayland_debug_lines, without_wayland_debug  # noqa: E402

# The start every trace shares: the toplevel's surface, a viewport on it.
START = """\
[  10.000]  -> wl_compositor@5.create_surface(new id wl_surface@32)
[  10.001]  -> xdg_wm_base@30.get_xdg_surface(new id xdg_surface@42, wl_surface@32)
[  10.002]  -> wp_viewporter@48.get_viewport(new id wp_viewport@47, wl_surface@32)
[  10.003]  -> wl_compositor@5.create_surface(new id wl_surface@60)
"""
CONFIGURE = "[  11.000] xdg_toplevel@43.configure(1024, 600, array[8])\n"


def buffer(number, width, height):
    return (f"[  12.000]  -> wl_shm_pool@49.create_buffer(new id wl_buffer@{number}, 0, {width}, {height}, "
            f"{width * 4}, 1)\n")


def commit(number, surface=32):
    return (f"[  12.100]  -> wl_surface@{surface}.attach(wl_buffer@{number}, 0, 0)\n"
            f"[  12.101]  -> wl_surface@{surface}.damage_buffer(0, 0, 1, 1)\n"
            f"[  12.102]  -> wl_surface@{surface}.commit()\n")


def destination(width, height):
    return f"[  12.050]  -> wp_viewport@47.set_destination({width}, {height})\n"


class Sizes(unittest.TestCase):
    def test_each_commit_shows_the_buffer_or_the_destination_in_force(self):
        cases = [
            ("a buffer at the output's size", buffer(50, 1024, 600) + commit(50), [(1024, 600)]),
            ("a tiny buffer stretched over the output",
             buffer(50, 1, 1) + destination(1024, 600) + commit(50), [(1024, 600)]),
            # Set after the attach, before the commit: it is in force at that commit.
            ("the destination set between attach and commit", buffer(50, 1, 1)
             + "[  12.1]  -> wl_surface@32.attach(wl_buffer@50, 0, 0)\n" + destination(1024, 600)
             + "[  12.2]  -> wl_surface@32.commit()\n", [(1024, 600)]),
            # Set after a commit: the buffer committed before it keeps its own size.
            ("the destination set after the commit", buffer(50, 1, 1) + commit(50) + destination(1024, 600),
             [(1, 1)]),
            ("the destination unset again", buffer(50, 1, 1) + destination(1024, 600) + commit(50)
             + buffer(51, 640, 480) + destination(-1, -1) + commit(51), [(1024, 600), (640, 480)]),
            ("the viewport destroyed", buffer(50, 1, 1) + destination(1024, 600) + commit(50)
             + buffer(51, 640, 480) + "[  13.0]  -> wp_viewport@47.destroy()\n" + commit(51),
             [(1024, 600), (640, 480)]),
            # A commit without a new buffer, and the buffers of other surfaces, show nothing new.
            ("SDL's own commits and another surface",
             buffer(50, 1024, 600) + commit(50) + "[  13.0]  -> wl_surface@32.commit()\n"
             + buffer(52, 30, 30) + commit(52, surface=60), [(1024, 600)]),
            # The program's frames on a subsurface of the toplevel's surface are part of the window.
            ("a subsurface of the toplevel's",
             "[  10.004]  -> wl_compositor@9.create_surface(new id wl_surface@62)\n"
             "[  10.005]  -> wl_subcompositor@8.get_subsurface(new id wl_subsurface@63, wl_surface@62, "
             "wl_surface@32)\n"
             + buffer(50, 1024, 600) + commit(50) + buffer(53, 1024, 600) + commit(53, surface=62)
             + buffer(54, 30, 30) + commit(54, surface=60), [(1024, 600), (1024, 600)]),
        ]
        for what, trace, shown in cases:
            with self.subTest(what):
                log = BufferLog(START + CONFIGURE + trace)
                self.assertEqual(log.shown_after_configure(1024, 600), shown)
                self.assertEqual(log.frames(), len(shown))

    def test_on_a_scaled_output_the_buffers_own_sizes_beside_the_sizes_shown(self):
        # A 2048 x 1200 output at scale 2: the configure is in logical
        # pixels, 1024 x 600; a buffer shows at its size divided by the
        # surface's buffer scale, or at its viewport's destination.
        def scale(number, surface=32):
            return f"[  12.060]  -> wl_surface@{surface}.set_buffer_scale({number})\n"

        cases = [
            ("buffer scale 2", buffer(50, 2048, 1200) + scale(2) + commit(50), [(1024, 600)], [(2048, 1200)]),
            # Set after the commit: in force only from the next one.
            ("buffer scale set after the commit", buffer(50, 2048, 1200) + commit(50) + scale(2) + commit(50),
             [(2048, 1200), (1024, 600)], [(2048, 1200), (2048, 1200)]),
            ("device pixels under a viewport", buffer(50, 2048, 1200) + destination(1024, 600) + commit(50),
             [(1024, 600)], [(2048, 1200)]),
            # The fault the scaled rows look for: logical pixels enlarged by the compositor.
            ("logical pixels at scale 1", buffer(50, 1024, 600) + commit(50), [(1024, 600)], [(1024, 600)]),
        ]
        for what, trace, shown, own in cases:
            with self.subTest(what):
                log = BufferLog(START + CONFIGURE + trace)
                self.assertEqual(log.shown_after_configure(1024, 600), shown)
                self.assertEqual(log.buffers_after_configure(1024, 600), own)
        self.assertIsNone(BufferLog(START + buffer(50, 2048, 1200) + commit(50)).buffers_after_configure(1024, 600))

    def test_the_buffers_check_still_tells_a_first_buffer_at_the_windowed_size(self):
        # The fault the check was written for: after the full-screen
        # configure, a first buffer at the window's size from before it.
        faulty = START + CONFIGURE + buffer(50, 471, 375) + commit(50) + buffer(51, 1024, 600) + commit(51)
        self.assertEqual(BufferLog(faulty).shown_after_configure(1024, 600), [(471, 375), (1024, 600)])
        # A tiny black buffer whose destination is the window's old size is the same fault.
        stretched_wrong = (START + CONFIGURE + buffer(50, 1, 1) + destination(471, 375) + commit(50)
                           + buffer(51, 1024, 600) + destination(-1, -1) + commit(51))
        self.assertEqual(BufferLog(stretched_wrong).shown_after_configure(1024, 600), [(471, 375), (1024, 600)])
        # No configure to that size: no answer at all.
        self.assertIsNone(BufferLog(START + buffer(50, 1024, 600) + commit(50)).shown_after_configure(1024, 600))

    def test_a_configure_at_the_output_s_size_before_the_full_screen_request_is_not_the_full_screen_s(self):
        # cage 0.2: a first configure, maximised, at the output's size;
        # libdecor's title bar (a subsurface, 471 x 24) drawn for it; then
        # the program's request and the full screen's configure.
        title_bar = ("[  11.100]  -> wl_subcompositor@27.get_subsurface(new id wl_subsurface@35, wl_surface@30, "
                     "wl_surface@32)\n" + buffer(37, 471, 24) + commit(37, surface=30))
        request = "[  11.200]  -> xdg_toplevel@43.set_fullscreen(wl_output@17)\n"
        maximised = START + CONFIGURE.replace("array[8]", "array[4]") + title_bar + request + CONFIGURE
        log = BufferLog(maximised + buffer(50, 1024, 600) + commit(50) + buffer(51, 1024, 600) + commit(51))
        self.assertEqual(log.shown_after_configure(1024, 600), [(1024, 600), (1024, 600)])
        self.assertEqual(log.buffers_after_configure(1024, 600), [(1024, 600), (1024, 600)])
        # The fault is still told after the full screen's configure.
        faulty = BufferLog(maximised + buffer(50, 471, 375) + commit(50) + buffer(51, 1024, 600) + commit(51))
        self.assertEqual(faulty.shown_after_configure(1024, 600), [(471, 375), (1024, 600)])
        # Asked for, but no configure to that size since: no answer.
        self.assertIsNone(BufferLog(START + CONFIGURE + request + buffer(50, 1024, 600) + commit(50))
                          .shown_after_configure(1024, 600))


# One trace in the three forms libwayland has written (lines taken from
# Debian 12's, 13's and unstable's): the time in milliseconds, or the time of
# day (1.26); the queue's name (1.23 and later, not on every line); objects as
# interface@id, or interface#id (1.23 and later).
FORMS = {
    "1.21": ("[  10.000]  -> wl_compositor@5.create_surface(new id wl_surface@32)",
             "[  10.001]  -> xdg_wm_base@30.get_xdg_surface(new id xdg_surface@42, wl_surface@32)",
             "[  11.000] xdg_toplevel@43.configure(1024, 600, array[8])",
             "[  12.000]  -> wl_shm_pool@49.create_buffer(new id wl_buffer@50, 0, 1024, 600, 4096, 1)",
             "[  12.100]  -> wl_surface@32.attach(wl_buffer@50, 0, 0)",
             "[  12.102]  -> wl_surface@32.commit()"),
    "1.23": ("[2231356.419] {Default Queue}  -> wl_compositor#5.create_surface(new id wl_surface#32)",
             "[2231364.282] {Default Queue}  -> xdg_wm_base#30.get_xdg_surface(new id xdg_surface#42, wl_surface#32)",
             "[2231364.603] {Default Queue} xdg_toplevel#43.configure(1024, 600, array[8])",
             "[2231365.198] {Default Queue}  -> wl_shm_pool#49.create_buffer(new id wl_buffer#50, 0, 1024, 600, 4096, 1)",
             "[2231366.604] {Default Queue}  -> wl_surface#32.attach(wl_buffer#50, 0, 0)",
             "[2231366.700] {Default Queue}  -> wl_surface#32.commit()"),
    "1.26": ("[17:23:48.960209] {Default Queue}  -> wl_compositor#5.create_surface(new id wl_surface#32)",
             "[17:23:48.967375] {Default Queue}  -> xdg_wm_base#30.get_xdg_surface(new id xdg_surface#42, wl_surface#32)",
             "[17:23:48.967797] {Default Queue} xdg_toplevel#43.configure(1024, 600, array[8])",
             "[17:23:48.969275]  -> wl_shm_pool#49.create_buffer(new id wl_buffer#50, 0, 1024, 600, 4096, 1)",
             "[17:23:48.969287] {Default Queue}  -> wl_surface#32.attach(wl_buffer#50, 0, 0)",
             "[17:23:48.969300] {Display Queue}  -> wl_surface#32.commit()"),
}


class TraceForms(unittest.TestCase):
    def test_each_form_gives_the_same_buffers(self):
        for form, lines in FORMS.items():
            with self.subTest(form):
                log = BufferLog("\n".join(lines) + "\n")
                self.assertEqual(log.events, [("configure", 1024, 600), ("attach", 1024, 600)])
                self.assertEqual(log.formats, {"XRGB8888"})
                self.assertEqual(log.shown_after_configure(1024, 600), [(1024, 600)])

    def test_each_line_is_read_in_one_form(self):
        cases = [
            ("[  12.100]  -> wl_surface@32.attach(wl_buffer@50, 0, 0)", 12.1,
             "  -> wl_surface@32.attach(wl_buffer@50, 0, 0)"),
            ("[2231366.604] {Default Queue}  -> wl_surface#32.attach(wl_buffer#50, 0, 0)", 2231366.604,
             "  -> wl_surface@32.attach(wl_buffer@50, 0, 0)"),
            ("[17:23:48.969287] {Default Queue}  -> wl_surface#32.attach(wl_buffer#50, 0, 0)",
             ((17 * 60 + 23) * 60 + 48.969287) * 1000, "  -> wl_surface@32.attach(wl_buffer@50, 0, 0)"),
            ("[17:23:48.969275]  -> wl_shm_pool#49.destroy()", ((17 * 60 + 23) * 60 + 48.969275) * 1000,
             "  -> wl_shm_pool@49.destroy()"),
            ("[2231453.981] {Display Queue} wl_display#1.error(wp_viewporter#34, 0, \"a viewport already exists\")",
             2231453.981, " wl_display@1.error(wp_viewporter@34, 0, \"a viewport already exists\")"),
        ]
        for line, milliseconds, rest in cases:
            with self.subTest(line):
                (read,) = wayland_debug_lines(line)
                time, _, after = read.partition("]")
                self.assertAlmostEqual(float(time.lstrip("[")), milliseconds, places=3)
                self.assertEqual(after, rest)

    def test_the_program_s_own_lines_are_kept_apart(self):
        own = ["sparkvale: fatal error: display failure in the message pump", "Fontconfig error: No writable cache",
               "wp_viewporter#34: error 0: a viewport for that surface already exists", "[not a time] text"]
        for form, lines in FORMS.items():
            with self.subTest(form):
                text = "\n".join([own[0], *lines[:3], own[1], own[2], *lines[3:], own[3]])
                self.assertEqual(without_wayland_debug(text).splitlines(), own)
                self.assertEqual(len(list(wayland_debug_lines(text))), len(lines))


if __name__ == "__main__":
    unittest.main()
