"""GNOME's compositor, mutter, headless with one 1280 x 1024 virtual monitor,
on a session bus of its own (as dbus-run-session gives it):
  wayland-mutter   --no-x11: the program on native Wayland
  xwayland-mutter  with XWayland: the program started with only DISPLAY set
mutter alone (no shell) offers no screenshot (its screen cast needs
PipeWire): the program's Wayland trace shows what it attaches, and on
XWayland the window's _XWAYLAND_ALLOW_COMMITS says whether mutter lets its
frames through. Input comes through mutter's remote-desktop interface
(org.gnome.Mutter.RemoteDesktop), whose session holds a virtual pointer and
keyboard for as long as its D-Bus connection stays open: the pointer is
moved relative to where it is, so each click first pushes it into the
top-left corner. The focus moves to a second program's window (mutter
activates a new window) and back when that one ends. Super+F is the
full-screen toggle (set in a settings file of the row's own: GNOME leaves
it unbound); mutter without a shell has nothing that brings a minimised
window back, so nothing minimises here. MUTTER_DEBUG in the test's
environment (topics such as x11,window-state,window-ops,geometry) is handed
to mutter, and the scratch folder with its log (mutter.log) is then kept.
On XWayland a failure's report tells the window's state and place at the
first look and at the failure."""

import os
import re
import time

from desktop import Desktop
from processes import Cannot, Failure, must_run, need, run, wait_until
from screenshots import ppm_of
from test_user import Runtime
from x_servers import find_x_window, start_session_bus, x_environment, x_window_geometry
from session_bus import BusError, Connection

REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
SUPER, KEY_F = 0xFFEB, 0x66  # keysyms
KEY_H, ALT, TAB, F4, ESCAPE = 0x68, 0xFFE9, 0xFF09, 0xFFC1, 0xFF1B
# A name gnome-shell's screenshot interface answers, from 43 to 51 alike.
SCREENSHOT_CALLER = "org.gnome.SettingsDaemon.MediaKeys"
SHELL_SCREENSHOT = ("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot")
LEFT_BUTTON = 0x110


def debug_words():
    """MUTTER_DEBUG=... where the test was given one, for mutter's log."""
    topics = os.environ.get("MUTTER_DEBUG")
    return [f"MUTTER_DEBUG={topics}"] if topics else []


