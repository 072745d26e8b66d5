"""The x11-* rows: a private Xvfb, 1024 x 600, with a session bus and one
window manager with its stock settings in a home folder of its own (or
none), and the desktop actions done the way a user of that desktop does
them. xdotool's --sync waits for good when a window manager refuses a
request: each is bounded."""

import re
import time

from desktop import Desktop
from processes import Cannot, Failure, Skip, must_run, need, run, wait_until
from screenshots import x_screenshot
from x_servers import find_x_window, start_session_bus, start_xvfb, x_environment, x_window_geometry

# The command that starts each window manager with its stock settings, as
# its Debian package installs it.
WINDOW_MANAGERS = {
    "x11-openbox": ["openbox", "--sm-disable"],
    "x11-xfwm4": ["xfwm4", "--compositor=off"],  # no compositing on a plain Xvfb
    "x11-fluxbox": ["fluxbox"],
    "x11-awesome": ["awesome"],
    "x11-icewm": ["icewm"],
    "x11-twm": ["twm"],
    "x11-metacity": ["metacity"],
    "x11-i3": ["i3"],
    "x11-jwm": ["jwm"],
    "x11-herbstluftwm": ["herbstluftwm"],
    "x11-matchbox": ["matchbox-window-manager"],
    "x11-kwin": ["kwin_x11", "--replace"],
    "x11-mutter": ["mutter", "--x11", "--replace"],
    # GNOME's shell on X11; it wants a system bus too, and starts in its
    # overview, which a user leaves with Esc.
    "x11-gnome-shell": ["gnome-shell", "--x11", "--replace"],
    "x11-none": None,
}

# mutter and GNOME's shell from 49 on may be built without their X11 session
# (49 left it to a build option, later releases removed it: "Unknown option
# --x11"); without it they run on Wayland only, as the wayland-mutter and
# wayland-gnome-shell rows do. Up to 48 it is always there.
LAST_WITH_X11_SESSION = {"mutter": 48, "gnome-shell": 48}


def major_version(tool):
    """The major version that `TOOL --version` prints ("mutter 51.0",
    "GNOME Shell 51.0"), or None."""
    found = re.search(r"(\d+)\.\d+", run([tool, "--version"]).stdout)
    return int(found.group(1)) if found else None


