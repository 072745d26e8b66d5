#!/usr/bin/env python3
"""Sparkvale on one desktop of the matrix: a private display server (and
window manager or compositor) that the test starts and stops itself, and
the outcomes every desktop must show.

Usage: desktop_matrix.py ROW CHECK PROGRAM [TOOLS]
  ROW: a row of one of the files in desktops/ (its ROWS)
  CHECK: one of the checks below, or all (picture, loss and ways_out in
         turn, and buffers on native Wayland)
  PROGRAM: the built sparkvale (for reference, the other program, such as
  /usr/libexec/installed-tests/SDL2/testdraw2); TOOLS: the folder of the
  small helpers (x_close_request, wl_virtual_click, wl_fake_input_click).
SPARKVALE_X_DISPLAYS=60-69 keeps the X servers to those display numbers.
A desktop that cannot do one of the actions (no window manager cannot
minimise) says so in a "note:" line; everything it can do is checked. A
desktop where the program cannot run at all sets `refuses` to what the
program's one line must say: there every check is that the program ends at
once, by itself, with a non-zero status and that line."""

import os
import pathlib
import re
import shlex
import shutil
import signal
import sys
import time

# The tests write nothing into the source tree (no __pycache__ beside the files).
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "desktops"))

from processes import Cannot, Failure, Skip, TICKS_PER_SECOND, end_limit_ms, now_ms, wait_until  # noqa: E402
from screenshots import kept, lit_extent  # noqa: E402
from wayland_trace import BufferLog, wayland_debug_text  # noqa: E402
from processes import Session  # noqa: E402

def row_files():
    """The files of desktops/ that hold rows: each has ROWS, every row it
    holds with the class of its desktop. A new desktop is a new file."""
    folder = pathlib.Path(__file__).resolve().parent / "desktops"
    modules = (__import__(path.stem) for path in sorted(folder.glob("*.py")))
    return [module for module in modules if hasattr(module, "ROWS")]


def make_desktop(row, session, tools):
    for module in row_files():
        if row in module.ROWS:
            return module.ROWS[row](row, session, tools)
    return None


# Every check of the matrix, by its name: a method of Matrix, with the line
# that the usage shows. A new check is a new method.
CHECKS = {}


def check(name, summary):
    def register(method):
        CHECKS[name] = (method, summary)
        return method

    return register


def usage():
    rows = "\n".join(f"  {module.__name__}.py: {', '.join(module.ROWS)}" for module in row_files())
    checks = "\n".join(f"  {name}: {summary}" for name, (_, summary) in CHECKS.items())
    return f"{__doc__.split(chr(10) + chr(10))[1]}\nRows:\n{rows}\nChecks:\n{checks}"


