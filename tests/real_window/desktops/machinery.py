"""What every row of the desktop matrix shares: a scratch folder, the
processes a row starts (tracked, and always stopped: SIGTERM, then SIGKILL
5 s later), private X servers and session buses, the unprivileged user that
sway, cage and the other compositors that refuse root run as, the program
started as a desktop starts it, raw screenshots and the one count of lit
pixels the checks are made of, and polling waits (none sleeps a fixed time
for what it waits for).

A row's file (x11.py, sway.py, ...) subclasses Desktop and says only how its
desktop starts, clicks, closes, moves the focus, minimises and toggles the
full screen; what it cannot do raises Cannot."""

import hashlib
import os
import pathlib
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib


class Failure(Exception):
    """A check failed: "FAIL: text", the logs' tails, status 1."""


class Skip(Exception):
    """A tool the row needs is missing: "SKIP: text", status 77."""


class Cannot(Exception):
    """The desktop has no way to do an action: the check says so and goes on."""


def now_ms():
    return time.monotonic_ns() // 1_000_000


def end_limit_ms():
    """How long the program may take to end once told: 2 s, times
    SPARKVALE_TEST_TIME_SCALE (the sanitizer build's tests set 3)."""
    return 2000 * int(os.environ.get("SPARKVALE_TEST_TIME_SCALE", "1"))


def wait_until(seconds, condition, interval=0.05):
    """Calls condition until it returns something true; returns that, or
    None once seconds have passed."""
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            raise Skip(f"{tool} is not installed (scripts/setup.sh installs it)")


def run(argv, timeout=20, **options):
    """Runs a short command; its completed process (output as text)."""
    try:
        return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL,
                              **options)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(argv, 124, "", f"{argv[0]} did not return within {timeout} s")


def must_run(argv, what, **options):
    """Runs a short command that must succeed (run's options); fails with
    WHAT and the start of what the command said."""
    done = run(argv, **options)
    if done.returncode != 0:
        raise Failure(f"{what} failed: {(done.stdout + done.stderr).strip()[:300]}")
    return done


