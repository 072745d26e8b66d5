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


if __name__ == "__main__":
    unittest.main()
