"""sway's rows, headless (wlroots' pixman renderer), 1024 x 600:
  wayland-sway          native Wayland, a virtual keyboard on the seat (wtype),
                        which the keyboard_leaves check takes away; its
                        tree tells of the window's idle inhibitors
  wayland-sway-noinput  native Wayland, no input device at all
  xwayland-sway         the program started by sway with only DISPLAY set
  wayland-sway-scale-2  native Wayland on a 1280 x 1024 output at scale 2
                        (640 x 512 logical)
  wayland-sway-scale-1.5  the same output at scale 1.5 (853 x 682 logical)
  wayland-sway-transform-90  a 1024 x 600 output turned a quarter
                        (transform 90): a 600 x 1024 screen
On the scaled rows the screen's size, the screenshots and the clicks are
in the output's device pixels; sway's tree and its configures are in
logical ones, which window_geometry turns into device pixels.
sway refuses to run as root: it and the program run as the test user.
Clicks go through wlroots' virtual pointer, made only for the click
(headless sway's seat has no pointer). Focus away is a workspace switch;
Wayland windows are not minimised from outside (xdg-shell lets only the
program ask), and sway has no minimised state."""

import json
import os

from desktop import Desktop
from processes import Cannot, Failure, must_run, need, run, wait_until
from program import launched_app, launcher, sanitizer_words
from test_user import Runtime
from wayland_tools import WLROOTS_HEADLESS, wayland_screenshot