def cpu_ticks(pid):
    """The process's user + system CPU time so far, in clock ticks, or None."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = stat.rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK")


# --- Processes ------------------------------------------------------------


class Session:
    """The row's scratch folder and the processes it started. Each process
    runs in a process group of its own, so that stopping it also stops what
    it started (a compositor's XWayland, dbus-run-session's bus)."""

    def __init__(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="sparkvale-desktop."))
        self.keep_work = False
        self._processes = []  # (Popen, name)
        self._foreign = []  # PIDs of programs a compositor started for us

    def log(self, name):
        return self.work / f"{name}.log"

    def start(self, argv, name, stdout=None, stderr=None, env=None, pass_fds=(), stdin=subprocess.DEVNULL):
        """Starts argv in the background; its output goes to name.log unless
        stdout/stderr name other files."""
        files = [open(path, "wb") for path in (stdout, stderr) if path is not None]
        log = open(self.log(name), "ab") if stdout is None or stderr is None else None
        out = files.pop(0) if stdout is not None else log
        err = files[0] if stderr is not None else log
        try:
            process = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=err, env=env, pass_fds=pass_fds,
                                       start_new_session=True)
        except OSError as error:
            raise Failure(f"cannot start {argv[0]}: {error}") from error
        finally:
            for stream in {out, err}:
                stream.close()
        self._processes.append((process, name))
        return process

    def adopt(self, pid):
        """A program that another tracked process started (a compositor's
        child): stopped first, by its PID, while it still runs."""
        self._foreign.append(pid)

    def stop(self, process, seconds=5):
        """SIGTERM to the process's group, SIGKILL once seconds have passed."""
        if process.poll() is None:
            _signal_group(process.pid, signal.SIGTERM)
            try:
                process.wait(seconds)
            except subprocess.TimeoutExpired:
                print(f"note: {process.args[0]} (pid {process.pid}) still ran {seconds} s after SIGTERM; SIGKILL",
                      file=sys.stderr)
                _signal_group(process.pid, signal.SIGKILL)
                process.wait()
        # What the group's leader left behind (a child that ignores the end
        # of its parent) goes too.
        _signal_group(process.pid, signal.SIGKILL)

    def stop_all(self):
        # The program goes before its compositor, and for good if it must: a
        # program whose compositor ends under it can be left looping in
        # libdecor, deaf to SIGTERM.
        for pid in self._foreign:
            _stop_foreign(pid)
        self._foreign = []
        for process, _ in self._processes:
            if process.poll() is None:
                _signal_group(process.pid, signal.SIGTERM)
        deadline = time.monotonic() + 5
        for process, name in self._processes:
            try:
                process.wait(max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                print(f"note: {name} (pid {process.pid}) still ran 5 s after SIGTERM; SIGKILL", file=sys.stderr)
            _signal_group(process.pid, signal.SIGKILL)
            process.wait()
        self._processes = []
        if not self.keep_work:
            shutil.rmtree(self.work, ignore_errors=True)

    def tails(self):
        """The last 20 lines of each log, for a failure's report."""
        text = []
        for log in sorted(self.work.glob("*.log")):
            try:
                lines = log.read_text(errors="replace").splitlines()
            except OSError:
                continue
            if lines:
                text.append(f"--- {log}")
                text.extend(lines[-20:])
        return "\n".join(text)


def _signal_group(pid, number):
    try:
        os.killpg(pid, number)
    except (ProcessLookupError, PermissionError):
        pass


def _stop_foreign(pid):
    if not _alive(pid):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    if wait_until(2, lambda: not _alive(pid)) is None:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def _alive(pid):
    """True while PID runs and is no zombie."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat.rsplit(")", 1)[1].split()[0] != "Z"


# --- The program ----------------------------------------------------------


class App:
    """The program on the desktop: its PID, whether it runs, how it ended."""

    def __init__(self, pid, err):
        self.pid = pid
        self.err = err  # its stderr's file
        self.status = None

    def running(self):
        raise NotImplementedError

    def wait_exit(self, seconds):
        """The exit status once it has ended within seconds, else None."""
        raise NotImplementedError

    def errors(self, limit=600):
        """What it wrote on stderr, apart from a WAYLAND_DEBUG trace."""
        return without_wayland_debug(self.stderr())[:limit]

    def stderr(self):
        return self.err.read_text(errors="replace") if self.err.exists() else ""

    def cpu_ticks(self):
        return cpu_ticks(self.pid)


class ChildApp(App):
    """Started by the test itself."""

    def __init__(self, process, err):
        super().__init__(process.pid, err)
        self.process = process

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, seconds):
        try:
            self.status = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None
        if self.status < 0:
            self.status = 128 - self.status  # as a shell reports a signal
        return self.status


class LaunchedApp(App):
    """Started by the compositor through a launcher script (launcher()),
    which notes the program's status in a file once it ends."""

    def __init__(self, pid, err, status_file):
        super().__init__(pid, err)
        self.status_file = status_file

    def running(self):
        return not self._status_written() and _alive(self.pid)

    def _status_written(self):
        try:
            return self.status_file.read_text().strip() != ""
        except OSError:
            return False

    def wait_exit(self, seconds):
        if wait_until(seconds, self._status_written, 0.02) is None:
            return None
        self.status = int(self.status_file.read_text())
        return self.status


SANITIZER_VARIABLES = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


def sanitizer_words():
    """The sanitizers' settings of the caller, as VAR=VALUE words, for a
    program that a compositor starts in its clean environment."""
    return [f"{name}={os.environ[name]}" for name in SANITIZER_VARIABLES if os.environ.get(name)]


def launcher(folder, out, err, environment, argv):
    """Writes folder/launch, the script a compositor runs: it starts argv
    with SIGINT at its default (a background job starts with it ignored),
    with the env words given (-u NAME, NAME=VALUE), notes the PID in
    folder/app.pid, waits and notes the status in folder/app.status."""
    for name in ("app.pid", "app.status"):
        (folder / name).unlink(missing_ok=True)
    # env's options come before its first NAME=VALUE: after one, an argument
    # with a "=" in it is taken for another variable.
    words = " ".join(shlex.quote(word) for word in ["env", "--default-signal=INT", *environment, *argv])
    script = folder / "launch"
    script.write_text("#!/bin/bash\n"
                      "cd / || exit 1\n"
                      f"{words} >{shlex.quote(str(out))} 2>{shlex.quote(str(err))} </dev/null &\n"
                      f"echo $! >{shlex.quote(str(folder / 'app.pid'))}\n"
                      "wait $!\n"
                      f"echo $? >{shlex.quote(str(folder / 'app.status'))}\n")
    script.chmod(0o755)
    out.write_text("")
    err.write_text("")
    return script


def launched_app(session, folder, err, seconds=10):
    """The LaunchedApp once the launcher in folder has noted its PID."""
    pid_file = folder / "app.pid"

    def pid():
        try:
            return int(pid_file.read_text())
        except (OSError, ValueError):
            return None

    found = wait_until(seconds, pid)
    if found is None:
        raise Failure("the program was not started")
    session.adopt(found)
    return LaunchedApp(found, err, folder / "app.status")


# --- The unprivileged user ------------------------------------------------

TEST_USER = "sparkvale-test"
CLEAN_PATH = "PATH=/usr/local/bin:/usr/bin:/bin"


def ensure_test_user():
    """Makes the test user if it is missing (scripts/setup.sh makes it too).
    Tests running side by side may race for the password file: whoever
    loses tries again."""
    for _ in range(20):
        if run(["id", "-u", TEST_USER]).returncode == 0:
            return
        run(["useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
             "/usr/sbin/nologin", TEST_USER])
        time.sleep(0.1)
    if run(["id", "-u", TEST_USER]).returncode != 0:
        raise Failure(f"cannot make the test user {TEST_USER}")


class Runtime:
    """A private runtime folder (XDG_RUNTIME_DIR) inside the scratch folder,
    and the words that run a command in a clean environment: as the test
    user where the test runs as root (sway and cage refuse root), else as
    the caller."""

    def __init__(self, session, as_user):
        self.session = session
        self.as_user = as_user and os.getuid() == 0
        if self.as_user:
            ensure_test_user()
        self.folder = session.work / "runtime"
        self.folder.mkdir(mode=0o700)
        if self.as_user:
            session.work.chmod(0o711)  # the user may only cross it
            shutil.chown(self.folder, TEST_USER, TEST_USER)

    def command(self, *words):
        """argv for words (VAR=VALUE words first, then the command)."""
        prefix = ["env", "-i", CLEAN_PATH, f"XDG_RUNTIME_DIR={self.folder}"]
        if self.as_user:
            prefix = ["setpriv", f"--reuid={TEST_USER}", f"--regid={TEST_USER}", "--init-groups", "--", *prefix]
        return [*prefix, *words]

    def give(self, *paths):
        """Hands files the test wrote to the user."""
        if self.as_user:
            for path in paths:
                shutil.chown(path, TEST_USER, TEST_USER)

    def runnable(self, program):
        """The program as the user can run it: where the build folder is
        closed to that user, a copy in the user's own folder."""
        if not self.as_user or run(self.command("test", "-x", program)).returncode == 0:
            return program
        folder = self.folder / "bin"
        folder.mkdir(exist_ok=True)
        copy = folder / pathlib.Path(program).name
        shutil.copy2(program, copy)
        self.give(folder, copy)
        return str(copy)

    def socket(self, pattern="wayland-*"):
        """The name of the first Wayland socket in the folder, or None."""
        for path in sorted(self.folder.glob(pattern)):
            if path.is_socket():
                return path.name
        return None


# --- X servers and session buses ------------------------------------------


def start_xvfb(session, width, height, depth=24, name="xvfb", extra=()):
    """A private Xvfb on a display number it picks itself (tests running
    side by side never share one); returns its DISPLAY."""
    return start_x_server(session, ["Xvfb", "-screen", "0", f"{width}x{height}x{depth}", *extra], name)


def start_x_server(session, argv, name):
    """An X server that writes its display number to a descriptor once it
    accepts connections (-displayfd)."""
    read_end, write_end = os.pipe()
    process = session.start([argv[0], "-displayfd", str(write_end), *argv[1:], "-nolisten", "tcp", "-noreset"],
                            name, pass_fds=(write_end,))
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    os.set_blocking(read_end, False)
    while b"\n" not in number and time.monotonic() < deadline and process.poll() is None:
        try:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            number += chunk
        except BlockingIOError:
            time.sleep(0.05)
    os.close(read_end)
    if not number.strip():
        raise Failure(f"{argv[0]} did not start")
    display = f":{number.decode().strip()}"
    if run(["xdpyinfo", "-display", display]).returncode != 0:
        raise Failure(f"{argv[0]} on {display} does not answer")
    return display


def start_session_bus(session, name="bus"):
    """A session bus, as every desktop session has one; returns its address."""
    read_end, write_end = os.pipe()
    session.start(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_end}"], name,
                  pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as stream:
        address = stream.readline().strip()
    if not address:
        raise Failure("the session bus did not start")
    return address


def find_x_window(pattern, seconds, env=None):
    """The id of a shown window whose title matches pattern. A search ends
    with an X error when a window goes while it looks at it, as one does at
    every start of the program (SDL makes and drops a window of the same name
    first), so each try is a new search rather than one that waits."""

    def search():
        found = run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=env).stdout.split()
        return found[0] if found else None

    return wait_until(seconds, search)


