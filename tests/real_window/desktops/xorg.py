"""X11 rows on screens that are not one fixed Xvfb, each with openbox:
  x11-xorg-randr             a real Xorg with the dummy video driver, one
                             1280 x 1024 output whose mode the user changes
                             while the program runs (xrandr -s 1024x768 and
                             back, as the display settings do)
  x11-two-monitors           the same Xorg with two 1280 x 1024 outputs side
                             by side (a 2560 x 1024 screen)
  x11-two-monitors-declared  an Xvfb 2560 x 1024 screen declared as two
                             1280 x 1024 monitors (RandR 1.5, xrandr
                             --setmonitor), as a user of one wide display
                             splits it
On the two-monitor rows the pointer starts on the left monitor, where the
window manager then places the program, and the checks look at that
monitor: width and height are the monitor's. Xorg needs root to run with a
configuration file of the test's own."""

import os

from processes import Cannot, Skip, must_run, need, run
from x_servers import start_x_server, start_xvfb
from x11 import X11Desktop

DUMMY_CONFIG = """\
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1280x1024" "1024x768"
    Virtual 2560 1024
  EndSubSection
EndSection
"""


class XorgDesktop(X11Desktop):
    """x11-xorg-randr: one output whose mode changes."""

    width = 1280
    height = 1024
    window_manager_row = "x11-openbox"

    def start_server(self):
        need("xrandr")
        display = self.start_display()
        monitors = self.xrandr(display, "--listmonitors").stdout
        print(f"note: {self.row}: {' '.join(monitors.split())}")
        return display

    def start_display(self):
        need("Xorg")
        if not os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"):
            raise Skip("the dummy video driver is not installed (scripts/setup.sh installs it)")
        if os.getuid() != 0:
            raise Skip("Xorg runs a configuration of the test's own only for root")
        config = self.session.work / "xorg.conf"
        config.write_text(DUMMY_CONFIG)
        return start_x_server(self.session, ["Xorg", "-config", str(config), "-logfile",
                                             str(self.session.log("xorg")), "-novtswitch", "-sharevts"], "xorg-output")

    def xrandr(self, display, *words):
        return must_run(["xrandr", "--display", display, *words], f"xrandr {' '.join(words)}")

    def change_mode(self, width, height):
        """The screen's mode changed, as in the display settings."""
        self.xrandr(self.display, "-s", f"{width}x{height}")
        self.width, self.height = width, height


class TwoMonitors(XorgDesktop):
    """x11-two-monitors: the same Xorg with a second output to the right."""

    def start_display(self):
        display = super().start_display()
        self.xrandr(display, "--addmode", "DUMMY1", f"{self.width}x{self.height}")
        self.xrandr(display, "--output", "DUMMY1", "--mode", f"{self.width}x{self.height}", "--right-of", "DUMMY0")
        return display

    def start_server(self):
        display = super().start_server()
        # The window manager places the program on the monitor with the
        # pointer: the left one.
        run(["xdotool", "mousemove", "100", "100"], env={**os.environ, "DISPLAY": display})
        return display

    def monitors(self):
        return [(self.width, self.height, 0, 0), (self.width, self.height, self.width, 0)]

    def change_mode(self, width, height):
        raise Cannot("its screen has no other modes")


class TwoMonitorsDeclared(TwoMonitors):
    """x11-two-monitors-declared: one wide Xvfb screen declared as two
    monitors."""

    def start_display(self):
        need("Xvfb")
        display = start_xvfb(self.session, 2 * self.width, self.height)
        # The left one takes the place of the output's own monitor.
        for name, x, output in (("left", 0, "screen"), ("right", self.width, "none")):
            self.xrandr(display, "--setmonitor", name, f"{self.width}/339x{self.height}/271+{x}+0", output)
        return display


ROWS = {"x11-xorg-randr": XorgDesktop, "x11-two-monitors": TwoMonitors,
        "x11-two-monitors-declared": TwoMonitorsDeclared}