class Picture:
    """Where the 640 x 480 picture lies on the screen: scaled to fill it
    with its aspect kept, centred, black bars on the two other sides."""

    def __init__(self, width, height, left=0, top=0):
        self.screen = (width, height, left, top)  # the screen, or the monitor it covers
        if width * 480 >= height * 640:
            self.height, self.width = height, height * 640 // 480
        else:
            self.width, self.height = width, width * 480 // 640
        self.x = left + (width - self.width) // 2
        self.y = top + (height - self.height) // 2
        # The figures are drawn at (10, 10) and (10, 30), 16 pixels high.
        self.first_line = self.area(8, 8, 420, 20)
        self.second_line = self.area(8, 28, 420, 20)
        self.figures = self.area(0, 0, 430, 50)
        self.stars = self.area(0, 60, 640, 420)
        # While the full screen is lost, the desktop may show its own moving
        # parts (a task bar's clock) at the bottom; the picture's top half
        # shows whether the program drew.
        self.upper = self.area(0, 0, 640, 240)
        self.stars_pixels = self.width * 420 // 640 * (self.height * 420 // 480)

    def area(self, x, y, width, height):
        """An area in picture pixels, as (x, y, width, height) on the screen."""
        return (self.x + x * self.width // 640, self.y + y * self.height // 480, width * self.width // 640,
                height * self.height // 480)

    def figures_shown(self, image):
        """Both lines of figures, white on black (nearly white where the
        picture is filtered down to a screen narrower than 640 pixels)."""
        least = 255 if self.width >= 640 else 192
        return (image.white(self.first_line, least) > 50 and image.white(self.second_line, least) > 50
                and image.black(self.figures) > 1000)


TOGGLE_LOSS = "full screen taken away by the desktop"
# The most pixels of the picture's top half that may change while the full
# screen is lost.
PAUSED_CHANGES = 300

# In a WAYLAND_DEBUG trace (as wayland_debug_text writes it, whatever the
# libwayland): the window given the keyboard's focus, the focus taken away,
# and the seat left with no input device.
KEYBOARD_ENTER = re.compile(r"^\[\s*\d+\.\d+\]\s+wl_keyboard@\d+\.enter\(", re.M)
KEYBOARD_LEAVE = re.compile(r"^\[\s*\d+\.\d+\]\s+wl_keyboard@\d+\.leave\(", re.M)
# The compositor's word that it closes the connection for a protocol error.
PROTOCOL_ERROR = re.compile(r"^\[\s*\d+\.\d+\]\s+(wl_display@1\.error\(.*)$", re.M)
SEAT_WITHOUT_INPUT = re.compile(r"^\[\s*\d+\.\d+\]\s+wl_seat@\d+\.capabilities\(0\)", re.M)


class Matrix:
    def __init__(self, desktop, program):
        self.desktop = desktop
        self.row = desktop.row
        self.program = program
        self.app = None
        self.shots = 0

    def fail(self, text, *keep):
        """Fails, keeping the scratch folder where screenshots show why."""
        if keep:
            self.desktop.session.keep_work = True
        raise Failure(f"{self.row}: {text}{self.desktop.failure_note()}")

    def shot(self):
        image = self.desktop.screenshot()
        if image is None:
            self.fail("no screenshot")
        return image

    def saved(self, image):
        """Writes a screenshot to the scratch folder; its path."""
        self.shots += 1
        return image.save(self.desktop.session.work / f"shot{self.shots}.ppm")

    def launch(self):
        """Starts the program and waits until it has drawn a frame: one with
        its figures on the screenshot (that screenshot), or where the
        desktop has no screenshot, a buffer attached (None)."""
        stale = False
        if self.screenshots and self.app is not None:
            # A compositor can go on showing the last run's frame for a
            # moment after it ended; taken for the new run's, it would send
            # the next action before the new run has a window at all.
            stale = not wait_until(3, self.last_frame_gone, 0.1)
        self.app = self.desktop.launch(self.program)
        deadline = now_ms() + 20000
        image = None
        while now_ms() < deadline:
            if not self.app.running():
                status = self.app.wait_exit(1)
                self.fail(f"sparkvale ended by itself, status {status}: {self.app.errors()}")
            if not self.screenshots:
                if self.frames() > 0:
                    return None
            else:
                self.place_picture()
                image = self.shot()
                # Where the last run's frame stayed (Mir nested on an X
                # server keeps it until another client draws), figures count
                # only once the new run has measured: its fill-rate benchmark
                # runs after its window exists, for about 0.3 s of CPU.
                if self.picture.figures_shown(image) and (not stale or (self.app.cpu_ticks() or 0) >= 20):
                    return image
            time.sleep(0.2)
        if not self.screenshots:
            self.fail(f"no buffer attached to the window within 20 s (window "
                      f"{self.geometry_text()})")
        self.fail(f"no frame with both lines of figures within 20 s (see {self.saved(image)}; "
                  f"window {self.geometry_text()})", True)

    def last_frame_gone(self):
        """Whether the screen has stopped showing the last run's figures (a
        desktop whose screenshot is the window's has none to show)."""
        try:
            image = self.desktop.screenshot()
        except (Cannot, Failure):
            return True
        return image is None or not self.picture.figures_shown(image)

    def frames(self):
        """How many buffers the program has attached to its window (from its
        WAYLAND_DEBUG trace), or where it runs on X11 without one, its CPU
        ticks: drawing takes far more than waiting."""
        if self.desktop.trace:
            return BufferLog(self.app.stderr()).frames()
        return self.app.cpu_ticks() or 0

    def no_new_frame(self):
        """Whether the program attached no buffer in 0.1 s."""
        before = self.frames()
        time.sleep(0.1)
        return self.frames() == before

    def picture_stands_still(self):
        """Whether the screen's top half, where the picture was, is alike in
        two screenshots 0.2 s apart."""
        first = self.shot()
        time.sleep(0.2)
        return first.differing(self.shot(), self.picture.upper) <= PAUSED_CHANGES

    def frames_and_configures(self):
        log = BufferLog(self.app.stderr())
        return log.frames(), log.configures()

    def expect_end(self, what, action, limit_ms=None):
        """Runs action and expects the program to end with status 0 within
        end_limit_ms of the action's return (finding the window and starting
        the tool are not the program's time), having written nothing on
        stderr. Where the desktop cannot make the action (cage has no pointer
        to click with and no close command), SIGTERM ends the program in its
        place, with the same checks."""
        try:
            action()
            start = now_ms()
        except Cannot as reason:
            start = now_ms()
            print(f"note: {self.row}: {what}: this desktop cannot do it ({reason}); SIGTERM ends the program instead")
            os.kill(self.app.pid, signal.SIGTERM)
        status = self.app.wait_exit(5)
        if status is None:
            self.fail(f"{what}: still running 5 s later")
        took = now_ms() - start
        if status != 0:
            self.fail(f"{what}: exit status {status}: {self.app.errors()}")
        if took > (limit_ms or end_limit_ms()):
            self.fail(f"{what}: ended only after {took} ms")
        if self.app.errors():
            self.fail(f"{what}: errors on stderr: {self.app.errors()}")
        print(f"ok: {self.row}: {what} ended it with status 0 after {took} ms")

    def done_or_ended(self, what, action, cannot="cannot do it"):
        """Runs action: True. Where the desktop cannot make it, notes so and
        ends the program with a click: False, and the check goes no further."""
        try:
            action()
        except Cannot as reason:
            print(f"note: {self.row}: {what}: this desktop {cannot} ({reason})")
            self.expect_end("a click", self.click_picture)
            return False
        return True

    def click_picture(self):
        """A click on the star field, away from the middle."""
        picture = self.picture
        self.desktop.click(picture.x + picture.width // 3, picture.y + picture.height * 2 // 3)

    def geometry_text(self):
        geometry = self.desktop.window_geometry()
        return "%dx%d+%d+%d" % geometry if geometry else "of untold geometry"

    def covers_screen(self):
        """The window covers the screen, or the monitor it is on."""
        return self.desktop.window_geometry() == self.picture.screen

    def place_picture(self):
        """On a screen of several monitors, the picture belongs on the one
        the window is on (the one holding its centre)."""
        monitors = self.desktop.monitors()
        geometry = self.desktop.window_geometry() if monitors else None
        if geometry is None:
            return
        width, height, x, y = geometry
        for monitor in monitors:
            mw, mh, mx, my = monitor
            if mx <= x + width // 2 < mx + mw and my <= y + height // 2 < my + mh:
                if monitor != self.picture.screen:
                    self.picture = Picture(*monitor)

    @check("picture",
           "the window takes the whole screen; stars on black after 2 s and more 1 to 5 s later; both "
           "lines of figures, white on a black box, at the top left; a click ends it, status 0, < 2 s")
    def check_picture(self):
        self.launch()
        geometry = self.desktop.window_geometry()
        if geometry is not None:
            geometry = "%dx%d+%d+%d" % geometry
            if not self.covers_screen():
                self.fail(f"the window is {geometry}, not the whole %dx%d+%d+%d screen" % self.picture.screen)
        if not self.screenshots:
            self.expect_drawing(geometry)
            self.expect_end("a click", self.click_picture)
            return
        time.sleep(2)
        if not self.app.running():
            self.fail("sparkvale ended by itself")
        first = self.shot()
        lit1 = first.lit(self.picture.stars)
        if lit1 == 0:
            self.fail(f"no stars after 2 s (see {self.saved(first)})", True)
        # More stars a second later, or within 5 s: under load a cage row
        # once showed the same frame for over a second.
        time.sleep(1)
        later = [self.shot()]

        def more_stars():
            later[0] = self.shot()
            return later[0].lit(self.picture.stars) > lit1

        wait_until(4, more_stars)
        second = later[0]
        lit2 = second.lit(self.picture.stars)
        if lit2 <= lit1:
            self.fail(f"stars do not accumulate: {lit1} lit pixels, then {lit2} 5 s later "
                      f"(see {self.saved(second)})", True)
        # Stars on black: most of the field is still black after three seconds.
        if lit2 >= self.picture.stars_pixels // 2:
            self.fail(f"the field is not black: {lit2} lit pixels (see {self.saved(second)})", True)
        if not self.picture.figures_shown(second):
            self.fail(f"the two lines of figures are not shown (see {self.saved(second)})", True)
        left, top = self.picture.screen[2:]
        if self.picture.x > left and second.pixel(left, top + self.desktop.height // 2) != "000000":
            self.fail("no black bar left of the picture")
        print(f"ok: {self.row}: window {geometry or 'of untold geometry'}; stars on black after 2 s "
              f"({lit1} lit pixels) and more later ({lit2}); both lines of figures, white on black")
        self.expect_end("a click", self.click_picture)

    def drawing(self, seconds):
        """How many frames the program drew in the next seconds (CPU ticks
        where it runs on X11 without a trace)."""
        before = self.frames()
        time.sleep(seconds)
        return self.frames() - before

    def expect_drawing(self, geometry):
        """The picture where the desktop offers no screenshot: the window is
        shown (as the desktop tells), and the program goes on drawing."""
        time.sleep(2)
        if not self.app.running():
            self.fail("sparkvale ended by itself")
        shown = self.desktop.check_shown()
        drawn = self.drawing(2)
        unit = "buffers attached" if self.desktop.trace else "CPU ticks"
        # At 60 frames a second, or drawing (a fifth of a CPU and more).
        least = 20 if self.desktop.trace else TICKS_PER_SECOND * 2 // 5
        if drawn < least:
            self.fail(f"the picture does not run: {drawn} {unit} in 2 s")
        print(f"note: {self.row}: no screenshot here: the stars and figures cannot be seen")
        print(f"ok: {self.row}: window {geometry or 'of untold geometry'}{'; ' + shown if shown else ''}; "
              f"{drawn} {unit} in 2 s")

    def expect_paused_unseen(self, what):
        """While lost, where no screenshot shows the picture: the program
        answers the compositor's configures but draws nothing else, and uses
        little CPU; CPU ticks in 2 s."""
        frames_before, configures_before = self.frames_and_configures() if self.desktop.trace else (0, 0)
        ticks = self.ticks_in(what, 2)
        if self.desktop.trace:
            frames_after, configures_after = self.frames_and_configures()
            drawn, asked = frames_after - frames_before, configures_after - configures_before
            # Each configure may be answered by one commit at the size asked.
            if drawn > asked:
                self.fail(f"{what}: {drawn} buffers attached in 2 s while the full screen was lost "
                          f"({asked} configures to answer)")
        return ticks

    def ticks_in(self, what, seconds):
        ticks_before = self.app.cpu_ticks()
        if ticks_before is None:
            self.fail(f"{what}: no CPU figures for the program")
        time.sleep(seconds)
        ticks_after = self.app.cpu_ticks()
        if ticks_after is None:
            self.fail(f"{what}: sparkvale ended while the full screen was lost")
        ticks = ticks_after - ticks_before
        # A tenth of one CPU at most: waiting must not spin.
        if ticks > TICKS_PER_SECOND * seconds // 10:
            self.fail(f"{what}: {ticks} CPU ticks in {seconds} s while the full screen was lost")
        return ticks

    def expect_back_unseen(self, what, ticks):
        """Back, where no screenshot shows the picture: it runs again."""
        least = 20 if self.desktop.trace else TICKS_PER_SECOND * 2 // 5
        if not wait_until(10, lambda: self.drawing(2) >= least, 0):
            self.fail(f"{what}: the picture did not run again after coming back")
        print(f"ok: {self.row}: {what}: paused, {ticks} CPU ticks in 2 s while lost; back, the picture runs "
              f"(no screenshot here shows whether it restarted from black)")
        return True

    def try_one_loss(self, what, lose, restore):
        """One way of losing the full screen. The picture must stand still
        while lost, the CPU use stay low, and the picture start again from
        black once it is back. False where the desktop cannot do it."""
        time.sleep(2)  # enough stars that a restart shows
        before = self.shot() if self.screenshots else None
        try:
            lose()
        except Cannot as reason:
            print(f"note: {self.row}: {what}: this desktop cannot do it ({reason})")
            return False
        # The loss takes a moment to reach the program and the screen.
        if self.screenshots:
            wait_until(3, self.picture_stands_still, 0)
        else:
            time.sleep(0.5)
        if not self.app.running():
            self.fail(f"{what}: sparkvale ended")
        # A window manager may take a moment to apply its toggle (KWin on X11
        # under load): only a window that still covers the screen 2 s later
        # lost nothing.
        if what.startswith(TOGGLE_LOSS) and not wait_until(2, lambda: not self.covers_screen(), 0.1):
            # The window manager dropped the full-screen state but left the
            # window over the whole screen: nothing of the picture was taken.
            restore()
            print(f"note: {self.row}: {what}: the window still covered the whole screen, so nothing was lost")
            return True
        if not self.screenshots:
            ticks = self.expect_paused_unseen(what)
            restore()
            return self.expect_back_unseen(what, ticks)
        paused1 = self.shot()
        ticks = self.ticks_in(what, 2)
        paused2 = self.shot()
        # The desktop's own moving parts may show there while the program's
        # window is away (the clock on GNOME's top bar turning a minute: 78
        # pixels); a picture that went on plots four stars a frame, 13 pixels
        # each, thousands of pixels in 2 s.
        changed = paused1.differing(paused2, self.picture.upper)
        if changed > PAUSED_CHANGES:
            # Where the desktop tells no window geometry, nothing here shows
            # that its toggle took anything away (a key it did not take).
            unseen = ("; this desktop tells no window geometry, so nothing showed that its toggle took the full "
                      "screen away" if what.startswith(TOGGLE_LOSS) and self.desktop.window_geometry() is None else "")
            self.fail(f"{what}: the screen kept changing while the full screen was lost ({changed} pixels; see "
                      f"{self.saved(paused1)}, {self.saved(paused2)}){unseen}", True)
        restore()
        # Stars only accumulate: a picture that went on keeps every star lit
        # that was lit before the loss, one that started again from black
        # keeps few.
        deadline = now_ms() + 10000
        image = None
        while now_ms() < deadline:
            if not self.app.running():
                self.fail(f"{what}: sparkvale ended after coming back")
            image = self.shot()
            if self.picture.figures_shown(image):
                lit, still = kept(self.picture.stars, before, image)
                if still * 2 < lit:
                    print(f"ok: {self.row}: {what}: paused, {ticks} CPU ticks in 2 s while lost; back, the picture "
                          f"restarted (of {lit} star pixels lit before the loss, {still} still lit)")
                    return True
            time.sleep(0.2)
        self.fail(f"{what}: coming back did not restart the picture from black (see {self.saved(before)}, then "
                  f"{self.saved(image)})", True)

    @check("loss",
           "each way the full screen is lost here (focus moved away, minimised, the full screen taken "
           "away by the desktop): the picture pauses, the CPU use stays low, and coming back restarts "
           "the picture from black; then a click ends it")
    def check_loss(self):
        self.launch()
        desktop = self.desktop
        self.try_one_loss("focus moved away", desktop.focus_away, desktop.focus_back)
        self.try_one_loss("minimised", desktop.minimise, desktop.restore)
        # The desktop's toggle twice in a row: the toggle back must leave the
        # program as able to lose the full screen again as at the start.
        for what in (TOGGLE_LOSS, TOGGLE_LOSS + ", again"):
            if not self.try_one_loss(what, desktop.toggle_fullscreen, desktop.toggle_fullscreen):
                break
        self.expect_end("a click after the losses", self.click_picture)

    @check("ways_out",
           "a close request, SIGINT and SIGTERM each end it, status 0, < 2 s")
    def check_ways_out(self):
        self.launch()
        self.expect_end("a close request", self.desktop.close_request)
        self.launch()
        self.expect_end("SIGINT", lambda: os.kill(self.app.pid, signal.SIGINT))
        self.launch()
        self.expect_end("SIGTERM", lambda: os.kill(self.app.pid, signal.SIGTERM))

    def expect_refused(self, refuses):
        app = self.desktop.launch(self.program)
        status = app.wait_exit(20)
        if status is None:
            self.fail("still running 20 s after the start, where it cannot run")
        if status == 0 or status >= 128:
            self.fail(f"exit status {status}, not a failure of its own: {app.errors()}")
        lines = app.err.read_text(errors="replace").splitlines()
        if len(lines) != 1 or not lines[0].startswith("sparkvale: fatal error: ") or refuses not in lines[0]:
            self.fail(f"expected one line saying '{refuses}', got: {app.errors()}")
        print(f"ok: {self.row}: refused with status {status}: {lines[0]}")

    @check("buffers",
           "(native Wayland) every buffer committed after the full-screen configure is shown at the "
           "output's size (the buffer's own, or its viewport's destination); a click ends it")
    def check_buffers(self):
        """Every buffer the program commits after the configure that makes
        it full screen is shown at the output's size, the buffer's own or its
        viewport's destination: the compositor places and sizes the window
        by the surface's size."""
        self.desktop.trace = True
        self.launch()
        time.sleep(2)
        if not self.app.running():
            self.fail("sparkvale ended by itself")
        self.expect_buffers_at_output_size()
        self.expect_end("a click", self.click_picture)

    def expect_buffers_at_output_size(self):
        size = self.desktop.logical or (self.desktop.width, self.desktop.height)
        log = BufferLog(self.app.stderr())
        shown = log.shown_after_configure(*size)
        if shown is None:
            configures = sorted({event[1:] for event in log.events if event[0] == "configure"})
            self.fail(f"no configure to the output's {size[0]}x{size[1]} came (configures: {configures})")
        if len(shown) < 20:
            self.fail(f"only {len(shown)} buffers attached in 2 s and more after the full-screen configure")
        wrong = sorted({other for other in shown if other != size})
        if wrong:
            self.fail(f"{sum(1 for other in shown if other != size)} of the {len(shown)} buffers attached after the "
                      f"full-screen configure are shown at {', '.join('%dx%d' % other for other in wrong)}, "
                      f"not {size[0]}x{size[1]}")
        device = self.desktop.buffer_size()
        pixels = ""
        if device is not None:
            # A scaled output: each buffer has the device's pixels, so that
            # the compositor shows them without enlarging them.
            own = log.buffers_after_configure(*size)
            wrong = sorted({other for other in own if other != device})
            if wrong:
                self.fail(f"{sum(1 for other in own if other != device)} of the {len(own)} buffers attached after "
                          f"the full-screen configure are {', '.join('%dx%d' % other for other in wrong)} buffers, "
                          f"not {device[0]}x{device[1]} (the device's pixels)")
            pixels = f", each a {device[0]}x{device[1]} buffer"
        formats = ", ".join(sorted(log.formats)) or "none of shared memory"
        print(f"ok: {self.row}: all {len(shown)} buffers attached after the full-screen configure are shown at "
              f"{size[0]}x{size[1]}{pixels} (buffer formats: {formats})")

    @check("release",
           "what a new release of the libraries must show (tests/releases/): on native Wayland every "
           "buffer after the full-screen configure at the output's size and no protocol error, on X11 "
           "the window over the whole screen with its figures; one SIGTERM then ends it, status 0, < 1 s")
    def check_release(self):
        """What every release of the libraries must show here: on native
        Wayland the buffers check's answer and no protocol error in the
        program's trace; on X11 its window over the whole screen, with its
        figures; then one SIGTERM ends it within a second, status 0."""
        if self.desktop.wayland:
            # The trace tells what was shown (KWin 6.7 without a GPU cancels
            # every screenshot).
            self.desktop.trace = True
            self.screenshots = False
        self.launch()
        time.sleep(2)
        errors = PROTOCOL_ERROR.findall(wayland_debug_text(self.app.stderr()))
        if errors:
            self.fail(f"the compositor reported a protocol error: {errors[0]}")
        if not self.app.running():
            status = self.app.wait_exit(1)
            self.fail(f"sparkvale ended by itself, status {status}: {self.app.errors()}")
        if self.desktop.wayland:
            print(f"ok: {self.row}: no protocol error")
            self.expect_buffers_at_output_size()
        else:
            if not self.covers_screen():
                self.fail(f"the window is {self.geometry_text()}, not the whole screen")
            if not self.picture.figures_shown(self.shot()):
                self.fail("no figures on the screen 2 s after the first frame")
            print(f"ok: {self.row}: the window covers the screen, {self.geometry_text()}, with its figures")
        self.expect_end("one SIGTERM", lambda: os.kill(self.app.pid, signal.SIGTERM),
                        1000 * int(os.environ.get("SPARKVALE_TEST_TIME_SCALE", "1")))

    @check("device_pixels",
           "(a scaled output) each pixel of the picture is one block of N x N device pixels on the "
           "screenshot, all one colour, where the picture is N x 640 x 480 device pixels; a click ends "
           "it")
    def check_device_pixels(self):
        """On a scaled output where the picture is a whole factor of 640 x
        480 device pixels (1280 x 960 on a 1280 x 1024 output at scale 2 or
        1.5): the screenshot, in the device's pixels, shows each pixel of the
        picture as one block of factor x factor device pixels, all one colour (a picture drawn at the
        logical size and enlarged by a filtering compositor blurs the edges
        of every star and letter); the screenshot is kept as a PNG where
        SPARKVALE_DESKTOP_SHOTS names a folder; a click ends it."""
        if not self.screenshots:
            # The buffers check still sees the device's pixels in each buffer.
            why = self.desktop.screenshot_absence or "it has no screenshot"
            raise Skip(f"the desktop offers no screenshot here ({why}): the device's pixels on the screen cannot be "
                       "seen")
        picture = self.picture
        scale = picture.width // 640
        if self.desktop.buffer_size() is None or scale < 2 or (picture.width, picture.height) != (640 * scale,
                                                                                                   480 * scale):
            print(f"note: {self.row}: device pixels: the output is not scaled, or the picture on it not by a whole "
                  f"factor ({picture.width}x{picture.height})")
            return
        self.launch()
        time.sleep(2)
        image = self.shot()
        area = (picture.x, picture.y, picture.width, picture.height)
        lit = image.lit(area)
        if lit == 0 or not picture.figures_shown(image):
            self.fail(f"no stars or no figures to judge (see {self.saved(image)})", True)
        uneven = image.uneven_blocks(area, scale)
        folder = os.environ.get("SPARKVALE_DESKTOP_SHOTS")
        kept_as = ""
        if folder:
            pathlib.Path(folder).mkdir(parents=True, exist_ok=True)
            kept_as = f" (screenshot {image.save_png(pathlib.Path(folder) / f'{self.row}.png')})"
        if uneven:
            self.fail(f"{uneven} of the 640 x 480 picture's pixels are not one {scale} x {scale} block of one colour "
                      f"on the screen (see {self.saved(image)}){kept_as}", True)
        print(f"ok: {self.row}: each of the picture's 640 x 480 pixels is one {scale} x {scale} block of device pixels "
              f"({lit} lit device pixels){kept_as}")
        self.expect_end("a click", self.click_picture)

    @check("keyboard_leaves",
           "(wayland-sway) the seat's only keyboard taken away while it runs: the picture goes on, more "
           "buffers and more stars, not restarted from black; a click ends it")
    def check_keyboard_leaves(self):
        """The seat's only keyboard leaves while the program is full screen
        (wl_keyboard.leave, the seat's capabilities 0). The compositor still
        shows the window active and full screen, so nothing is lost: the
        picture goes on (more buffers, more stars, none of them lost to a
        restart from black), and a click still ends it."""
        self.desktop.trace = True
        self.launch()
        time.sleep(2)  # enough stars that a restart would show
        if not KEYBOARD_ENTER.search(wayland_debug_text(self.app.stderr())):
            self.fail("the window never had the keyboard's focus, so it has none to lose")
        before = self.shot() if self.screenshots else None
        lit_before = before.lit(self.picture.stars) if before else 0
        traced = len(wayland_debug_text(self.app.stderr()))
        if not self.done_or_ended("the keyboard leaves", self.desktop.remove_keyboard):
            return

        def told():
            trace = wayland_debug_text(self.app.stderr())
            return KEYBOARD_LEAVE.search(trace, traced) and SEAT_WITHOUT_INPUT.search(trace, traced)

        if not wait_until(2, told, 0.1):
            self.fail("the program was not told that the keyboard left (no wl_keyboard.leave and "
                      "wl_seat.capabilities(0) in its trace)")
        drawn = self.drawing(2)
        if drawn < 20:
            self.fail(f"the picture stopped when the keyboard left: {drawn} buffers attached in the next 2 s")
        stars = ""
        if self.screenshots:
            after = self.shot()
            lit, still = kept(self.picture.stars, before, after)
            lit_after = after.lit(self.picture.stars)
            # Stars only accumulate: every one lit before stays lit unless
            # the picture started again from black.
            if still * 10 < lit * 9:
                self.fail(f"the picture restarted when the keyboard left: of {lit} star pixels lit before, only "
                          f"{still} still lit (see {self.saved(before)}, then {self.saved(after)})", True)
            if lit_after <= lit_before:
                self.fail(f"no more stars after the keyboard left: {lit_before} lit pixels, then {lit_after} "
                          f"(see {self.saved(after)})", True)
            stars = f"; stars {lit_before}, then {lit_after} lit pixels, {still} of the first still lit"
        print(f"ok: {self.row}: the keyboard left (seat capabilities 0): {drawn} buffers attached in the next 2 s"
              f"{stars}")
        self.expect_end("a click after the keyboard left", self.click_picture)

    @check("protocol_error",
           "(native Wayland) a request of the program's that breaks the protocol (wl_break_protocol, "
           "preloaded): the program ends by itself within a second of it, status 1, one line on stderr "
           "naming the protocol error; then again with a SIGTERM the moment that request has gone: it "
           "ends within a second of it (status 0, or 1 naming the protocol error)")
    def check_protocol_error(self):
        """A request of the program's that breaks the protocol, sent by a
        library preloaded for the purpose once the picture runs: the
        compositor ends the connection over it, and the program ends by
        itself within a second, status 1, with one line that names the
        protocol error; nothing may wait on the dead connection (SDL 3
        would, for ever). Then again with a SIGTERM sent the moment that
        request has gone, so that the orderly end starts before the
        compositor's answer has been read: it too ends within a second,
        status 1, naming the protocol error (before, it waited in SDL 3 until
        the 2 s deadline, and blamed a hung compositor)."""
        self.break_protocol(then_sigterm=False)
        self.break_protocol(then_sigterm=True)

    def break_protocol(self, then_sigterm):
        runtime = getattr(self.desktop, "runtime", None)
        folder = pathlib.Path(runtime.folder if runtime is not None else self.desktop.session.work)
        note = folder / "break.note"
        note.unlink(missing_ok=True)
        # A copy in the row's own folder: LD_PRELOAD takes no path with a
        # space in it, and the desktop's user must be able to read it.
        shim = folder / "wl_break_protocol.so"
        shutil.copy2(self.desktop.tools / "wl_break_protocol.so", shim)
        if runtime is not None:
            runtime.give(shim)
        words = [f"LD_PRELOAD={shim}", "SPARKVALE_BREAK_AFTER_MS=3000", f"SPARKVALE_BREAK_NOTE={note}"]
        if then_sigterm:
            words.append("SPARKVALE_BREAK_THEN_SIGTERM=1")
        if os.environ.get("ASAN_OPTIONS"):
            # The sanitizer's run-time comes after the preloaded library.
            words.append(f"ASAN_OPTIONS={os.environ['ASAN_OPTIONS']}:verify_asan_link_order=0")
        self.desktop.launch_words = words
        if self.desktop.wayland:
            # The trace tells when the picture runs (KWin 6.7 without a GPU
            # cancels every screenshot).
            self.desktop.trace = True
            self.screenshots = False
        self.launch()
        status = self.app.wait_exit(15)
        ended = time.monotonic()
        what = "a protocol error and a SIGTERM at once" if then_sigterm else "a protocol error"
        if status is None:
            self.fail(f"{what}: still running 15 s after the start, though the compositor ended its connection")
        if not note.exists():
            self.fail(f"{what}: the request that breaks the protocol was never sent (status {status})")
        took = int((ended - float(note.read_text())) * 1000)
        lines = self.app.errors().splitlines()
        named = [line for line in lines if "protocol error" in line and "wl_surface" in line]
        if then_sigterm:
            # The orderly end may go through without reading the connection
            # at all (status 0, nothing said); where it reads, it learns of
            # the error and says so (SDL 3 may have read it first, on a line
            # of its own), or where a write of its found the connection
            # closed first, that the compositor closed it (libwayland keeps
            # the first error only). Either way nothing may wait on it.
            ended = [line for line in lines if line.startswith("sparkvale: fatal error: ") and (
                "protocol error" in line or "closed the connection" in line)]
            fine = (status == 0 and not lines) or (status == 1 and ended)
            named = named or ended
        else:
            fine = status == 1 and len(lines) == 1 and named
        if not fine:
            self.fail(f"after {what}: status {status}, stderr {lines!r}")
        if took > 1000:
            self.fail(f"ended {took} ms after {what}, more than a second: {lines!r}")
        print(f"ok: {self.row}: {what} ended it with status {status} within {took} ms"
              f"{': ' + named[0] if named else ', nothing on stderr'}")

    @check("compositor_stops",
           "(wayland-sway) the compositor stopped (SIGSTOP) for 2 s while it runs: at most 3 buffers "
           "committed and no more than a fifth of a CPU used meanwhile; more buffers once it goes on; a "
           "click ends it")
    def check_compositor_stops(self):
        """The compositor stops answering (SIGSTOP, as a hung one would)
        while the picture runs: no frame callback comes, so the program
        commits at most a frame a second and does not spin waiting for one;
        once the compositor goes on, so does the picture, and a click ends
        it."""
        self.desktop.trace = True
        try:
            compositor = self.desktop.compositor_process()
        except Cannot as reason:
            print(f"note: {self.row}: the compositor stops: this desktop cannot do it ({reason})")
            return
        self.launch()
        drawn = self.drawing(2)
        if drawn < 20:
            self.fail(f"only {drawn} buffers attached in 2 s before the compositor stopped")
        os.kill(compositor.pid, signal.SIGSTOP)
        try:
            # What was on its way comes first; then the program waits.
            wait_until(2, self.no_new_frame, 0)
            frames, ticks = self.frames(), self.app.cpu_ticks()
            time.sleep(2)
            sent, used = self.frames() - frames, self.app.cpu_ticks() - ticks
        finally:
            os.kill(compositor.pid, signal.SIGCONT)
        if sent > 3:
            self.fail(f"{sent} buffers committed in 2 s while the compositor answered nothing")
        if used > TICKS_PER_SECOND * 2 // 5:
            self.fail(f"{used} CPU ticks in 2 s waiting for a compositor that answered nothing: it spins")
        after = self.drawing(2)
        if after < 20:
            self.fail(f"the picture did not go on with the compositor: {after} buffers attached in 2 s")
        print(f"ok: {self.row}: while the compositor was stopped, {sent} buffers and {used} CPU ticks in 2 s; "
              f"then {after} buffers in 2 s")
        self.expect_end("a click", self.click_picture)

    @check("idle_inhibit",
           "(wayland-sway) the compositor's idle inhibition follows the picture: an idle inhibitor of "
           "the program's on its window, keeping the screen awake, while shown; none while the full "
           "screen is lost (focus moved away); one again once back; then a click ends it. Again with a "
           "screen saver on a session bus (screen_saver_service): there it is also called, Inhibit under "
           "the program's name, UnInhibit, Inhibit again")
    def check_idle_inhibit(self):
        """The program's idle inhibitor on its window while the picture is
        shown, none while the full screen is lost, one again once it is
        back. The compositor only honours an inhibitor on a window it shows,
        so a lost window's inhibitor costs nothing at once; but one left in
        place keeps the program's word that nothing may sleep."""
        self.launch()
        seen = [None]

        def inhibitors_are(want):
            seen[0] = self.desktop.idle_inhibitors()
            return seen[0] == want

        def told(state):
            if state is None:
                return "the window is not in the compositor's tree"
            held, honoured = state
            return (f"{'an' if held else 'no'} idle inhibitor of the program's on the window, the screen "
                    f"{'kept awake' if honoured else 'free to sleep'}")

        def expect(what, want):
            if not wait_until(3, lambda: inhibitors_are(want), 0.1):
                self.fail(f"{what}: {told(seen[0])} 3 s on, where there should be {told(want)}")
            print(f"ok: {self.row}: {what}: {told(want)}")

        if not self.done_or_ended("idle inhibitors", lambda: expect("shown", (True, True)), cannot="cannot tell"):
            return
        if not self.done_or_ended("focus moved away", self.desktop.focus_away):
            return
        expect("focus moved away", (False, False))
        self.desktop.focus_back()
        expect("back", (True, True))
        self.expect_end("a click after coming back", self.click_picture)
        # Where a screen saver answers on the session bus, it is told as
        # well, under the program's name, and told again of each change.
        try:
            calls_file = self.desktop.start_screen_saver()
        except Cannot as reason:
            print(f"note: {self.row}: a screen saver on the session bus: this desktop cannot do it ({reason})")
            return

        def calls():
            return [line for line in calls_file.read_text().splitlines() if line != "ready"]

        def expect_calls(what, pattern):
            if not wait_until(3, lambda: re.fullmatch(pattern, "\n".join(calls())), 0.1):
                self.fail(f"{what}: the screen saver on the session bus was called {calls()}")
            print(f"ok: {self.row}: with a screen saver on the session bus: {what}: {calls()[-1]}")

        inhibit = r"Inhibit Sparkvale \| Showing stars -> (\d+)"
        self.launch()
        expect("shown, with a screen saver on the session bus", (True, True))
        expect_calls("shown", inhibit)
        cookie = re.fullmatch(inhibit, calls()[0]).group(1)
        self.desktop.focus_away()
        expect("focus moved away, with a screen saver on the session bus", (False, False))
        expect_calls("focus moved away", f"{inhibit}\nUnInhibit {cookie}")
        self.desktop.focus_back()
        expect("back, with a screen saver on the session bus", (True, True))
        expect_calls("back", f"{inhibit}\nUnInhibit {cookie}\n{inhibit}")
        self.expect_end("a click after coming back", self.click_picture)

    @check("mode_change",
           "(x11-xorg-randr) the screen's mode made smaller and back while it runs: each time within a "
           "second the window covers the new screen and draws at its size; a click ends it")
    def check_mode_change(self):
        """The screen's mode changed while it runs, smaller and back: each
        time, within a second, the window covers the new screen and the
        picture is drawn at the new size, and it goes on drawing."""
        self.launch()
        start_size = (self.desktop.width, self.desktop.height)
        for size in ((1024, 768), start_size):
            time.sleep(2)
            self.desktop.change_mode(*size)
            changed = now_ms()
            self.picture = Picture(*size)
            limit = 1000 * int(os.environ.get("SPARKVALE_TEST_TIME_SCALE", "1"))
            shown = wait_until(limit / 1000, lambda: self.covers_screen() and self.picture.figures_shown(self.shot()), 0)
            took = now_ms() - changed
            if not shown:
                image = self.shot()
                self.fail(f"{size[0]}x{size[1]}: after {took} ms the window is {self.geometry_text()} and "
                          f"{'shows' if self.picture.figures_shown(image) else 'does not show'} both lines of figures "
                          f"at the new size (see {self.saved(image)})", True)
            first = self.shot()
            lit1 = first.lit(self.picture.stars)
            later = [first]

            def more_stars():
                later[0] = self.shot()
                return later[0].lit(self.picture.stars) > lit1

            if not wait_until(5, more_stars):
                self.fail(f"{size[0]}x{size[1]}: the picture stands still at the new size ({lit1} lit star pixels, "
                          f"see {self.saved(later[0])})", True)
            print(f"ok: {self.row}: mode {size[0]}x{size[1]}: within {took} ms the window covered it with both lines "
                  f"of figures in place; stars accumulate ({lit1}, then {later[0].lit(self.picture.stars)})")
        self.expect_end("a click", self.click_picture)

    @check("reference",
           "(PROGRAM another one, such as SDL's testdraw2) started as the program is, with --fullscreen-desktop "
           "--title Sparkvale: what it shows, noted and not judged: the screen it covers, its buffers on "
           "Wayland, its frames per second, the desktop's full-screen toggle and back, one SIGTERM")
    def check_reference(self):
        """Another program on the same desktop, started the same way, for
        comparison: SDL's own test programs take --fullscreen-desktop (the
        full screen at the desktop's size, as the program asks for it) and
        --title (the desktops find the window by the program's title)."""
        wrapper = self.desktop.session.work / "reference"
        wrapper.write_text(f"#!/bin/sh\nexec {shlex.quote(self.program)} --fullscreen-desktop --title Sparkvale\n")
        wrapper.chmod(0o755)
        self.desktop.trace = self.desktop.wayland
        self.app = self.desktop.launch(str(wrapper))
        if not wait_until(20, lambda: not self.app.running() or self.frames_or_lit() > 0, 0.2):
            self.fail("nothing drawn within 20 s")
        time.sleep(2)
        self.note_screen("2 s after the first frame")
        if self.desktop.wayland:
            self.note_buffers()
        for what in ("the desktop's full-screen toggle", "the toggle back"):
            if not self.app.running():
                break
            try:
                self.desktop.toggle_fullscreen()
            except Cannot as reason:
                print(f"note: {self.row}: reference: {what}: this desktop cannot do it ({reason})")
                break
            time.sleep(2)
            self.note_screen(f"2 s after {what}")
        start = now_ms()
        if self.app.running():
            os.kill(self.app.pid, signal.SIGTERM)
        status = self.app.wait_exit(5)
        took = now_ms() - start
        lines = [line for line in self.app.errors(4000).splitlines() if line.strip()]
        rate = [line for line in lines if "frames per second" in line]
        others = [line for line in lines if "frames per second" not in line]
        print(f"note: {self.row}: reference: one SIGTERM: {'still running 5 s later' if status is None else ''}"
              f"{'' if status is None else f'status {status} after {took} ms'}; "
              f"{rate[-1].strip() if rate else 'no frames per second written'}"
              f"{'; stderr: ' + ' | '.join(others)[:300] if others else ''}")

    def frames_or_lit(self):
        """What the reference program drew so far: buffers on Wayland,
        lit pixels on the screenshot elsewhere, CPU ticks without either."""
        if self.desktop.trace or not self.screenshots:
            return self.frames()
        return self.shot().lit((0, 0, self.desktop.width, self.desktop.height))

    def note_screen(self, when):
        """The reference program's window as the desktop tells it, and what
        is lit on the screen, in a note."""
        if not self.app.running():
            status = self.app.wait_exit(1)
            print(f"note: {self.row}: reference: {when}: it had ended, status {status}: {self.app.errors()}")
            return
        words = []
        try:
            geometry = self.desktop.window_geometry()
        except (Cannot, Failure):
            geometry = None
        if geometry is not None:
            words.append("window %dx%d+%d+%d" % geometry
                         + (" (the whole screen)" if geometry == self.picture.screen else ""))
        if self.desktop.trace:
            events = BufferLog(self.app.stderr()).events
            last = {kind: "%dx%d" % (width, height) for kind, width, height in events}
            words.append(f"the last configure {last.get('configure', 'none')}, the last buffer shown at "
                         f"{last.get('attach', 'none')}")
        if self.screenshots:
            image = self.shot()
            extent = lit_extent(image)
            lit = image.lit((0, 0, image.width, image.height))
            words.append(f"{lit} of the screen's {image.width * image.height} pixels lit"
                         + (", within %dx%d+%d+%d" % extent if extent else ""))
            folder = os.environ.get("SPARKVALE_DESKTOP_SHOTS")
            if folder:
                pathlib.Path(folder).mkdir(parents=True, exist_ok=True)
                self.shots += 1
                words.append(f"screenshot {image.save_png(pathlib.Path(folder) / f'{self.row}-{self.shots}.png')}")
        print(f"note: {self.row}: reference: {when}: {'; '.join(words) or 'nothing tells where its window is'}")

    def note_buffers(self):
        """The sizes the reference program's buffers are shown at, in order
        (runs of one size counted), the configures between them, and how
        many it attached in 2 s."""
        drawn = self.drawing(2)
        log = BufferLog(self.app.stderr())
        runs = []
        for event in log.events:
            text = ("configure %dx%d" if event[0] == "configure" else "%dx%d") % event[1:]
            if runs and runs[-1][0] == text:
                runs[-1][1] += 1
            else:
                runs.append([text, 1])
        told = ", ".join(text if count == 1 else f"{text} x {count}" for text, count in runs[:12])
        own = sorted({size for size in log.buffer_sizes.values()})
        print(f"note: {self.row}: reference: {drawn} buffers attached in 2 s; in order: {told}"
              f"{', ...' if len(runs) > 12 else ''}; buffers' own sizes: "
              f"{', '.join('%dx%d' % size for size in own) or 'none of shared memory'}")

    def run(self, check):
        self.desktop.start()
        self.screenshots = self.desktop.has_screenshot()
        # Where no screenshot shows the picture, the program's Wayland trace
        # shows what it draws.
        self.desktop.trace = not self.screenshots and self.desktop.wayland
        self.picture = Picture(self.desktop.width, self.desktop.height)
        if self.desktop.refuses and check != "reference":
            self.expect_refused(self.desktop.refuses)
            return
        names = [check]
        if check == "all":
            names = ["picture", "loss", "ways_out"] + (["buffers"] if self.desktop.wayland else [])
        for name in names:
            CHECKS[name][0](self)


def stop_on_signal(number, _frame):
    raise SystemExit(128 + number)


def main(argv):
    if len(argv) not in (4, 5) or (argv[2] not in CHECKS and argv[2] != "all"):
        print(usage(), file=sys.stderr)
        return 2
    row, check, program = argv[1], argv[2], os.path.abspath(argv[3])
    tools = argv[4] if len(argv) == 5 else None
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)
    session = Session()
    try:
        if not os.access(program, os.X_OK):
            raise Failure(f"no program at '{program}'")
        desktop = make_desktop(row, session, tools)
        if desktop is None:
            print(f"unknown row {row}\n{usage()}", file=sys.stderr)
            return 2
        Matrix(desktop, program).run(check)
        return 0
    except Skip as reason:
        print(f"SKIP: {row}: {reason}")
        return 77
    except Failure as reason:
        print(f"FAIL: {reason}")
        print(session.tails())
        return 1
    finally:
        sys.stdout.flush()
        session.stop_all()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