def x_window_geometry(window, env=None):
    """(width, height, x, y) of an X window, from the server, or None."""
    text = run(["xwininfo", "-id", window], env=env).stdout
    numbers = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("w", "Width"),
                       ("h", "Height")):
        match = re.search(rf"^\s*{label}:\s*(-?\d+)", text, re.M)
        if match is None:
            return None
        numbers[key] = int(match.group(1))
    return numbers["w"], numbers["h"], numbers["x"], numbers["y"]


def x_environment(display, **more):
    environment = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    environment["DISPLAY"] = display
    environment.update(more)
    return environment


# --- Screenshots ----------------------------------------------------------


class Image:
    """A screenshot as raw RGB bytes, three a pixel, row after row."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    @staticmethod
    def from_ppm(data):
        """Reads a binary PPM (P6, 8 bits a channel)."""
        match = re.match(rb"P6\s+(?:#[^\n]*\s+)*(\d+)\s+(\d+)\s+(\d+)\s", data)
        if match is None or match.group(3) != b"255":
            raise Failure("a screenshot that is not an 8-bit PPM")
        width, height = int(match.group(1)), int(match.group(2))
        rgb = data[match.end():match.end() + width * height * 3]
        if len(rgb) != width * height * 3:
            raise Failure("a screenshot cut short")
        return Image(width, height, rgb)

    def save(self, path):
        path.write_bytes(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb)
        return path

    def save_png(self, path):
        """Writes the image as an 8-bit RGB PNG (no filter on any row)."""
        stride = self.width * 3
        raw = b"".join(b"\0" + self.rgb[row * stride:(row + 1) * stride] for row in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
                         + chunk(b"IEND", b""))
        return path

    def uneven_blocks(self, area, size):
        """How many of the size x size blocks that tile area (x, y, width,
        height) are not all one colour: a picture enlarged by a whole factor
        with no filtering has none."""
        x, y, width, height = area
        stride, step = self.width * 3, size * 3
        uneven = 0
        for top in range(y, y + height - size + 1, size):
            rows = [self.rgb[row * stride + x * 3:row * stride + (x + width) * 3] for row in range(top, top + size)]
            # Each channel of each pixel of a block against the block's
            # top-left pixel's, a whole row of blocks at a time.
            bad = bytearray(width // size)
            for channel in range(3):
                first = rows[0][channel::step]
                for row in rows:
                    for column in range(size):
                        other = row[column * 3 + channel::step]
                        if other != first:
                            for block, (a, b) in enumerate(zip(first, other)):
                                if a != b:
                                    bad[block] = 1
            uneven += bad.count(1)
        return uneven

    def area(self, area):
        """The pixels of area (x, y, width, height), clipped to the image."""
        x, y, width, height = area
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        if x1 <= x0 or y1 <= y0:
            return b""
        stride = self.width * 3
        return b"".join(self.rgb[row * stride + x0 * 3:row * stride + x1 * 3] for row in range(y0, y1))

    def pixel(self, x, y):
        return self.area((x, y, 1, 1)).hex()

    def digest(self, area):
        return hashlib.md5(self.area(area)).hexdigest()

    def lit(self, area):
        """How many pixels of area are not black."""
        return lit_mask(self.area(area)).count(1)

    def white(self, area, least=255):
        """How many pixels of area are exactly white, or with least and more
        in each channel (a picture filtered down to a smaller screen)."""
        pixels = self.area(area)
        if least == 255:
            r, g, b = _channels(pixels)
            return (r & g & b).to_bytes(len(pixels) // 3, "little").count(255)
        return sum(1 for i in range(0, len(pixels), 3) if min(pixels[i:i + 3]) >= least)

    def black(self, area):
        pixels = self.area(area)
        return len(pixels) // 3 - lit_mask(pixels).count(1)


_ONE_IF_NOT_ZERO = bytes([0] + [1] * 255)


def _channels(rgb):
    return tuple(int.from_bytes(rgb[channel::3], "little") for channel in range(3))


def lit_mask(rgb):
    """One byte a pixel: 1 where the pixel has some red, green or blue, else
    0. The one count of lit pixels every check is made of."""
    r, g, b = _channels(rgb)
    return (r | g | b).to_bytes(len(rgb) // 3, "little").translate(_ONE_IF_NOT_ZERO)


def kept(area, before, after):
    """(pixels lit in before, and of those the ones lit in after)."""
    lit_before = lit_mask(before.area(area))
    both = int.from_bytes(lit_before, "little") & int.from_bytes(lit_mask(after.area(area)), "little")
    return lit_before.count(1), both.to_bytes(len(lit_before), "little").count(1)


def ppm_of(argv, env=None, cwd=None):
    """Runs a screenshot command that writes a PPM to its stdout."""
    try:
        done = subprocess.run(argv, capture_output=True, timeout=20, env=env, cwd=cwd, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None
    if done.returncode != 0 or not done.stdout:
        return None
    return Image.from_ppm(done.stdout)


def x_screenshot(display):
    """The whole X screen."""
    return ppm_of(["import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"])


def wayland_client_env(runtime_folder):
    """A native Wayland client's environment on a compositor the test
    started (socket wayland-sparkvale): no X display, no driver forced."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
    env.update(XDG_RUNTIME_DIR=str(runtime_folder), WAYLAND_DISPLAY="wayland-sparkvale")
    return env


