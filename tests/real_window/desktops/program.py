"""The program under test, started as the test's own child or as a desktop
starts it (by a launcher, so that it is no child of the test)."""

import os
import shlex
import subprocess

from processes import Failure, alive, cpu_ticks, wait_until
from wayland_trace import without_wayland_debug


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
        return not self._status_written() and alive(self.pid)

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
