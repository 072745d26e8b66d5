"""weston's rows, with pixman, as the caller:
  wayland-weston  the headless back-end, 1024 x 600, which offers no input
                  seat: SDL 2.26's Wayland driver cannot start without one
                  (it would die by SIGSEGV), so the program ends at once
                  with a non-zero status and one line naming the cause.
  wayland-weston-x11  the X11 back-end, its 1280 x 1024 output a window on
                  an Xvfb of that size (no window manager, at 0, 0): the
                  X server's pointer and keyboard make its seat, so a click
                  is xdotool's on the Xvfb and the screenshot is the Xvfb's.
                  The focus moves to a second program's window (which weston
                  activates in front) and back when that one ends; weston
                  has no command to close, minimise or toggle the full
                  screen of a window."""

from machinery import (Desktop, Failure, Runtime, need, run, start_xvfb, wait_until, wayland_client_env, x_environment,
                       x_screenshot)


class WestonHeadless(Desktop):
    width = 1024
    height = 600
    refuses = "offers no input seat"

    def start(self):
        need("weston")
        self.runtime = Runtime(self.session, as_user=False)
        folder = self.runtime.folder
        weston = self.session.start(
            self.runtime.command("weston", "--backend=headless-backend.so", "--use-pixman", f"--width={self.width}",
                                 f"--height={self.height}", "--socket=wayland-sparkvale", "--idle-time=0"), "weston")
        wait_until(10, lambda: (folder / "wayland-sparkvale").exists() or weston.poll() is not None)
        if not (folder / "wayland-sparkvale").exists():
            raise Failure("weston made no Wayland socket")
        log = self.session.log("weston")
        wait_until(5, lambda: "weston-desktop-shell" in log.read_text(errors="replace"))

    def launch(self, program):
        return self.start_client(program, wayland_client_env(self.runtime.folder))


class WestonX11(Desktop):
    width = 1280
    height = 1024
    wayland = True

    def start(self):
        need("weston", "Xvfb", "xdotool", "import", "weston-flower")
        self.display = start_xvfb(self.session, self.width, self.height)
        self.runtime = Runtime(self.session, as_user=False)
        folder = self.runtime.folder
        weston = self.session.start(
            self.runtime.command(f"DISPLAY={self.display}", "weston", "--backend=x11-backend.so", "--use-pixman",
                                 f"--width={self.width}", f"--height={self.height}", "--socket=wayland-sparkvale",
                                 "--idle-time=0"), "weston")
        wait_until(10, lambda: (folder / "wayland-sparkvale").exists() or weston.poll() is not None)
        if not (folder / "wayland-sparkvale").exists():
            raise Failure("weston made no Wayland socket")
        log = self.session.log("weston")
        wait_until(5, lambda: "weston-desktop-shell" in log.read_text(errors="replace"))
        self.elsewhere = None

    def client_env(self):
        return wayland_client_env(self.runtime.folder)

    def launch(self, program):
        return self.start_client(program, self.client_env())

    def screenshot(self):
        return x_screenshot(self.display)

    def click(self, x, y):
        done = run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "click", "1"],
                   env=x_environment(self.display))
        if done.returncode != 0:
            raise Failure(f"the click failed: {done.stderr.strip()}")

    def focus_away(self):
        self.elsewhere = self.session.start(["weston-flower"], "elsewhere", env=self.client_env())
        if wait_until(0.3, lambda: self.elsewhere.poll() is not None):
            raise Failure("the other program ended at once")

    def focus_back(self):
        self.session.stop(self.elsewhere)
        self.elsewhere = None


ROWS = {"wayland-weston": WestonHeadless, "wayland-weston-x11": WestonX11}


def make(row, session, tools):
    return ROWS[row](row, session, tools) if row in ROWS else None
