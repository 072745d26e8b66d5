#!/usr/bin/env python3
"""What the desktop matrix's reference mode reads off a screenshot (the
rectangle that holds every lit pixel), and the display numbers its X
servers may take (SPARKVALE_X_DISPLAYS), the wait for one of them to
come free and how a server that found its number taken is told; the X
keycodes the Mir row types for miral-shell's keys."""

import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "desktops"))
from processes import Failure  # noqa: E402
from screenshots import Image, lit_extent  # noqa: E402
import x_servers  # noqa: E402
import mir  # noqa: E402
from x_servers import display_numbers, start_x_server  # noqa: E402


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


INPUT_CODES = pathlib.Path("/usr/include/linux/input-event-codes.h")
INPUT_NAMES = {"alt": "KEY_LEFTALT", "super": "KEY_LEFTMETA", "F4": "KEY_F4", "F11": "KEY_F11"}


class MirKeysTest(unittest.TestCase):
    @unittest.skipUnless(INPUT_CODES.exists(), "no linux/input-event-codes.h here")
    def test_the_codes_are_the_kernels(self):
        text = INPUT_CODES.read_text()
        for name, macro in INPUT_NAMES.items():
            with self.subTest(name=name):
                match = re.search(rf"^#define\s+{macro}\s+(\d+)", text, re.MULTILINE)
                self.assertIsNotNone(match)
                self.assertEqual(mir.KEY_CODES[name], int(match.group(1)))

    def test_combinations_as_x_keycodes(self):
        # Mir's X11 platform reads X keycode - 8 as the kernel's code.
        for combination, words in (("super+F11", "133+95"), ("alt+F4", "64+70"), ("F11", "95")):
            with self.subTest(combination=combination):
                self.assertEqual(mir.x_keycodes(combination), words)

    def test_a_key_it_does_not_know(self):
        self.assertRaises(KeyError, mir.x_keycodes, "super+F12")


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
    """start_x_server over a range whose numbers other rows hold: a server
    started on a taken number ends without one (None), a lock file marks a
    number taken before any server is tried."""

    def start(self, free_from_pass, locked=(), clock_step=0.25):
        """The display start_x_server returns (or the Failure it raises)
        for SPARKVALE_X_DISPLAYS=60-62 where number 61 comes free at the
        pass free_from_pass (counting from 0; None: never), and the numbers
        tried, each as [pass, number]."""
        tried = []
        clock = [1000.0]
        passes = [0]

        def fake_start(session, argv, name, display_words):
            number = int(display_words[0][1:])
            tried.append([passes[0], number])
            if free_from_pass is not None and number == 61 and passes[0] >= free_from_pass:
                return ":61"
            return None

        def fake_exists(path):
            return any(str(path) == f"/tmp/.X{number}-lock" for number in locked)

        def fake_sleep(seconds):
            # Each pass over the range ends in one sleep.
            passes[0] += 1
            clock[0] += seconds + clock_step

        with mock.patch.dict(os.environ, {"SPARKVALE_X_DISPLAYS": "60-62"}), \
                mock.patch.object(x_servers, "_start_x_server", fake_start), \
                mock.patch.object(pathlib.Path, "exists", autospec=True, side_effect=fake_exists), \
                mock.patch.object(x_servers.time, "monotonic", lambda: clock[0]), \
                mock.patch.object(x_servers.time, "sleep", fake_sleep):
            try:
                return start_x_server(None, ["Xvfb"], "xvfb"), tried
            except Failure as failure:
                return failure, tried

    def test_a_free_number_at_once(self):
        display, tried = self.start(0)
        self.assertEqual(display, ":61")
        self.assertEqual(tried, [[0, 60], [0, 61]])

    def test_waits_for_a_number_to_come_free(self):
        display, tried = self.start(2)
        self.assertEqual(display, ":61")
        self.assertEqual(tried, [[0, 60], [0, 61], [0, 62], [1, 60], [1, 61], [1, 62], [2, 60], [2, 61]])

    def test_a_locked_number_is_not_tried(self):
        display, tried = self.start(0, locked=(60,))
        self.assertEqual(display, ":61")
        self.assertEqual(tried, [[0, 61]])

    def test_gives_up_when_none_comes_free(self):
        failure, tried = self.start(None)
        self.assertIsInstance(failure, Failure)
        self.assertIn("60 to 62", str(failure))
        self.assertIn(f"after {x_servers.FREE_NUMBER_WAIT} s", str(failure))
        # Each pass tries all three; the clock moves half a second a pass,
        # so the passes stop once FREE_NUMBER_WAIT has gone by.
        passes = len(tried) // 3
        self.assertEqual(len(tried) % 3, 0)
        self.assertEqual(passes, x_servers.FREE_NUMBER_WAIT * 2 + 1)


# A stand-in for an X server, started as start_x_server starts one
# (SERVER :N -displayfd FD ...): "taken" closes the descriptor and exits half
# a second later, as a server does whose number is in use; "up" writes its
# number and runs on.
FAKE_SERVER = """#!/bin/sh
fd=$3
case $FAKE_SERVER_MODE in
  taken) eval "exec $fd>&-"; sleep 0.5; exit 1 ;;
  up) echo "${1#:}" >&"$fd"; exec sleep 30 ;;
esac
"""


class OneServerStartTest(unittest.TestCase):
    class Session:
        def __init__(self):
            self.processes = []

        def start(self, argv, name, pass_fds=()):
            process = subprocess.Popen(argv, pass_fds=pass_fds)
            self.processes.append(process)
            return process

    def test_cases(self):
        # (mode, what _start_x_server gives)
        cases = [("taken", None), ("up", ":57")]
        with tempfile.TemporaryDirectory() as folder:
            server = pathlib.Path(folder) / "server"
            server.write_text(FAKE_SERVER)
            server.chmod(0o755)
            for mode, expected in cases:
                with self.subTest(mode=mode):
                    session = self.Session()
                    answer = mock.Mock(returncode=0)
                    try:
                        with mock.patch.dict(os.environ, {"FAKE_SERVER_MODE": mode}), \
                                mock.patch.object(x_servers, "run", return_value=answer):
                            self.assertEqual(x_servers._start_x_server(session, [str(server)], "xvfb", [":57"]),
                                             expected)
                    finally:
                        for process in session.processes:
                            process.kill()
                            process.wait()


if __name__ == "__main__":
    unittest.main()
