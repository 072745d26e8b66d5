#!/usr/bin/env python3
"""The desktop matrix's reading of a WAYLAND_DEBUG trace (BufferLog): the
size each committed buffer shows on the toplevel's surface, the buffer's or
its viewport's destination, taking effect at the commit as the compositor
applies it; and that the buffers check's question (every buffer after the
full-screen configure at the output's size) still tells the fault it was
written for, a first buffer at the window's size from before the full
screen, from a tiny buffer stretched over the output."""

import pathlib
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "desktops"))
from machinery import BufferLog  # noqa: E402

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


if __name__ == "__main__":
    unittest.main()
