"""The unprivileged user that sway, cage and the other compositors that
refuse root run as, and a private runtime folder for it."""

import os
import pathlib
import shutil
import time

from processes import Failure, run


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
