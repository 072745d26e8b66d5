#!/usr/bin/env python3
"""The Wayland part's damage count (bench/damage_share.py): the share of
the window's commits after the first second that damage half the buffer or
more, the program's subsurface and the window's own surface both counted,
from traces in the forms libwayland 1.21 and 1.26 write."""

import pathlib
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "bench"))
import damage_share  # noqa: E402

# The window (surface 32), a subsurface of it (47) and a cursor's surface
# (60) that is neither; each has a 100 x 100 buffer.
START = """\
[  10.000]  -> wl_compositor@5.create_surface(new id wl_surface@32)
[  10.001]  -> xdg_wm_base@30.get_xdg_surface(new id xdg_surface@42, wl_surface@32)
[  10.002]  -> wl_compositor@5.create_surface(new id wl_surface@47)
[  10.003]  -> wl_subcompositor@6.get_subsurface(new id wl_subsurface@48, wl_surface@47, wl_surface@32)
[  10.004]  -> wl_compositor@5.create_surface(new id wl_surface@60)
[  10.005]  -> wl_shm_pool@49.create_buffer(new id wl_buffer@50, 0, 100, 100, 400, 1)
[  10.006]  -> wl_shm_pool@49.create_buffer(new id wl_buffer@51, 0, 100, 100, 400, 1)
[  10.007]  -> wl_shm_pool@49.create_buffer(new id wl_buffer@52, 0, 100, 100, 400, 1)
[  20.000]  -> wl_surface@32.attach(wl_buffer@50, 0, 0)
[  20.001]  -> wl_surface@32.damage_buffer(0, 0, 100, 100)
[  20.002]  -> wl_surface@32.commit()
[  20.003]  -> wl_surface@47.attach(wl_buffer@51, 0, 0)
[  20.004]  -> wl_surface@47.damage_buffer(0, 0, 100, 100)
[  20.005]  -> wl_surface@47.commit()
"""


def at(ms, request):
    return "[%9.3f]  -> %s\n" % (ms, request)


def keys(text):
    return dict(line.split("=", 1) for line in damage_share.summary(text))


class DamageShare(unittest.TestCase):
    def test_first_second_is_left_out(self):
        # Whole-surface damage only in the first second: nothing counted is large.
        text = START + at(500, "wl_surface@47.damage_buffer(0, 0, 100, 100)") + at(501, "wl_surface@47.commit()")
        text += "".join(at(1100 + i, "wl_surface@47.damage_buffer(0, 0, 10, 10)") + at(1100.5 + i,
                        "wl_surface@47.commit()") for i in range(4))
        found = keys(text)
        self.assertEqual((found["commits"], found["half_or_more"], found["share"]), ("4", "0", "0.000"))

    def test_large_damage_on_either_surface_counts(self):
        text = START
        text += at(1100, "wl_surface@47.damage_buffer(0, 0, 100, 50)") + at(1101, "wl_surface@47.commit()")
        text += at(1102, "wl_surface@47.damage_buffer(0, 0, 100, 49)") + at(1103, "wl_surface@47.commit()")
        # Surface coordinates, as SDL sends them, clipped to the buffer.
        text += at(1104, "wl_surface@32.damage(0, 0, 2147483647, 2147483647)") + at(1105, "wl_surface@32.commit()")
        text += at(1106, "wl_surface@32.commit()")  # no damage at all
        found = keys(text)
        self.assertEqual((found["commits"], found["half_or_more"], found["share"]), ("4", "2", "0.500"))
        self.assertEqual((found["sub_commits"], found["sub_half_or_more"]), ("2", "1"))
        self.assertEqual((found["window_commits"], found["window_half_or_more"]), ("2", "1"))

    def test_damage_gathers_until_the_commit(self):
        # Two quarter rectangles, then a commit: half the buffer at that commit.
        text = START + at(1100, "wl_surface@47.damage_buffer(0, 0, 50, 50)")
        text += at(1101, "wl_surface@47.damage_buffer(50, 50, 50, 50)") + at(1102, "wl_surface@47.commit()")
        text += at(1103, "wl_surface@47.commit()")  # the damage went with the commit before
        self.assertEqual(keys(text)["sub_half_or_more"], "1")
        self.assertEqual(keys(text)["sub_commits"], "2")

    def test_overlapping_damage_counts_once(self):
        # Two rectangles of 40 % each over the same pixels but one row: 41 %.
        text = START + at(1100, "wl_surface@47.damage_buffer(0, 0, 100, 40)")
        text += at(1101, "wl_surface@47.damage_buffer(0, 1, 100, 40)") + at(1102, "wl_surface@47.commit()")
        self.assertEqual(keys(text)["half_or_more"], "0")
        self.assertAlmostEqual(damage_share.union_area([(0, 0, 100, 40), (0, 1, 100, 41)]), 4100)

    def test_surface_damage_is_scaled_to_the_buffer(self):
        # A viewport shows the 100 x 100 buffer at 50 x 50: damage of 50 x 30
        # surface units is 100 x 60 pixels, more than half.
        text = START + at(1000, "wp_viewporter@8.get_viewport(new id wp_viewport@70, wl_surface@47)")
        text += at(1001, "wp_viewport@70.set_destination(50, 50)") + at(1002, "wl_surface@47.commit()")
        text += at(1100, "wl_surface@47.damage(0, 0, 50, 30)") + at(1101, "wl_surface@47.commit()")
        self.assertEqual(keys(text)["half_or_more"], "1")

    def test_other_surfaces_are_not_the_window(self):
        text = START + at(20.5, "wl_surface@60.attach(wl_buffer@52, 0, 0)")
        text += "".join(at(1100 + i, "wl_surface@60.damage_buffer(0, 0, 100, 100)") + at(1100.5 + i,
                        "wl_surface@60.commit()") for i in range(3))
        self.assertEqual(keys(text)["commits"], "0")
        self.assertEqual(keys(text)["share"], "n/a")

    def test_later_trace_form(self):
        # libwayland 1.26: the time of day, queue names, interface#id.
        text = ("[17:23:48.000000] {Default Queue}  -> xdg_wm_base#30.get_xdg_surface(new id xdg_surface#42, "
                "wl_surface#32)\n"
                "[17:23:48.001000]  -> wl_shm_pool#49.create_buffer(new id wl_buffer#50, 0, 100, 100, 400, 1)\n"
                "[17:23:48.002000] {Default Queue}  -> wl_surface#32.attach(wl_buffer#50, 0, 0)\n"
                "[17:23:48.003000] {Default Queue}  -> wl_surface#32.commit()\n"
                "[17:23:49.100000] {Default Queue}  -> wl_surface#32.damage_buffer(0, 0, 100, 60)\n"
                "[17:23:49.101000] {Default Queue}  -> wl_surface#32.commit()\n"
                "[17:23:49.200000] {Default Queue}  -> wl_surface#32.commit()\n")
        found = keys(text)
        self.assertEqual((found["commits"], found["half_or_more"], found["share"]), ("2", "1", "0.500"))


if __name__ == "__main__":
    unittest.main()
