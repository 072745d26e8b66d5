"""wayland-cage: cage -- sparkvale, headless (wlroots' pixman renderer).
cage starts with the program it shows; its output has wlroots' default size,
1280 x 720, which cage cannot change. It refuses root: it and the program run
as the test user. Focus away: a second program's window, which cage shows
and activates in its place until that one ends. cage offers no virtual
pointer, no close command, no minimised state and no full-screen toggle."""

from desktop import Desktop
from processes import Cannot, Failure, need, wait_until
from program import launched_app, launcher, sanitizer_words
from test_user import Runtime
from wayland_tools import WLROOTS_HEADLESS, wayland_screenshot


class Cage(Desktop):
    width = 1280
    height = 720
    wayland = True

    def start(self):
        need("cage", "grim", "weston-flower", "setpriv")
        self.runtime = Runtime(self.session, as_user=True)
        self.socket = None

    def launch(self, program):
        program = self.runtime.runnable(program)
        script = launcher(self.runtime.folder, self.out, self.err, [*sanitizer_words(), *self.trace_words()], [program])
        self.runtime.give(script, self.out, self.err)
        for old in self.runtime.folder.glob("wayland-*"):
            old.unlink()
        self.session.start(self.runtime.command(f"HOME={self.runtime.folder}", *WLROOTS_HEADLESS, "cage", "--",
                                                str(script)), "cage")
        self.socket = wait_until(10, self.runtime.socket)
        if self.socket is None:
            raise Failure("cage made no Wayland socket")
        return launched_app(self.session, self.runtime.folder, self.err)

    def screenshot(self):
        return wayland_screenshot(self.runtime, self.socket)

    def click(self, x, y):
        raise Cannot("cage offers no way to put a pointer on the seat")

    def focus_away(self):
        self.start_elsewhere(self.runtime.command(f"WAYLAND_DISPLAY={self.socket}", "weston-flower"), 0.3)

    def focus_back(self):
        self.stop_elsewhere()

    def minimise(self):
        raise Cannot("xdg-shell lets only the program itself ask to be minimised, and cage has no minimised state")


ROWS = {"wayland-cage": Cage}
