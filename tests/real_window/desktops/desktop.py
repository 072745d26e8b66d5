"""The desktop a row runs: a row's file (x11.py, sway.py, ...) subclasses
Desktop and says only how its desktop starts, clicks, closes, moves the
focus, minimises and toggles the full screen; what it cannot do raises
Cannot."""

import pathlib

from processes import Cannot, Failure, wait_until
from program import ChildApp


class Desktop:
    """One desktop of the matrix. A row's file says how its desktop does each
    action; the defaults say it cannot."""

    # Set by start(): the screen's size, and where the program cannot run
    # at all, the text of the one line it must end with.
    width = 0
    height = 0
    refuses = None
    wayland = False  # the program runs on Wayland natively here
    elsewhere = None  # the second program that has the focus (start_elsewhere)

    # Set by the checks before a launch: the program traces its Wayland
    # requests (WAYLAND_DEBUG=1) on stderr, for BufferLog.
    trace = False

    def __init__(self, row, session, tools):
        self.row = row
        self.session = session
        self.tools = pathlib.Path(tools) if tools else None
        self.out = session.work / "app.out"
        self.err = session.work / "app-errors.log"

    def start(self):
        raise NotImplementedError

    def launch(self, program):
        """Starts the program as a user of the desktop would; an App."""
        raise NotImplementedError

    # Set by a check before a launch: more VAR=VALUE words for the program.
    launch_words = ()

    def trace_words(self):
        """The VAR=VALUE words that make the program trace, where asked, and
        the check's own."""
        return (["WAYLAND_DEBUG=1"] if self.trace else []) + list(self.launch_words)

    def start_client(self, program, env):
        """Starts the program as the desktop's user would from a terminal:
        with SIGINT at its default (a background job of a script starts with
        it ignored), tracing where asked; an App."""
        process = self.session.start(["env", "--default-signal=INT", *self.trace_words(), program], "app",
                                     stdout=self.out, stderr=self.err, env=env)
        return ChildApp(process, self.err)

    def start_elsewhere(self, argv, seconds, env=None):
        """Starts a second program, whose new window the desktop activates
        in front of the program's; fails where it ends within the seconds
        given."""
        self.elsewhere = self.session.start(argv, "elsewhere", env=env)
        if wait_until(seconds, lambda: self.elsewhere.poll() is not None):
            raise Failure("the other program ended at once")

    def stop_elsewhere(self):
        """Ends the second program: the desktop gives the focus back."""
        if self.elsewhere is None:
            raise Failure("no other program to end")
        self.session.stop(self.elsewhere)
        self.elsewhere = None

    # Where a desktop that has a screenshot interface takes none here: why,
    # for the checks that cannot be done without one.
    screenshot_absence = None

    def failure_note(self):
        """More words for a failure's report: what the desktop told of the
        program's window ("" where it tells nothing)."""
        return ""

    def has_screenshot(self):
        return type(self).screenshot is not Desktop.screenshot

    def screenshot(self):
        """The whole screen as an Image."""
        raise Cannot("it offers no screenshot")

    def check_shown(self):
        """A desktop's own sign that the window is shown (where no
        screenshot shows it); fails with the reason, else a note."""
        return None

    def click(self, x, y):
        raise Cannot("it offers no way to click")

    def close_request(self):
        raise Cannot("it has no command for a close request")

    def focus_away(self):
        raise Cannot("it cannot move the focus away")

    def focus_back(self):
        raise Cannot("it cannot move the focus back")

    def minimise(self):
        raise Cannot("it has no minimised windows")

    def restore(self):
        """Back from minimised: as the focus coming back, unless said."""
        self.focus_back()

    def toggle_fullscreen(self):
        raise Cannot("it has no full-screen toggle")

    def remove_keyboard(self):
        """Takes the seat's only keyboard away, as a person unplugs one,
        and returns once the seat has none."""
        raise Cannot("it has no keyboard on its seat to take away")

    def compositor_process(self):
        """The compositor's process (a Popen), which a check may stop and
        continue as a hung compositor would."""
        raise Cannot("its compositor is not one process of the test's")

    def idle_inhibitors(self):
        """What the compositor says of the program's window's idle
        inhibitors: (whether one of the program's is on it, whether the
        compositor lets it keep the screen awake now), or None where the
        window is not in its tree yet."""
        raise Cannot("it does not tell of idle inhibitors")

    def start_screen_saver(self):
        """A session bus for the programs launched from here on, with the
        stand-in screen saver (screen_saver_service) on it; the file where
        the stand-in writes each call it answers."""
        raise Cannot("it has no session bus of its own for the program")

    def monitors(self):
        """Where the screen is several monitors: each one's (width, height,
        x, y); else None."""
        return None

    def change_mode(self, width, height):
        raise Cannot("its screen has no other modes")

    def window_geometry(self):
        """(width, height, x, y) of the program's window as the desktop
        knows it, or None where it does not tell."""
        return None

    # The screen's size in the surface coordinates the compositor's
    # configures carry, where that is not its size in device pixels (a
    # scaled output).
    logical = None

    def buffer_size(self):
        """Where the output is scaled: the size every buffer of the
        program's must have once full screen (the device's pixels, not the
        viewport's destination); else None."""
        return None