class Sway(Desktop):
    """wayland-sway-noinput: sway's seat with no input device at all."""

    width = 1024
    height = 600
    bus_address = None  # the session bus of start_screen_saver, once started
    # What differs from row to row: the output's mode and what else its line
    # in sway's configuration says, whether the program runs under sway's
    # XWayland, and whether a virtual keyboard sits on the seat.
    mode = (1024, 600)
    output_words = ""
    xwayland = False
    virtual_keyboard = False

    # The output's logical size (sway's layout, its configures), set by
    # start(); the screen's (width, height) is in device pixels.
    logical = None

    def start(self):
        self.wayland = not self.xwayland
        mode_width, mode_height = self.mode
        need("sway", "swaymsg", "grim", "setpriv")
        if self.virtual_keyboard:
            need("wtype")
        if self.xwayland:
            need("Xwayland")
        if not (self.tools / "wl_virtual_click").exists():
            raise Failure(f"no wl_virtual_click in '{self.tools}'")
        self.runtime = Runtime(self.session, as_user=True)
        folder = self.runtime.folder
        config = folder / "sway.conf"
        config.write_text(f"output HEADLESS-1 mode {mode_width}x{mode_height} position 0 0 {self.output_words}\n"
                          f"xwayland {'enable' if self.xwayland else 'disable'}\n")
        config.chmod(0o644)
        sway = self.session.start(self.runtime.command(f"HOME={folder}", *WLROOTS_HEADLESS, "sway", "-c", str(config)),
                                  "sway")
        self.sway = sway

        def answers():
            if sway.poll() is not None:
                raise Failure("sway ended at start-up")
            sockets = list(folder.glob("sway-ipc.*.sock"))
            if not sockets:
                return False
            self.swaysock = str(sockets[0])
            return run(["swaymsg", "-s", self.swaysock, "-t", "get_version"]).returncode == 0

        if not wait_until(10, answers):
            raise Failure("sway does not answer on its socket")
        (output,) = json.loads(self.swaymsg("-t", "get_outputs").stdout)
        rect = output["rect"]
        self.logical = (rect["width"], rect["height"])
        self.scale = output["scale"]
        if output["transform"] in ("90", "270"):
            mode_width, mode_height = mode_height, mode_width
        self.width, self.height = mode_width, mode_height
        self.socket = self.runtime.socket()
        if self.socket is None:
            raise Failure("sway made no Wayland socket")
        if self.virtual_keyboard:
            # A virtual keyboard, as a person at the desk has a real one: it
            # stays on the seat for as long as wtype waits to type.
            self.keyboard = self.session.start(["wtype", "-s", "3600000", "x"], "wtype", env=self.client_env())
            if not wait_until(5, self.has_keyboard):
                raise Failure("the virtual keyboard is not on the seat")
        if self.xwayland:
            # sway hands DISPLAY to the programs it starts once XWayland listens.
            note = folder / "display"
            self.swaymsg("exec", f"echo $DISPLAY >'{note}'")
            if not wait_until(10, lambda: note.exists() and note.read_text().strip()):
                raise Failure("sway gives its programs no DISPLAY")

    def client_env(self):
        """The environment of a client that root runs on sway's socket."""
        return {"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": str(self.runtime.folder), "WAYLAND_DISPLAY": self.socket}

    def has_keyboard(self):
        seats = json.loads(self.swaymsg("-t", "get_seats").stdout or "[]")
        return seats and seats[0]["capabilities"] & 2

    def remove_keyboard(self):
        if not self.virtual_keyboard:
            raise Cannot("its seat has no keyboard")
        # Ending wtype destroys its virtual keyboard: the seat's
        # capabilities drop to none.
        self.session.stop(self.keyboard)
        if not wait_until(5, lambda: not self.has_keyboard()):
            raise Failure("the seat still has a keyboard 5 s after wtype ended")

    def swaymsg(self, *words):
        return must_run(["swaymsg", "-s", self.swaysock, *words], f"swaymsg {' '.join(words)}")

    def start_screen_saver(self):
        # The bus and the stand-in run as the user the program runs as: a
        # session bus lets no other user in.
        folder = self.runtime.folder
        address_file, calls = folder / "bus-address", folder / "screen-saver-calls"
        bus = self.session.start(self.runtime.command("sh", "-c", f"exec dbus-daemon --session --nofork --nopidfile "
                                                      f"--print-address >'{address_file}'"), "dbus-daemon")
        if not wait_until(5, lambda: address_file.exists() and address_file.read_text().strip()):
            raise Failure(f"the session bus did not start (status {bus.poll()})")
        self.bus_address = address_file.read_text().strip()
        service = self.runtime.runnable(str(self.tools / "screen_saver_service"))
        self.session.start(self.runtime.command(f"DBUS_SESSION_BUS_ADDRESS={self.bus_address}", "sh", "-c",
                                                f"exec '{service}' >'{calls}'"), "screen_saver_service")
        if not wait_until(5, lambda: calls.exists() and "ready" in calls.read_text()):
            raise Failure("the stand-in screen saver did not start on the session bus")
        return calls

    def launch(self, program):
        program = self.runtime.runnable(program)
        # As from the user's launcher or terminal: started by sway, with
        # only the one display variable of its kind.
        unset = "WAYLAND_DISPLAY" if self.xwayland else "DISPLAY"
        bus = [f"DBUS_SESSION_BUS_ADDRESS={self.bus_address}"] if self.bus_address else []
        script = launcher(self.runtime.folder, self.out, self.err,
                          ["-u", unset, *sanitizer_words(), *self.trace_words(), *bus], [program])
        self.runtime.give(script, self.out, self.err)
        self.swaymsg("exec", f"'{script}'")
        return launched_app(self.session, self.runtime.folder, self.err)

    def screenshot(self):
        # At the output's own scale: one image pixel a device pixel.
        return wayland_screenshot(self.runtime, self.socket, ["-o", "HEADLESS-1", "-s", str(self.scale)])

    def buffer_size(self):
        """The size of each buffer of the program's after the full-screen
        configure on a scaled output: the window's device pixels, its
        logical size times the scale, rounded (at 1.5 on a 1280 x 1024
        output sway's layout is 853 x 682, so the window is 1280 x 1023 of
        the output's pixels)."""
        if self.scale == 1:
            return None
        return tuple(int(side * self.scale + 0.5) for side in self.logical)

    def click(self, x, y):
        must_run([str(self.tools / "wl_virtual_click"), str(x), str(y), str(self.width), str(self.height)], "the click",
                 env=self.client_env())

    def focus_away(self):
        self.swaymsg("workspace", "2")

    def focus_back(self):
        self.swaymsg("workspace", "1")

    def minimise(self):
        raise Cannot("Wayland windows are not minimised from outside, and sway has no minimised state")

    def close_request(self):
        # sway's kill is the close request a title bar's button would make.
        # The window may not be in sway's tree yet when a frame of the
        # program before it is still on the screen.
        command = ["swaymsg", "-s", self.swaysock, '[title="^Sparkvale$"] kill']
        if not wait_until(5, lambda: run(command).returncode == 0):
            self.swaymsg(command[-1])

    def program_window(self):
        """The program's view in sway's tree, or None."""
        def windows(node):
            if node.get("name") == "Sparkvale" and node.get("type") in ("con", "floating_con"):
                yield node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from windows(child)

        tree = json.loads(self.swaymsg("-t", "get_tree").stdout)
        return next(windows(tree), None)

    def window_geometry(self):
        window = self.program_window()
        if window is None:
            return None
        rect = window["rect"]
        # In device pixels, as the screen's size and the screenshots are.
        across, down = self.width / self.logical[0], self.height / self.logical[1]
        return (round(rect["width"] * across), round(rect["height"] * down), round(rect["x"] * across),
                round(rect["y"] * down))

    def idle_inhibitors(self):
        window = self.program_window()
        if window is None:
            return None
        # "application": an inhibitor the program made on its surface (sway
        # keeps it while the view is not seen, only not honouring it);
        # "inhibit_idle": whether any inhibitor keeps the screen awake now.
        return window["idle_inhibitors"]["application"] != "none", bool(window["inhibit_idle"])

    def compositor_process(self):
        return self.sway

    def toggle_fullscreen(self):
        self.swaymsg('[title="^Sparkvale$"] fullscreen toggle')


class SwayWithKeyboard(Sway):
    """wayland-sway: a virtual keyboard on the seat, as a person at the desk
    has a real one."""

    virtual_keyboard = True


class SwayXWayland(Sway):
    """xwayland-sway: the program as an X client of sway's XWayland."""

    xwayland = True


class SwayScaleTwo(Sway):
    mode = (1280, 1024)
    output_words = "scale 2"


class SwayScaleOneAndAHalf(Sway):
    mode = (1280, 1024)
    output_words = "scale 1.5"


class SwayTurned(Sway):
    output_words = "transform 90"


ROWS = {"wayland-sway": SwayWithKeyboard, "wayland-sway-noinput": Sway, "xwayland-sway": SwayXWayland,
        "wayland-sway-scale-2": SwayScaleTwo, "wayland-sway-scale-1.5": SwayScaleOneAndAHalf,
        "wayland-sway-transform-90": SwayTurned}
