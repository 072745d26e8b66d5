"""wayland-phoc: the phone compositor of Phosh (phoc, wlroots), headless
(wlroots' pixman renderer), one 1024 x 600 output set in its phoc.ini, with
no shell (no -S). It runs as root, with a runtime folder of its own. The
full-screen toggle and the close request are asked as Phosh's window list
asks them, through wlroots' foreign-toplevel protocol (wl_toplevel_action):
phoc 0.58 takes no key binding at all (its log shows none loaded, and
Super+F and Alt+F4 from a virtual keyboard reach the window), where 0.24
and 0.46 took GNOME's. The click comes from wlroots' virtual pointer
(wl_virtual_click); screenshots by grim. Without a shell nothing in phoc
gives a window its activation back, once a second program's window took
it, nor brings a minimised one back: the losses here are the full-screen
toggle's. phoc runs on a session bus of its own, as in a session: phoc 0.46
waits on one at start-up, and without it never makes its socket."""

import os

from desktop import Desktop
from processes import Cannot, Failure, must_run, need, wait_until
from test_user import Runtime
from wayland_tools import WLROOTS_HEADLESS, wayland_screenshot
from x_servers import start_session_bus


class Phoc(Desktop):
    width = 1024
    height = 600
    wayland = True

    def start(self):
        need("phoc", "grim")
        for tool in ("wl_virtual_click", "wl_toplevel_action"):
            if not (self.tools / tool).exists():
                raise Failure(f"no {tool} in '{self.tools}'")
        self.runtime = Runtime(self.session, as_user=False)
        folder = self.runtime.folder
        (folder / "phoc.ini").write_text(f"[output:HEADLESS-1]\nmode = {self.width}x{self.height}\nscale = 1\n")
        bus_address = start_session_bus(self.session)
        self.phoc = self.session.start(
            self.runtime.command(f"DBUS_SESSION_BUS_ADDRESS={bus_address}", f"HOME={folder}",
                                 *WLROOTS_HEADLESS, "phoc", "-C", str(folder / "phoc.ini")), "phoc")
        self.socket = wait_until(10, self.runtime.socket)
        if self.socket is None or self.phoc.poll() is not None:
            raise Failure("phoc made no Wayland socket")

    def client_env(self):
        return {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": str(self.runtime.folder), "WAYLAND_DISPLAY": self.socket}

    def launch(self, program):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
        env.update(self.client_env())
        return self.start_client(program, env)

    def screenshot(self):
        return wayland_screenshot(self.runtime, self.socket)

    def click(self, x, y):
        must_run([str(self.tools / "wl_virtual_click"), str(x), str(y), str(self.width), str(self.height)], "the click",
                 env=self.client_env())

    def toplevel_action(self, action):
        """Asks phoc, as a shell's window list would, to do ACTION to the
        program's window (wl_toplevel_action)."""
        must_run([str(self.tools / "wl_toplevel_action"), "Sparkvale", action], f"wl_toplevel_action {action}",
                 env=self.client_env())

    def toggle_fullscreen(self):
        self.toplevel_action("toggle-fullscreen")

    def close_request(self):
        self.toplevel_action("close")

    def focus_away(self):
        # A second program's window takes the activation (the program's
        # toplevel is configured without it), but phoc 0.24 gives it back
        # to nothing: not when that window ends, not on Alt+Tab (switch-
        # applications: the keyboard's focus only, no configure with the
        # activated state). Without phosh's overview the way back is not
        # there.
        raise Cannot("phoc 0.24 without a shell never activates the window again once another took it")

    def minimise(self):
        raise Cannot("without a shell nothing in phoc brings a minimised window back")

    def compositor_process(self):
        return self.phoc


ROWS = {"wayland-phoc": Phoc}