# --- The desktop ----------------------------------------------------------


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


# wlroots' compositors (sway, cage) headless, drawn by its pixman renderer,
# with no input device of their own.
WLROOTS_HEADLESS = ("WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1")


def wayland_screenshot(runtime, socket, words=()):
    """The whole output of a wlroots compositor, by grim (more of grim's
    words: which output, at what scale)."""
    return ppm_of(["grim", "-t", "ppm", *words, "-"], env={"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": str(runtime.folder),
                                                 "WAYLAND_DISPLAY": socket})


# --- What a Wayland client attached ---------------------------------------

# A line of libwayland's WAYLAND_DEBUG=1 trace, in each form it has had:
#   up to 1.22  [  1234.567]  -> wl_surface@21.commit()
#   1.23        [2231356.419] {Default Queue}  -> wl_surface#21.commit()
#   1.26        [17:23:48.960209] {Default Queue}  -> wl_surface#21.commit()
# (the time in milliseconds of a monotonic clock, then the time of day; the
# queue's name from 1.23 on, where the proxy has a named queue; objects as
# interface#id from 1.23 on).
_DEBUG_LINE = re.compile(r"^\[\s*(?:(\d+):(\d+):)?(\d+\.\d+)\](?: \{[^}]*\})?")
_OBJECT_ID = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)#(\d+)\b")


