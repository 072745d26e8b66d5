"""What the desktop matrix's rows are made of: its failures and skips, polling
waits (none sleeps a fixed time for what it waits for), commands run, and
the processes a row starts (tracked, and always stopped: SIGTERM, then
SIGKILL 5 s later)."""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time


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
    if not alive(pid):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    if wait_until(2, lambda: not alive(pid)) is None:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def alive(pid):
    """True while PID runs and is no zombie."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat.rsplit(")", 1)[1].split()[0] != "Z"