class Mutter(Desktop):
    width = 1280
    height = 1024
    compositor = "mutter"
    xwayland = False  # the program runs under mutter's XWayland

    def more_environment(self):
        """More VAR=VALUE words for the compositor."""
        return []

    def start(self):
        need(self.compositor, "weston-flower")
        self.wayland = not self.xwayland
        if not self.wayland:
            need("Xwayland", "xprop", "xwininfo", "xdotool")
        self.runtime = Runtime(self.session, as_user=False)
        self.bus_address = start_session_bus(self.session)
        if debug_words():
            self.session.keep_work = True
            print(f"note: {self.row}: mutter's log is kept: {self.session.log('mutter')}")
        config = self.runtime.folder / "config"
        (config / "glib-2.0" / "settings").mkdir(parents=True)
        # Banners off: gnome-shell tells, in a banner held back while a
        # full-screen window is in front, that "Screen Lock disabled" (no
        # GNOME display manager here), which then shows and goes while the
        # program's window is minimised.
        (config / "glib-2.0" / "settings" / "keyfile").write_text(
            "[org/gnome/desktop/wm/keybindings]\ntoggle-fullscreen=['<Super>f']\n"
            "[org/gnome/desktop/notifications]\nshow-banners=false\n")
        command = [self.compositor, "--wayland", "--headless", f"--virtual-monitor={self.width}x{self.height}",
                   "--wayland-display=wayland-sparkvale"]
        if self.wayland:
            command.append("--no-x11")
        mutter = self.session.start(self.runtime.command(f"DBUS_SESSION_BUS_ADDRESS={self.bus_address}",
                                                         f"HOME={self.runtime.folder}", f"XDG_CONFIG_HOME={config}",
                                                         "GSETTINGS_BACKEND=keyfile", *self.more_environment(),
                                                         *debug_words(),
                                                         *command), "mutter")
        self.bus = Connection(self.bus_address)

        def ready():
            if mutter.poll() is not None:
                raise Failure("mutter ended at start-up")
            (owned,) = self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "NameHasOwner", "s", REMOTE_DESKTOP)
            return owned and (self.runtime.folder / "wayland-sparkvale").exists()

        if not wait_until(20, ready):
            raise Failure("mutter did not come up (no Wayland socket or no remote-desktop interface)")
        self.display = None
        if not self.wayland:
            log = self.session.log("mutter")
            found = wait_until(20, lambda: re.search(r"Using public X11 display (:\d+)", log.read_text(errors="replace")))
            if found is None:
                raise Failure("mutter started no XWayland")
            self.display = found[1]
            # Only the holders of mutter's cookie may connect, as the
            # programs of a GNOME session do (it hands them XAUTHORITY).
            cookie = wait_until(5, lambda: next(self.runtime.folder.glob(".mutter-Xwaylandauth.*"), None))
            if cookie is None:
                raise Failure("mutter wrote no XAUTHORITY file for its XWayland")
            self.x_env = x_environment(self.display, XAUTHORITY=str(cookie))
            # mutter names its X display before its window manager there is
            # up: a program that maps its window in between finds no window
            # manager, and mutter then takes over a window already mapped,
            # without the full screen it asked for. The checks are of the
            # program on a desktop that is up.
            if wait_until(20, self.window_manager_up, 0.05) is None:
                raise Failure("mutter's window manager did not come up on its XWayland")
        (path,) = self.remote("CreateSession", path="/org/gnome/Mutter/RemoteDesktop",
                              interface=REMOTE_DESKTOP)
        self.input = path
        self.remote("Start")
        self.app_window = None
        self.first_look = None
        self.started()

    def started(self):
        """What the desktop does once up, before the program starts."""

    def window_manager_up(self):
        """The XWayland's root names a window manager's check window."""
        shown = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.x_env).stdout
        return re.search(r"window id # 0x[0-9a-f]+", shown) is not None

    def remote(self, method, signature="", *arguments, path=None, interface=REMOTE_DESKTOP + ".Session"):
        try:
            return self.bus.call(REMOTE_DESKTOP, path or self.input, interface, method, signature, *arguments)
        except BusError as error:
            raise Failure(f"mutter's remote desktop: {method}: {error}") from error

    def client_env(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        env["XDG_RUNTIME_DIR"] = str(self.runtime.folder)
        if self.wayland:
            env["WAYLAND_DISPLAY"] = "wayland-sparkvale"
        else:
            env["DISPLAY"] = self.display
            env["XAUTHORITY"] = self.x_env["XAUTHORITY"]
        return env

    def launch(self, program):
        self.app_window = None
        return self.start_client(program, self.client_env())

    def click(self, x, y):
        # Into the corner by steps (one long jump can land outside every
        # monitor, where mutter drops the motion), then to the point; the
        # program takes the pointer that the session's start added a moment
        # before, so the first motions are only for it to see.
        for _ in range(30):
            self.remote("NotifyPointerMotionRelative", "dd", -100.0, -100.0)
        time.sleep(0.3)
        self.remote("NotifyPointerMotionRelative", "dd", float(x), float(y))
        time.sleep(0.2)
        self.remote("NotifyPointerButton", "ib", LEFT_BUTTON, True)
        time.sleep(0.05)
        self.remote("NotifyPointerButton", "ib", LEFT_BUTTON, False)

    def keys(self, *keysyms):
        """Presses the keys in turn and lets them go in reverse, as a chord."""
        for keysym in keysyms:
            self.remote("NotifyKeyboardKeysym", "ub", keysym, True)
            time.sleep(0.05)
        for keysym in reversed(keysyms):
            self.remote("NotifyKeyboardKeysym", "ub", keysym, False)

    def focus_away(self):
        env = {k: v for k, v in self.client_env().items() if k not in ("DISPLAY", "XAUTHORITY")}
        env["WAYLAND_DISPLAY"] = "wayland-sparkvale"
        self.start_elsewhere(["weston-flower"], 0.5, env=env)

    def focus_back(self):
        self.stop_elsewhere()

    def minimise(self):
        raise Cannot("mutter without a shell has nothing that brings a minimised window back")

    def toggle_fullscreen(self):
        self.keys(SUPER, KEY_F)

    def window(self):
        if self.app_window is None:
            self.app_window = find_x_window("^Sparkvale$", 5, env=self.x_env)
            if self.app_window is None:
                raise Failure(f"{self.row}: the program's window is not shown")
            self.first_look = self.window_report()
        return self.app_window

    def window_report(self):
        """The window's _NET_WM_STATE and place as the X server has them."""
        state = run(["xprop", "-id", self.app_window, "_NET_WM_STATE"], env=self.x_env).stdout.strip()
        return f"{state.partition('=')[2].strip() or 'no state'}, at {x_window_geometry(self.app_window, env=self.x_env)}"

    def failure_note(self):
        if self.wayland or self.app_window is None:
            return ""
        return f" (the window at the first look: {self.first_look}; now: {self.window_report()})"

    def window_geometry(self):
        if self.wayland:
            return None
        return x_window_geometry(self.window(), env=self.x_env)

    def close_request(self):
        if self.wayland:
            raise Cannot("mutter without a shell has no command for a close request")
        must_run([str(self.tools / "x_close_request"), self.window()], "the close request", env=self.x_env)

    def check_shown(self):
        if self.wayland:
            return None
        # mutter's frame synchronisation for XWayland windows: while it sets
        # the window's _XWAYLAND_ALLOW_COMMITS to 0, XWayland holds the
        # window's frames back and it is not shown (without the property,
        # as on testdraw2's window, they go through).
        def held_back():
            return re.search(r"= 0\b", run(["xprop", "-id", self.window(), "_XWAYLAND_ALLOW_COMMITS"],
                                            env=self.x_env).stdout)

        if wait_until(2, lambda: not held_back(), 0.1) is None:
            raise Failure(f"{self.row}: mutter holds the window's frames back: _XWAYLAND_ALLOW_COMMITS stays 0")
        return "_XWAYLAND_ALLOW_COMMITS not 0"


class MutterXWayland(Mutter):
    """With XWayland the program's window is an X window, whose contents the
    X server hands out: its screenshot is the window's, which mutter shows
    once it lets the window's frames through (check_shown)."""

    xwayland = True

    def screenshot(self):
        self.check_shown()
        return ppm_of(["import", "-window", self.window(), "-depth", "8", "ppm:-"], env=self.x_env)


class GnomeShell(Mutter):
    """wayland-gnome-shell: GNOME's shell on mutter, headless, with the same
    monitor, bus and remote-desktop input as mutter alone. It wants a system
    bus too (a bus of the test's own stands for it), starts in its overview,
    which a user leaves with Esc, and has what mutter alone lacks: its
    screenshot interface (org.gnome.Shell.Screenshot, which answers only
    the holders of a few names: the test takes the one of GNOME's media-keys
    daemon, whose Print key asks it for screenshots, on the session bus;
    gnome-screenshot's org.gnome.Screenshot was one of them up to 48, not in
    51), a
    way back for a minimised window (Alt+Tab) and GNOME's stock key
    bindings: Super+H minimises, Alt+F4 is the close request."""

    compositor = "gnome-shell"

    def more_environment(self):
        return [f"DBUS_SYSTEM_BUS_ADDRESS={start_session_bus(self.session, 'system-bus')}"]

    def started(self):
        log = self.session.log("mutter")
        if not wait_until(30, lambda: "GNOME Shell started" in log.read_text(errors="replace")):
            raise Failure("gnome-shell did not say it started")
        (owner,) = self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "RequestName", "su", SCREENSHOT_CALLER, 4)
        if owner != 1:
            raise Failure(f"the test could not take the name {SCREENSHOT_CALLER} ({owner})")
        time.sleep(2)  # the overview's opening animation
        self.keys(ESCAPE)
        time.sleep(1)

    def screenshot(self):
        path = self.runtime.folder / "screenshot.png"
        try:
            success, _ = self.bus.call(*SHELL_SCREENSHOT, "Screenshot", "bbs", False, False, str(path))
        except BusError as error:
            raise Failure(f"gnome-shell took no screenshot: {error}") from error
        if not success:
            raise Failure("gnome-shell took no screenshot")
        return ppm_of(["convert", str(path), "-depth", "8", "ppm:-"])

    def minimise(self):
        self.keys(SUPER, KEY_H)

    def restore(self):
        self.keys(ALT, TAB)

    def close_request(self):
        self.keys(ALT, F4)


ROWS = {"wayland-mutter": Mutter, "xwayland-mutter": MutterXWayland, "wayland-gnome-shell": GnomeShell}
