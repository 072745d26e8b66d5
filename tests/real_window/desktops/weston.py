"""weston's rows, with pixman, as the caller:
  wayland-weston  the headless back-end, 1024 x 600, which offers no input
                  seat: SDL 2.26's Wayland driver cannot start without one
                  (it would die by SIGSEGV), so the program ends at once
                  with a non-zero status and one line naming the cause.
                  SDL 2.30 and later start there (SDL's version from
                  sdl2-config), and the program runs natively: no
                  screenshot, no pointer to click and no seat to move the
                  focus, so its trace shows the picture run and SIGTERM
                  stands for the click.
  wayland-weston-x11  the X11 back-end, its 1280 x 1024 output a window on
                  an Xvfb of that size (no window manager, at 0, 0): the
                  X server's pointer and keyboard make its seat, so a click
                  is xdotool's on the Xvfb and the screenshot is the Xvfb's.
                  The focus moves to a second program's window (which weston
                  activates in front) and back when that one ends; weston
                  has no command to close, minimise or toggle the full
                  screen of a window."""

from desktop import Desktop
from processes import Cannot, Failure, must_run, need, run, wait_until
from screenshots import x_screenshot
from test_user import Runtime
from wayland_tools import wayland_client_env
from x_servers import start_xvfb, x_environment


class Weston(Desktop):
    """weston with pixman at the row's size, its socket in a runtime folder
    of the test's."""

    def start_weston(self, backend, *variables):
        """Starts weston on BACKEND (VAR=VALUE words before it) and returns
        once its desktop shell runs."""
        self.runtime = Runtime(self.session, as_user=False)
        socket = self.runtime.folder / "wayland-sparkvale"
        weston = self.session.start(
            self.runtime.command(*variables, "weston", f"--backend={backend}", "--use-pixman", f"--width={self.width}",
                                 f"--height={self.height}", "--socket=wayland-sparkvale", "--idle-time=0"), "weston")
        wait_until(10, lambda: socket.exists() or weston.poll() is not None)
        if not socket.exists():
            raise Failure("weston made no Wayland socket")
        log = self.session.log("weston")
        wait_until(5, lambda: "weston-desktop-shell" in log.read_text(errors="replace"))

    def client_env(self):
        return wayland_client_env(self.runtime.folder)

    def launch(self, program):
        return self.start_client(program, self.client_env())


class WestonHeadless(Weston):
    width = 1024
    height = 600

    def start(self):
        need("weston", "sdl2-config")
        version = run(["sdl2-config", "--version"]).stdout.strip()
        major, minor = (int(part) for part in version.split(".")[:2])
        # The program's own rule: only SDL 2 before 2.30 needs a seat.
        if major == 2 and minor < 30:
            self.refuses = "offers no input seat"
        else:
            self.wayland = True
        self.start_weston("headless-backend.so")

    def focus_away(self):
        raise Cannot("weston's headless back-end has no seat, so no window is ever given the focus")


class WestonX11(Weston):
    width = 1280
    height = 1024
    wayland = True

    def start(self):
        need("weston", "Xvfb", "xdotool", "import", "weston-flower")
        self.display = start_xvfb(self.session, self.width, self.height)
        self.start_weston("x11-backend.so", f"DISPLAY={self.display}")

    def screenshot(self):
        return x_screenshot(self.display)

    def click(self, x, y):
        must_run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "click", "1"], "the click",
                 env=x_environment(self.display))

    def focus_away(self):
        self.start_elsewhere(["weston-flower"], 0.3, env=self.client_env())

    def focus_back(self):
        self.stop_elsewhere()


ROWS = {"wayland-weston": WestonHeadless, "wayland-weston-x11": WestonX11}