def wayland_debug_lines(text):
    """The WAYLAND_DEBUG lines of a program's stderr, each in the form
    libwayland 1.21 wrote: "[    1234.567]  -> wl_surface@21.commit()" (the
    time in milliseconds, no queue's name, interface@id)."""
    for line in text.splitlines():
        match = _DEBUG_LINE.match(line)
        if not match:
            continue
        hours, minutes, seconds = match.groups()
        milliseconds = float(seconds) if hours is None else ((int(hours) * 60 + int(minutes)) * 60 + float(seconds)) * 1000
        yield f"[{milliseconds:12.3f}]" + _OBJECT_ID.sub(r"\1@\2", line[match.end():])


def wayland_debug_text(text):
    """wayland_debug_lines as one text, a line each."""
    return "".join(line + "\n" for line in wayland_debug_lines(text))


def without_wayland_debug(text):
    """The lines of a program's stderr that are not libwayland's
    WAYLAND_DEBUG trace."""
    return "\n".join(line for line in text.splitlines() if not _DEBUG_LINE.match(line))


SHM_FORMATS = {0: "ARGB8888", 1: "XRGB8888", 0x36314752: "RGB565"}


class BufferLog:
    """What a program's WAYLAND_DEBUG=1 trace says about its window: the
    toplevel's configures, and each buffer committed on the toplevel's
    surface or on a subsurface of it, with the size the surface then has:
    its viewport's destination where one is set, else the buffer's own size
    divided by the surface's buffer scale. A buffer, a destination, a buffer
    scale and a viewport's end take effect at the surface's next commit, as the
    compositor applies them."""

    def __init__(self, text):
        toplevel_surfaces = set()
        parents = {}  # subsurface's surface id -> its parent's
        buffers = {}  # buffer id -> (width, height)
        viewports = {}  # viewport id -> surface id
        pending = {}  # surface id -> {"buffer": id or None, "destination": (w, h) or None}
        destinations = {}  # surface id -> the committed destination, or None
        scales = {}  # surface id -> the committed buffer scale
        self.events = []  # ("configure", w, h) and ("attach", w, h), one for each commit of a buffer
        self.buffer_sizes = {}  # index of an "attach" in events -> the buffer's own (width, height)
        formats = {}  # buffer id -> its wl_shm format
        self.formats = set()  # those of the buffers committed on the toplevel ("RGB565", "XRGB8888", or the code)
        for line in wayland_debug_lines(text):
            if match := re.search(r"create_buffer\(new id wl_buffer@(\d+), -?\d+, (\d+), (\d+), \d+, (\d+)", line):
                buffers[match[1]] = (int(match[2]), int(match[3]))
                formats[match[1]] = SHM_FORMATS.get(int(match[4]), match[4])
            elif match := re.search(r"create_immed\(new id wl_buffer@(\d+), (\d+), (\d+)", line):
                buffers[match[1]] = (int(match[2]), int(match[3]))
            elif match := re.search(r"get_xdg_surface\(new id xdg_surface@\d+, wl_surface@(\d+)\)", line):
                toplevel_surfaces.add(match[1])
            elif match := re.search(r"get_subsurface\(new id wl_subsurface@\d+, wl_surface@(\d+), wl_surface@(\d+)\)",
                                    line):
                parents[match[1]] = match[2]
            elif match := re.search(r"get_viewport\(new id wp_viewport@(\d+), wl_surface@(\d+)\)", line):
                viewports[match[1]] = match[2]
            elif match := re.search(r"-> wp_viewport@(\d+)\.set_destination\((-?\d+), (-?\d+)\)", line):
                size = (int(match[2]), int(match[3]))
                pending.setdefault(viewports.get(match[1]), {})["destination"] = None if size == (-1, -1) else size
            elif match := re.search(r"-> wp_viewport@(\d+)\.destroy\(\)", line):
                pending.setdefault(viewports.pop(match[1], None), {})["destination"] = None
            elif match := re.search(r"xdg_toplevel@\d+\.configure\((\d+), (\d+),", line):
                if "->" not in line:
                    self.events.append(("configure", int(match[1]), int(match[2])))
            elif match := re.search(r"-> wl_surface@(\d+)\.attach\((?:wl_buffer@(\d+)|nil),", line):
                pending.setdefault(match[1], {})["buffer"] = match[2]
            elif match := re.search(r"-> wl_surface@(\d+)\.set_buffer_scale\((-?\d+)\)", line):
                pending.setdefault(match[1], {})["scale"] = int(match[2])
            elif match := re.search(r"-> wl_surface@(\d+)\.commit\(\)", line):
                state = pending.pop(match[1], {})
                if "destination" in state:
                    destinations[match[1]] = state["destination"]
                if "scale" in state:
                    scales[match[1]] = state["scale"]
                shown = match[1] in toplevel_surfaces or parents.get(match[1]) in toplevel_surfaces
                if state.get("buffer") and shown:
                    own = buffers.get(state["buffer"], (0, 0))
                    scale = max(scales.get(match[1], 1), 1)
                    size = destinations.get(match[1]) or (own[0] // scale, own[1] // scale)
                    self.buffer_sizes[len(self.events)] = own
                    self.events.append(("attach", *size))
                    if state["buffer"] in formats:
                        self.formats.add(formats[state["buffer"]])

    def frames(self):
        return sum(1 for event in self.events if event[0] == "attach")

    def configures(self):
        return sum(1 for event in self.events if event[0] == "configure")

    def shown_after_configure(self, width, height):
        """The sizes of the buffers attached after the first configure to
        width x height; None if no such configure came."""
        for index, event in enumerate(self.events):
            if event == ("configure", width, height):
                return [event[1:] for event in self.events[index + 1:] if event[0] == "attach"]
        return None

    def buffers_after_configure(self, width, height):
        """The buffers' own sizes (not their viewports' destinations) of
        those attached after the first configure to width x height; None if
        no such configure came."""
        for index, event in enumerate(self.events):
            if event == ("configure", width, height):
                return [self.buffer_sizes[later] for later in range(index + 1, len(self.events))
                        if later in self.buffer_sizes]
        return None
