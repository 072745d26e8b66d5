"""weston's rows, with pixman, as the caller:
  wayland-weston  the headless back-end, 1024 x 600, which offers no input
                  seat: SDL 2.26's Wayland driver cannot start without one
                  (it would die by SIGSEGV), so the program ends at once
                  with a non-zero status and one line naming the cause."""

import os

from machinery import ChildApp, Desktop, Failure, Runtime, need, wait_until


class WestonHeadless(Desktop):
    width = 1024
    height = 600
    refuses = "offers no input seat"

    def start(self):
        need("weston")
        self.runtime = Runtime(self.session, as_user=False)
        folder = self.runtime.folder
        weston = self.session.start(
            self.runtime.command("weston", "--backend=headless-backend.so", "--use-pixman", f"--width={self.width}",
                                 f"--height={self.height}", "--socket=wayland-sparkvale", "--idle-time=0"), "weston")
        wait_until(10, lambda: (folder / "wayland-sparkvale").exists() or weston.poll() is not None)
        if not (folder / "wayland-sparkvale").exists():
            raise Failure("weston made no Wayland socket")
        log = self.session.log("weston")
        wait_until(5, lambda: "weston-desktop-shell" in log.read_text(errors="replace"))

    def launch(self, program):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "SDL_VIDEODRIVER")}
        env.update(XDG_RUNTIME_DIR=str(self.runtime.folder), WAYLAND_DISPLAY="wayland-sparkvale")
        process = self.session.start(["env", "--default-signal=INT", program], "app", stdout=open(self.out, "wb"),
                                     stderr=open(self.err, "wb"), env=env)
        return ChildApp(process, self.err)


def make(row, session, tools):
    return WestonHeadless(row, session, tools) if row == "wayland-weston" else None