class X11Desktop(Desktop):
    """An X server with a window manager. Subclasses (xorg.py) start
    another server; start_server returns its DISPLAY."""

    width = 1024
    height = 600
    window_manager_row = None  # the WINDOW_MANAGERS entry, where not the row's own

    def start_server(self):
        need("Xvfb")
        return start_xvfb(self.session, self.width, self.height)

    def start(self):
        wm_command = WINDOW_MANAGERS[self.window_manager_row or self.row]
        need("xdotool", "xprop", "xwininfo", "xmessage", "import", "xdpyinfo")
        if wm_command:
            need(wm_command[0], "wmctrl", "dbus-daemon")
            last = LAST_WITH_X11_SESSION.get(wm_command[0])
            version = major_version(wm_command[0]) if last else None
            if last and version is not None and version > last and \
                    "--x11" not in run([wm_command[0], "--help"]).stdout:
                raise Skip(f"{wm_command[0]} {version} is built without its X11 session (its --help has no --x11)")
        self.display = self.start_server()
        # As a user of the desktop starts it: only DISPLAY names a display,
        # and the program chooses its own driver.
        self.env = x_environment(self.display)
        self.ewmh = False
        self.wm = None
        self.app_window = None
        self.helper = None
        if not wm_command:
            return
        # A session bus, as every desktop session has one (xfwm4 ends at
        # once without it; the others use it where it is there).
        self.env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(self.session)
        home = self.session.work / "home"
        home.mkdir()
        wm_env = {**self.env, "HOME": str(home), **self.window_manager_needs()}
        self.wm = self.session.start(wm_command, "wm", env=wm_env)
        # Started means managing windows: a probe window gets the WM_STATE
        # that every window manager, old or new, puts on the windows it
        # manages. A window mapped while the window manager is still starting
        # may be missed, as on any desktop, so a probe that stays unmanaged is
        # tried again.
        if not any(self._probe_managed() for _ in range(5)):
            raise Failure(f"{self.row}: the window manager does not manage windows")
        self.ewmh = "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout
        self.after_window_manager_started()
        # Tiling window managers lay out new windows a moment after managing them.
        time.sleep(0.2)

    def window_manager_needs(self):
        """More of the window manager's environment than the display."""
        return {}

    def after_window_manager_started(self):
        """What a user does first on this desktop, once it manages windows."""

    def x(self, *argv, timeout=20):
        return run(list(argv), env=self.env, timeout=timeout)

    def _probe_managed(self):
        """True once a new window is managed, within 2 s."""
        probe = self.session.start(["xmessage", "-name", "probe", "-title", "probe", "-geometry", "120x40+0+0",
                                    "probe"], "probe", env=self.env)

        def managed():
            if self.wm.poll() is not None:
                raise Failure(f"{self.row}: the window manager ended at start-up")
            return any("window state" in self.x("xprop", "-id", window, "WM_STATE").stdout
                       for window in self.x("xdotool", "search", "--name", "^probe$").stdout.split())

        result = wait_until(2, managed)
        self.session.stop(probe)
        # Gone, so that no later search finds it.
        wait_until(2, lambda: not self.x("xdotool", "search", "--name", "^probe$").stdout.split())
        return result

    def launch(self, program):
        self.app_window = None
        return self.start_client(program, self.env)

    def window(self):
        """The program's window once shown (and kept: a minimised window is
        no longer visible)."""
        if self.app_window is None:
            self.app_window = find_x_window("^Sparkvale$", 5, env=self.env)
            if self.app_window is None:
                raise Failure(f"{self.row}: the program's window is not shown")
        return self.app_window

    def screenshot(self):
        return x_screenshot(self.display)

    def click(self, x, y):
        self.must("xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "click", "1")

    def must(self, *argv, timeout=20):
        must_run(list(argv), f"{self.row}: {' '.join(argv)}", env=self.env, timeout=timeout)

    def focus_away(self):
        self.helper = self.session.start(["xmessage", "-title", "sparkvale-elsewhere", "-geometry", "200x80+20+400",
                                          "sparkvale-elsewhere"], "elsewhere", env=self.env)
        helper = find_x_window("^sparkvale-elsewhere$", 20, env=self.env)
        if helper is None:
            raise Failure(f"{self.row}: the other window did not appear")
        if self.ewmh and self.x("xdotool", "windowactivate", "--sync", helper, timeout=10).returncode == 0:
            return
        self.must("xdotool", "windowfocus", "--sync", helper, timeout=10)

    def focus_back(self):
        window = self.window()
        if self.ewmh:
            self.must("xdotool", "windowactivate", "--sync", window, timeout=10)
        else:
            # Without the window manager's activation: map it again (which
            # brings back a minimised one) and give it the keyboard.
            self.must("xdotool", "windowmap", "--sync", window, timeout=10)
            self.must("xdotool", "windowraise", window)
            self.must("xdotool", "windowfocus", "--sync", window, timeout=10)
        if self.helper is not None:
            self.session.stop(self.helper)
            self.helper = None

    def minimise(self):
        # Minimising is the window manager's: with none, nothing can.
        if self.wm is None:
            raise Cannot("no window manager, nothing minimises")
        self.must("xdotool", "windowminimize", "--sync", self.window(), timeout=10)

    def close_request(self):
        # As a title bar's close button: through the window manager where it
        # speaks the conventions, else WM_DELETE_WINDOW sent to the window.
        tool = [str(self.tools / "x_close_request")] + ([] if self.ewmh else ["--direct"])
        self.must(*tool, self.window())

    def window_geometry(self):
        return x_window_geometry(self.window(), env=self.env)

    def toggle_fullscreen(self):
        if not self.ewmh:
            raise Cannot("it knows no full-screen requests")
        self.must("wmctrl", "-i", "-r", self.window(), "-b", "toggle,fullscreen")


class I3Desktop(X11Desktop):
    """i3 keeps a full-screen window in front of any other on its workspace,
    and has no minimised windows: its users change workspaces."""

    def focus_away(self):
        self.must("i3-msg", "-q", "workspace", "2")

    def focus_back(self):
        self.must("i3-msg", "-q", "workspace", "1")

    def minimise(self):
        raise Cannot("i3 has no minimised windows")


class GnomeShellDesktop(X11Desktop):
    """GNOME's shell on X11 wants a system bus too, and starts in its
    overview, which a user leaves with Esc."""

    def window_manager_needs(self):
        # A bus of the test's own stands for the system's. Its settings in a
        # file of the row's own, banners off: gnome-shell 48 tells, in a
        # banner held back while a full-screen window is in front, that
        # "Screen Lock disabled" (no GNOME display manager here), which then
        # shows and goes while the program's window is minimised.
        config = self.session.work / "gnome-config"
        settings = config / "glib-2.0" / "settings"
        settings.mkdir(parents=True, exist_ok=True)
        (settings / "keyfile").write_text("[org/gnome/desktop/notifications]\nshow-banners=false\n")
        return {"DBUS_SYSTEM_BUS_ADDRESS": start_session_bus(self.session, "system-bus"),
                "GSETTINGS_BACKEND": "keyfile", "XDG_CONFIG_HOME": str(config)}

    def after_window_manager_started(self):
        """Esc once the overview is open (its opening animation over) and has
        the keyboard."""
        log = self.session.log("wm")
        if not wait_until(20, lambda: "GNOME Shell started" in log.read_text(errors="replace")):
            raise Failure(f"{self.row}: gnome-shell did not say it started")
        time.sleep(2)
        self.x("xdotool", "key", "Escape")
        time.sleep(1)


# Each window manager's row, with a desktop of its own where it has quirks.
QUIRKS = {"x11-i3": I3Desktop, "x11-gnome-shell": GnomeShellDesktop}
ROWS = {row: QUIRKS.get(row, X11Desktop) for row in WINDOW_MANAGERS}
