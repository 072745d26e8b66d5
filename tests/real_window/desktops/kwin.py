"""KDE's compositor, kwin_wayland on its virtual back-end, one output, on a
session bus of its own:
  wayland-kwin          1280 x 1024, the program on native Wayland
  wayland-kwin-scale-2  1280 x 1024 device pixels at scale 2 (--scale 2
                        with --width and --height the logical 640 x 512)
  xwayland-kwin         1280 x 1024 with KWin's XWayland (--xwayland), the
                        program started with only DISPLAY set
The screen's size, screenshots and clicks are in device pixels; KWin's
window geometry and its configures in logical ones. The packaged binary holds
a file capability (CAP_SYS_RESOURCE), which a container refuses to execute:
the row runs a copy without it. KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 opens
its restricted protocols (fake input) to the test's clients, and
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 its screenshot interface
(org.kde.KWin.ScreenShot2) to the test. A click goes through the fake-input
protocol (wl_fake_input_click). The window is steered as KDE's own tools
do, by KWin scripts loaded over D-Bus: the full-screen toggle
(workspace.activeClient.fullScreen), minimise and restore, the close
request, and the window's geometry (printed in KWin's log). KWin 6's
scripts name the windows otherwise (workspace.windowList() and
workspace.activeWindow for KWin 5's clientList() and activeClient): the
running KWin's version (its support information on D-Bus) says which. The
focus moves to a second program's window and comes back by a script's
activation."""

import json
import os
import re
import shutil
import time

from desktop import Desktop
from processes import Cannot, Failure, must_run, need, wait_until
from screenshots import Image, ppm_of
from test_user import Runtime
from wayland_tools import wayland_client_env
from x_servers import find_x_window, start_session_bus, x_environment
from session_bus import BusError, Connection, Variant

SCREENSHOT = ("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2")
# The script's way to the program's window: its title; WINDOWS is the list
# of windows in the running KWin's scripts.
FIND_WINDOW = 'var app = workspace.WINDOWS.filter(function (c) { return c.caption == "Sparkvale"; })[0];\n'



