#!/usr/bin/env python3
"""What the desktop matrix's reference mode reads off a screenshot (the
rectangle that holds every lit pixel), and the display numbers its X
servers may take (SPARKVALE_X_DISPLAYS)."""

import os
import pathlib
import sys
import unittest
from unittest import mock

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "desktops"))
from processes import Failure  # noqa: E402
from screenshots import Image, lit_extent  # noqa: E402
import x_servers  # noqa: E402
from x_servers import display_numbers  # noqa: E402


def image_with(width, height, lit):
    """A black image with the pixels in lit (x, y) each one dim channel lit."""
    rgb = bytearray(width * height * 3)
    for number, (x, y) in enumerate(lit):
        rgb[(y * width + x) * 3 + number % 3] = 1
    return Image(width, height, bytes(rgb))


class LitExtentTest(unittest.TestCase):
    def test_nothing_lit(self):
        self.assertIsNone(lit_extent(image_with(8, 5, [])))

    def test_one_pixel(self):
        self.assertEqual(lit_extent(image_with(8, 5, [(3, 2)])), (1, 1, 3, 2))

    def test_the_rectangle_of_scattered_pixels(self):
        # The leftmost pixel is on a lower row than the topmost, the
        # rightmost on a middle one: each side from a different row.
        self.assertEqual(lit_extent(image_with(10, 6, [(4, 1), (1, 3), (8, 2), (5, 4)])), (8, 4, 1, 1))

    def test_the_whole_screen(self):
        self.assertEqual(lit_extent(image_with(7, 4, [(0, 0), (6, 3)])), (7, 4, 0, 0))


class DisplayNumbersTest(unittest.TestCase):
    def test_unset_lets_the_server_pick(self):
        with mock.patch.dict(os.environ, {}, clear=True):
            self.assertEqual(display_numbers(), [None])

    def test_a_range(self):
        with mock.patch.dict(os.environ, {"SPARKVALE_X_DISPLAYS": "60-63"}):
            self.assertEqual(display_numbers(), [60, 61, 62, 63])

    def test_not_a_range(self):
        with mock.patch.dict(os.environ, {"SPARKVALE_X_DISPLAYS": "60"}):
            self.assertRaises(Failure, display_numbers)


class StartXServerTest(unittest.TestCase):
    """Which numbers start_x_server tries, with the servers' own start
    (_start_x_server: a DISPLAY, or None where the number was taken) and the
    clock simulated."""

    def start(self, variable, answers, seconds_per_pass=1):
        tried = []
        clock = [0.0]

        def fake_start(session, argv, name, display_words):
            tried.append(display_words)
            return answers.pop(0) if answers else None

        def fake_sleep(seconds):
            clock[0] += seconds * seconds_per_pass

        environment = {"SPARKVALE_X_DISPLAYS": variable} if variable else {}
        with mock.patch.dict(os.environ, environment, clear=True), \
                mock.patch.object(x_servers, "_start_x_server", fake_start), \
                mock.patch.object(x_servers.time, "monotonic", lambda: clock[0]), \
                mock.patch.object(x_servers.time, "sleep", fake_sleep), \
                mock.patch.object(x_servers.pathlib.Path, "exists", lambda path: False):
            try:
                return x_servers.start_x_server(None, ["Xvfb"], "xvfb"), tried
            except Failure as failure:
                return failure, tried

    def test_the_first_free_number(self):
        self.assertEqual(self.start("60-62", [None, ":61"]), (":61", [[":60"], [":61"]]))

    def test_a_range_all_taken_is_tried_again_until_one_comes_free(self):
        display, tried = self.start("60-61", [None, None, None, None, None, ":61"])
        self.assertEqual(display, ":61")
        self.assertEqual(tried, [[":60"], [":61"]] * 3)

    def test_a_range_taken_for_the_whole_wait_fails_naming_it(self):
        failure, tried = self.start("60-61", [], seconds_per_pass=10)
        self.assertIsInstance(failure, Failure)
        self.assertIn("60-61", str(failure))
        self.assertEqual(len(tried), 2 * (x_servers.RANGE_WAIT // 10 + 1))

    def test_unset_fails_at_once_where_the_server_picks_none(self):
        failure, tried = self.start(None, [])
        self.assertIsInstance(failure, Failure)
        self.assertEqual(tried, [[]])


if __name__ == "__main__":
    unittest.main()
