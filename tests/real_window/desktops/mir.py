"""wayland-mir: Mir's example shell (miral-shell, Mir 2.12) nested on X11:
Mir 2.12 in Debian 12 has no headless platform (its platforms are mir:x11
and mir:wayland, packages mir-platform-graphics-x and -wayland), so its one
1024 x 600 output is a window on an Xvfb of that size (no window manager, at
0, 0), drawn by Mesa's llvmpipe. The X server's pointer and keyboard make
its seat: a click is xdotool's on the Xvfb, and so are miral-shell's keys
(Alt+F4 the close request, Super+F11 its full-screen toggle); the screenshot is
the Xvfb's. The focus moves to a second program's window (which Mir
activates in front) and back when that one ends; Xvfb's Mir has no
minimised windows that anything brings back.

Mir's X11 platform reads an X key's keycode less 8 as the Linux input code
(linux/input.h) and miral-shell binds those codes with exactly the
modifiers named, so the keys are typed as keycodes. Typed by name, xdotool
picks the keycode and modifiers for the name from the X server's keymap:
with xkb-data 2.48's (Debian unstable) xdotool 3.20160805 typed "super+F11"
as Super_L, Alt_L, F11 (xev on the Xvfb shows it), and miral-shell, finding
Alt held too, handed the keys to the window and toggled nothing."""

from desktop import Desktop
from processes import Cannot, Failure, must_run, need, wait_until
from screenshots import x_screenshot
from test_user import Runtime
from wayland_tools import wayland_client_env
from x_servers import start_xvfb, x_environment


# Linux input codes (linux/input.h) of the keys miral-shell binds.
KEY_CODES = {"alt": 56, "super": 125, "F4": 62, "F11": 87}


def x_keycodes(combination):
    """xdotool's words for a combination of KEY_CODES' names ("super+F11"):
    the X keycodes Mir's X11 platform reads as those keys."""
    return "+".join(str(KEY_CODES[name] + 8) for name in combination.split("+"))


class Mir(Desktop):
    width = 1024
    height = 600
    wayland = True

    def start(self):
        need("miral-shell", "Xvfb", "xdotool", "import", "weston-flower")
        self.display = start_xvfb(self.session, self.width, self.height)
        self.runtime = Runtime(self.session, as_user=False)
        socket = self.runtime.folder / "wayland-sparkvale"
        mir = self.session.start(
            self.runtime.command(f"DISPLAY={self.display}", "WAYLAND_DISPLAY=wayland-sparkvale",
                                 f"HOME={self.runtime.folder}", "miral-shell", "--platform-display-libs=mir:x11",
                                 f"--x11-output={self.width}x{self.height}"), "mir")
        if not wait_until(15, lambda: socket.exists() or mir.poll() is not None) or not socket.exists():
            raise Failure("miral-shell made no Wayland socket")
        self.mir = mir

    def client_env(self):
        return wayland_client_env(self.runtime.folder)

    def launch(self, program):
        return self.start_client(program, self.client_env())

    def screenshot(self):
        return x_screenshot(self.display)

    def xdotool(self, *words):
        must_run(["xdotool", *words], f"xdotool {' '.join(words)}", env=x_environment(self.display))

    def click(self, x, y):
        self.xdotool("mousemove", str(x), str(y), "sleep", "0.1", "click", "1")

    def close_request(self):
        self.xdotool("key", x_keycodes("alt+F4"))

    def toggle_fullscreen(self):
        self.xdotool("key", x_keycodes("super+F11"))

    def focus_away(self):
        self.start_elsewhere(["weston-flower"], 0.3, env=self.client_env())

    def focus_back(self):
        self.stop_elsewhere()

    def minimise(self):
        raise Cannot("nothing on Mir's example shell brings a minimised window back")

    def compositor_process(self):
        return self.mir


ROWS = {"wayland-mir": Mir}