class KWin(Desktop):
    width = 1280
    height = 1024
    scale = 1  # the output's
    xwayland = False  # the program runs under KWin's XWayland

    def start(self):
        need("kwin_wayland", "weston-flower")
        self.wayland = not self.xwayland
        if self.scale != 1:
            self.logical = (self.width // self.scale, self.height // self.scale)
        if not self.wayland:
            need("Xwayland")
        if not (self.tools / "wl_fake_input_click").exists():
            raise Failure(f"no wl_fake_input_click in '{self.tools}'")
        self.runtime = Runtime(self.session, as_user=False)
        kwin = self.session.work / "kwin_wayland"
        shutil.copy(shutil.which("kwin_wayland"), kwin)  # the copy has no file capability
        self.bus_address = start_session_bus(self.session)
        extra = [f"--scale={self.scale}"] if self.scale != 1 else []
        if self.scale != 1:
            # KWin 6 keeps its outputs' settings in a file of its own, which
            # it writes, at scale 1, for an output it has not seen: its
            # virtual output is sized by --scale but left at scale 1. So the
            # file says the scale first (KWin 5 reads no such file).
            config = self.runtime.folder / ".config"
            config.mkdir(exist_ok=True)
            output = {"connectorName": "Virtual-0", "scale": self.scale,
                      "mode": {"width": self.width, "height": self.height, "refreshRate": 60000}}
            setup = {"lidClosed": False, "outputs": [{"enabled": True, "outputIndex": 0, "position": {"x": 0, "y": 0},
                                                      "priority": 0}]}
            (config / "kwinoutputconfig.json").write_text(json.dumps([{"name": "outputs", "data": [output]},
                                                                      {"name": "setups", "data": [setup]}]))
        display_note = self.runtime.folder / "display"
        if not self.wayland:
            # KWin hands its XWayland's display and cookie to the programs
            # it starts, as to a session's.
            extra += ["--xwayland", f"sh -c 'echo \"$DISPLAY $XAUTHORITY\" >{display_note}'"]
        self.kwin = self.session.start(
            self.runtime.command(f"DBUS_SESSION_BUS_ADDRESS={self.bus_address}", f"HOME={self.runtime.folder}",
                                 "KWIN_WAYLAND_NO_PERMISSION_CHECKS=1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1",
                                 str(kwin), "--virtual", f"--width={self.width // self.scale}",
                                 f"--height={self.height // self.scale}",
                                 "--socket=wayland-sparkvale", *extra), "kwin")
        self.bus = Connection(self.bus_address)

        def ready():
            if self.kwin.poll() is not None:
                raise Failure("kwin_wayland ended at start-up")
            (owned,) = self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", "s", "org.kde.KWin")
            return owned and (self.runtime.folder / "wayland-sparkvale").exists()

        def screenshots_offered():
            (xml,) = self.bus.call("org.kde.KWin", "/org/kde/KWin", "org.freedesktop.DBus.Introspectable",
                                   "Introspect")
            return 'name="ScreenShot2"' in xml

        if not wait_until(30, ready):
            raise Failure("kwin_wayland did not come up (no Wayland socket or D-Bus name)")
        (information,) = self.bus.call("org.kde.KWin", "/KWin", "org.kde.KWin", "supportInformation")
        found = re.search(r"KWin version: (\d+)\.(\d+)", information)
        if found is None:
            raise Failure("KWin's support information names no version")
        self.version = (int(found[1]), int(found[2]))
        # Where the scale asked for was not taken, the row's scaled output
        # is not there to be checked.
        scales = re.findall(r"^Scale: ([0-9.]+)$", information, re.M)
        if scales and float(scales[0]) != self.scale:
            raise Failure(f"KWin {self.version[0]}.{self.version[1]} made its output at scale {scales[0]}, "
                          f"not the --scale={self.scale} asked for")
        # The screenshot interface comes with its effect, a moment later; KWin
        # 6.3 in a root without a GPU offers none at all, and there the rows
        # read the program's trace in its place. KWin 6.7 without a GPU offers
        # it and cancels every screenshot asked of it: the same there.
        self.screenshots = bool(wait_until(10, screenshots_offered))
        if not self.screenshots:
            self.screenshot_absence = (f"KWin {self.version[0]}.{self.version[1]} offers no screenshot interface "
                                       "(ScreenShot2) here, as without a GPU")
        elif not self.screenshots_taken():
            self.screenshots = False
            self.screenshot_absence = (f"KWin {self.version[0]}.{self.version[1]} cancels every screenshot here, "
                                       "as without a GPU")
        self.scripts = 0
        if not self.wayland:
            if not wait_until(20, lambda: display_note.exists() and display_note.read_text().split()):
                raise Failure("KWin gave its programs no DISPLAY")
            display, *cookie = display_note.read_text().split()
            self.x_env = x_environment(display, **({"XAUTHORITY": cookie[0]} if cookie else {}))

    def screenshots_taken(self, tries=3):
        """Whether KWin takes a screenshot of the screen: one cancelled that
        many times, 0.3 s apart, is not taken here."""
        for attempt in range(tries):
            try:
                self.screenshot()
                return True
            except Failure as error:
                if "Error.Cancelled" not in str(error):
                    raise
            if attempt + 1 < tries:
                time.sleep(0.3)
        return False

    def capture_workspace(self):
        """KWin's screenshot of the whole workspace, in the device's pixels;
        a BusError where KWin refuses or cancels it."""
        read_end, write_end = os.pipe()
        try:
            # In the device's pixels, not the logical ones, on a scaled output.
            (result,) = self.bus.call(*SCREENSHOT, "CaptureWorkspace", "a{sv}h",
                                      {"native-resolution": Variant("b", True)}, write_end)
        except BusError:
            os.close(read_end)
            raise
        finally:
            os.close(write_end)
        data = bytearray()
        with os.fdopen(read_end, "rb") as pipe:
            while chunk := pipe.read(1 << 20):
                data += chunk
        return result, data

    def has_screenshot(self):
        # Under XWayland the X server holds the program's window's contents.
        return self.screenshots or not self.wayland

    def client_env(self):
        return wayland_client_env(self.runtime.folder)

    def launch(self, program):
        if self.wayland:
            return self.start_client(program, self.client_env())
        # As a program of the session's: only the X display and its cookie.
        env = {k: v for k, v in self.client_env().items() if k != "WAYLAND_DISPLAY"}
        env.update({k: v for k, v in self.x_env.items() if k in ("DISPLAY", "XAUTHORITY")})
        return self.start_client(program, env)

    def buffer_size(self):
        """On the scaled output: the device's pixels, the whole output."""
        return (self.width, self.height) if self.scale != 1 else None

    def script(self, text):
        """Runs a KWin script and waits until it has run (KWin reads and runs
        it in the background); what it printed, in KWin's log. The script is
        written in KWin 5's names, WINDOWS and activeClient, which are
        KWin 6's windowList() and activeWindow there."""
        windows, active = ("windowList()", "activeWindow") if self.version >= (6, 0) else ("clientList()",
                                                                                            "activeClient")
        text = text.replace("workspace.WINDOWS", f"workspace.{windows}").replace("workspace.activeClient",
                                                                                 f"workspace.{active}")
        self.scripts += 1
        mark = f"sparkvale-script-{self.scripts}"
        path = self.runtime.folder / f"{mark}.js"
        path.write_text(f'print("{mark} begins");\n{text}print("{mark} ends");\n')
        try:
            self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript", "ss", str(path), mark)
            # Runs the scripts loaded and not yet run.
            self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start")
        except BusError as error:
            raise Failure(f"KWin would not run a script: {error}") from error
        log = self.session.log("kwin")
        found = wait_until(10, lambda: re.search(rf"{mark} begins\n(.*?){mark} ends", log.read_text(errors="replace"),
                                                 re.S))
        if found is None:
            raise Failure(f"KWin's script did not run to its end: {text.strip()}")
        return found[1]

    def screenshot(self):
        if not self.screenshots and not self.wayland:
            # Where KWin offers none (6.3 without a GPU), under XWayland: the
            # program's X window as the X server holds it, the whole screen
            # where the window covers it (window_geometry says where it is).
            window = find_x_window("^Sparkvale$", 5, env=self.x_env)
            if window is None:
                raise Failure(f"{self.row}: the program's window is not shown")
            return ppm_of(["import", "-window", window, "-depth", "8", "ppm:-"], env=self.x_env)
        try:
            result, data = self.capture_workspace()
        except BusError as error:
            raise Failure(f"KWin took no screenshot: {error}") from error
        width, height, stride = result["width"], result["height"], result["stride"]
        # QImage's formats: 4 to 6 are 32 bits a pixel, 0xAARRGGBB in the
        # machine's order (B, G, R, A); 16 to 18 (KWin 6.7's OpenGL
        # screenshots are 16) R, G, B, A in memory.
        order = {4: (2, 1, 0), 5: (2, 1, 0), 6: (2, 1, 0), 16: (0, 1, 2), 17: (0, 1, 2), 18: (0, 1, 2)}
        if result.get("format") not in order or len(data) < stride * height:
            raise Failure(f"a screenshot of an unknown form: {result}, {len(data)} bytes")
        red, green, blue = order[result["format"]]
        pixels = b"".join(bytes(data[row * stride:row * stride + width * 4]) for row in range(height))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = pixels[red::4], pixels[green::4], pixels[blue::4]
        return Image(width, height, bytes(rgb))

    def click(self, x, y):
        # KWin's fake input takes the point in logical pixels.
        must_run([str(self.tools / "wl_fake_input_click"), str(x // self.scale), str(y // self.scale)], "the click",
                 env=self.client_env())

    def focus_away(self):
        self.start_elsewhere(["weston-flower"], 0.5, env=self.client_env())

    def focus_back(self):
        if self.elsewhere is not None:
            self.stop_elsewhere()
        self.script(FIND_WINDOW + "workspace.activeClient = app;\n")

    def minimise(self):
        if not self.screenshots and not self.wayland:
            raise Cannot("KWin offers no screenshot here, and a minimised X window is unmapped: the X server "
                         "holds nothing of it to show whether the picture stands still")
        self.script(FIND_WINDOW + "app.minimized = true;\n")

    def restore(self):
        self.script(FIND_WINDOW + "app.minimized = false;\nworkspace.activeClient = app;\n")

    def toggle_fullscreen(self):
        self.script("workspace.activeClient.fullScreen = !workspace.activeClient.fullScreen;\n")

    def close_request(self):
        # What the title bar's close button does.
        self.script(FIND_WINDOW + "app.closeWindow();\n")

    def window_geometry(self):
        printed = self.script(FIND_WINDOW + 'var g = app.frameGeometry;\nprint("geometry", g.width, g.height, g.x, g.y);\n')
        found = re.search(r"geometry (\d+) (\d+) (-?\d+) (-?\d+)", printed)
        if found is None:
            raise Failure("KWin's script printed no geometry for the window")
        # In device pixels, as the screen's size is.
        return tuple(int(found[group]) * self.scale for group in range(1, 5))


class KWinScaleTwo(KWin):
    scale = 2


class KWinXWayland(KWin):
    xwayland = True


ROWS = {"wayland-kwin": KWin, "wayland-kwin-scale-2": KWinScaleTwo, "xwayland-kwin": KWinXWayland}
