"""Private X servers and session buses, and what the X server says of a
window."""

import os
import pathlib
import re
import time

from processes import Failure, run, wait_until


def start_xvfb(session, width, height, depth=24, name="xvfb", extra=()):
    """A private Xvfb on a display number it picks itself (tests running
    side by side never share one); returns its DISPLAY."""
    return start_x_server(session, ["Xvfb", "-screen", "0", f"{width}x{height}x{depth}", *extra], name)


def display_numbers():
    """The display numbers the X servers may take, from
    SPARKVALE_X_DISPLAYS ("60-69": on a machine shared with others, a range
    of one's own); [None] where unset: the server picks the first free one."""
    words = os.environ.get("SPARKVALE_X_DISPLAYS", "")
    match = re.fullmatch(r"(\d+)-(\d+)", words.strip())
    if words and not match:
        raise Failure(f"SPARKVALE_X_DISPLAYS is '{words}', not FIRST-LAST")
    return list(range(int(match.group(1)), int(match.group(2)) + 1)) if match else [None]


# How long an X server waits for a number of SPARKVALE_X_DISPLAYS to come
# free when every one is taken: ctest runs more rows side by side than a
# range of ten has numbers, and each row gives its number back as it ends.
RANGE_WAIT = 60


def start_x_server(session, argv, name):
    """An X server that writes its display number to a descriptor once it
    accepts connections (-displayfd), on the first free number of
    display_numbers(); where a range is set and every number of it is taken,
    tried again each second for up to RANGE_WAIT seconds."""
    numbers = display_numbers()
    deadline = time.monotonic() + (0 if numbers == [None] else RANGE_WAIT)
    while True:
        for number in numbers:
            if number is not None and pathlib.Path(f"/tmp/.X{number}-lock").exists():
                continue
            display = _start_x_server(session, argv, name, [] if number is None else [f":{number}"])
            if display is not None:
                return display
        if numbers == [None]:
            raise Failure(f"{argv[0]} did not start")
        if time.monotonic() >= deadline:
            raise Failure(f"{argv[0]} did not start: every display number of SPARKVALE_X_DISPLAYS "
                          f"({numbers[0]}-{numbers[-1]}) was taken for {RANGE_WAIT} s")
        time.sleep(1)


def _start_x_server(session, argv, name, display_words):
    """The DISPLAY of an X server started on display_words (none: one it
    picks), or None where it ended without one (the number was taken)."""
    read_end, write_end = os.pipe()
    process = session.start([argv[0], *display_words, "-displayfd", str(write_end), *argv[1:], "-nolisten", "tcp",
                             "-noreset"], name, pass_fds=(write_end,))
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    os.set_blocking(read_end, False)
    while b"\n" not in number and time.monotonic() < deadline and process.poll() is None:
        try:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            number += chunk
        except BlockingIOError:
            time.sleep(0.05)
    os.close(read_end)
    if not number.strip():
        if display_words and process.poll() is not None:
            return None
        raise Failure(f"{argv[0]} did not start")
    display = f":{number.decode().strip()}"
    if run(["xdpyinfo", "-display", display]).returncode != 0:
        raise Failure(f"{argv[0]} on {display} does not answer")
    return display


def start_session_bus(session, name="bus"):
    """A session bus, as every desktop session has one; returns its address."""
    read_end, write_end = os.pipe()
    session.start(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_end}"], name,
                  pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as stream:
        address = stream.readline().strip()
    if not address:
        raise Failure("the session bus did not start")
    return address


def find_x_window(pattern, seconds, env=None):
    """The id of a shown window whose title matches pattern. A search ends
    with an X error when a window goes while it looks at it, as one does at
    every start of the program (SDL makes and drops a window of the same name
    first), so each try is a new search rather than one that waits."""

    def search():
        found = run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=env).stdout.split()
        return found[0] if found else None

    return wait_until(seconds, search)


def x_window_geometry(window, env=None):
    """(width, height, x, y) of an X window, from the server, or None."""
    text = run(["xwininfo", "-id", window], env=env).stdout
    numbers = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"),
                       ("h", "Height")):
        match = re.search(rf"^\s*{label}:\s*(-?\d+)", text, re.M)
        if match is None:
            return None
        numbers[key] = int(match.group(1))
    return numbers["w"], numbers["h"], numbers["x"], numbers["y"]


def x_environment(display, **more):
    environment = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    environment["DISPLAY"] = display
    environment.update(more)
    return environment
