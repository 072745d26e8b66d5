#!/usr/bin/env python3
"""The figures of one run on one row of the desktop matrix, for the tables
of DESKTOPS.md: whether the window took the whole screen, the buffers it
attached (native Wayland, from its WAYLAND_DEBUG=1 trace), how many frames a
second it showed over 5 s once running, and how one SIGTERM ended it.

Usage: row_figures.py [--break] [--env NAME=VALUE]... ROW PROGRAM TOOLS [ARGUMENT...]
  --env: a variable more in the program's environment (SDL_RENDER_DRIVER=software)
  --break: (native Wayland) the program breaks the protocol 3 s after its
       start (TOOLS/wl_break_protocol.so preloaded, as in the matrix's
       protocol_error check) and one SIGTERM is sent as soon as it has;
       prints how it ended, and how long after the break and the signal
  ROW: a row of tests/real_window/desktop_matrix.py (wayland-sway,
       wayland-mutter, wayland-kwin, x11-openbox, ...)
  PROGRAM: the built sparkvale, or another SDL program (SDL's testdraw2)
       with its ARGUMENTs, started as the row starts sparkvale
  TOOLS: the build's tests folder (the matrix's helpers)
Frames a second: on native Wayland the buffers committed on the window's
surfaces; on X11 sparkvale's completion-event requests (one
XShmPutImage with send_event a frame, counted as the writes on its X
connection by strace), and another program's own count where it prints one
("N frames per second", as SDL's test programs do at their end).
Prints one line "figures: ..." and exits 0, or a FAIL line and 1."""

import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
here = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(here.parent / "real_window"))
sys.path.insert(0, str(here.parent / "real_window" / "desktops"))

import shutil  # noqa: E402

import desktop_matrix  # noqa: E402
from processes import Failure, Session, Skip, now_ms, wait_until  # noqa: E402
from wayland_trace import BufferLog  # noqa: E402
from x_servers import find_x_window, x_window_geometry  # noqa: E402

SECONDS = 5


def summary_of_buffers(log, size, measured):
    """The buffers committed after the configure to size: their own sizes
    and the sizes shown, with counts ("112 x 1280x1024"), and the first one
    before that configure; whether each of the last measured buffers was
    shown at size (a window's decorations, drawn before it went full screen,
    count only if they are drawn again meanwhile)."""
    after = None
    before = []
    counts = {}
    for index, event in enumerate(log.events):
        if event[0] == "configure" and event[1:] == size and after is None:
            after = index
        if event[0] != "attach":
            continue
        own = log.buffer_sizes.get(index, (0, 0))
        shown = event[1:]
        if after is None:
            before.append((own, shown))
            continue
        counts[(own, shown)] = counts.get((own, shown), 0) + 1
    parts = []
    for (own, shown), count in sorted(counts.items(), key=lambda item: -item[1]):
        text = f"{count} x {own[0]}x{own[1]}"
        if own != shown:
            text += f" shown at {shown[0]}x{shown[1]}"
        parts.append(text)
    first = ""
    if before:
        own, shown = before[0]
        first = f"; before the full-screen configure {len(before)}, the first {own[0]}x{own[1]}"
        if own != shown:
            first += f" shown at {shown[0]}x{shown[1]}"
    if after is None:
        return f"no configure to {size[0]}x{size[1]}{first}", False
    attached = [event[1:] for event in log.events if event[0] == "attach"]
    last = attached[len(attached) - measured:] if measured > 0 else []
    whole = bool(last) and all(shown == size for shown in last)
    return f"after the full-screen configure {', '.join(parts) or 'none'}{first}", whole


def x_writes(pid, seconds):
    """How many writes the process made on sockets in seconds (strace)."""
    with tempfile.NamedTemporaryFile(prefix="row-figures-strace.", delete=False) as out:
        trace = out.name
    tracer = subprocess.Popen(["strace", "-f", "-qq", "-e", "trace=write,writev,sendmsg", "-o", trace, "-p", str(pid)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait(5)
    sockets = set()
    for name in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{name}").startswith("socket:"):
                sockets.add(name)
        except OSError:
            pass
    text = pathlib.Path(trace).read_text(errors="replace")
    os.unlink(trace)
    return sum(1 for match in re.finditer(r"(?:write|writev|sendmsg)\((\d+),", text) if match[1] in sockets)


def break_and_signal(desktop, program):
    """The program breaks the protocol 3 s after its start; one SIGTERM as
    soon as it has (the note written); how it ended."""
    folder = pathlib.Path(desktop.runtime.folder)
    note = folder / "break.note"
    shim = folder / "wl_break_protocol.so"
    shutil.copy2(desktop.tools / "wl_break_protocol.so", shim)
    desktop.runtime.give(shim)
    desktop.trace = True
    desktop.launch_words += [f"LD_PRELOAD={shim}", "SPARKVALE_BREAK_AFTER_MS=3000", f"SPARKVALE_BREAK_NOTE={note}"]
    app = desktop.launch(program)

    def broken():
        try:
            return note.read_text().strip() != ""
        except OSError:
            return False

    if not wait_until(15, broken, 0.001):
        raise Failure(f"the request that breaks the protocol was never sent (running: {app.running()})")
    running = app.running()
    signalled = time.monotonic()
    if running:
        os.kill(app.pid, signal.SIGTERM)
    status = app.wait_exit(10)
    ended = time.monotonic()
    broke = float(note.read_text())
    lines = app.errors(4000).splitlines()
    ending = (f"status {status}, {int((ended - broke) * 1000)} ms after the break, "
              f"{int((ended - signalled) * 1000)} ms after the SIGTERM" if status is not None else
              "still running 10 s after the SIGTERM")
    return (f"SIGTERM {'sent' if running else 'not sent (it had ended)'} "
            f"{int((signalled - broke) * 1000)} ms after the break; {ending}; stderr: {' | '.join(lines)[:400]}")


def main(argv):
    breaking = len(argv) > 1 and argv[1] == "--break"
    if breaking:
        argv = argv[:1] + argv[2:]
    more = []
    while len(argv) > 2 and argv[1] == "--env" and "=" in argv[2]:
        more.append(argv[2])
        argv = argv[:1] + argv[3:]
    if len(argv) < 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    row, program, tools, arguments = argv[1], os.path.abspath(argv[2]), argv[3], argv[4:]
    ours = pathlib.Path(program).name == "sparkvale"
    session = Session()
    try:
        desktop = desktop_matrix.make_desktop(row, session, tools)
        desktop.start()
        started = program
        if arguments:
            # The row starts a program without arguments: a script of one
            # line gives them.
            wrapper = session.work / "with-arguments"
            wrapper.write_text("#!/bin/sh\nexec " + " ".join([program, *arguments]) + ' "$@"\n')
            wrapper.chmod(0o755)
            session.work.chmod(0o711)
            started = str(wrapper)
        desktop.launch_words = list(more)
        if breaking:
            print(f"figures: {row}: {pathlib.Path(program).name}: {break_and_signal(desktop, started)}")
            return 0
        desktop.trace = desktop.wayland
        size = desktop.logical or (desktop.width, desktop.height)
        app = desktop.launch(started)

        def drawing():
            if not app.running():
                raise Failure(f"it ended by itself, status {app.wait_exit(1)}: {app.errors()}")
            if desktop.wayland:
                return BufferLog(app.stderr()).frames() > 0
            return find_x_window("^Sparkvale$" if ours else pathlib.Path(program).name, 0.2, env=desktop.env)

        window = wait_until(20, drawing, 0.2)
        if not window:
            raise Failure("nothing shown within 20 s")
        time.sleep(2)
        fields = []
        if desktop.wayland:
            first = BufferLog(app.stderr()).frames()
            time.sleep(SECONDS)
            log = BufferLog(app.stderr())
            text, whole = summary_of_buffers(log, size, log.frames() - first)
            fields.append(f"full screen: {'yes' if whole else 'no'} (each buffer of the {SECONDS} s at {size[0]}x{size[1]})")
            fields.append(f"buffers: {text} (formats {', '.join(sorted(log.formats)) or 'none of shared memory'})")
            fields.append(f"{(log.frames() - first) / SECONDS:.1f} buffers/s")
        else:
            # Found again: SDL makes and drops a window of the same name first.
            window = find_x_window("^Sparkvale$" if ours else pathlib.Path(program).name, 5, env=desktop.env)
            geometry = x_window_geometry(window, env=desktop.env) if window else None
            whole = geometry == (desktop.width, desktop.height, 0, 0)
            shown = "%dx%d+%d+%d" % geometry if geometry else "untold"
            fields.append(f"full screen: {'yes' if whole else 'no'} (window {shown})")
            if ours:
                fields.append(f"{x_writes(app.pid, SECONDS) / SECONDS:.1f} frames/s (X connection writes)")
            else:
                time.sleep(SECONDS)
        start = now_ms()
        os.kill(app.pid, signal.SIGTERM)
        status = app.wait_exit(5)
        took = now_ms() - start
        fields.append(f"one SIGTERM: status {status} after {took} ms" if status is not None else
                      "one SIGTERM: still running 5 s later")
        own_count = re.search(r"([0-9.]+) frames per second", app.errors(4000))
        if own_count:
            fields.append(f"its own count {own_count[1]} frames/s")
        errors = [line for line in app.errors(4000).splitlines() if "frames per second" not in line]
        if errors:
            fields.append(f"stderr: {' | '.join(errors)[:300]}")
        print(f"figures: {row}: {pathlib.Path(program).name}: " + "; ".join(fields))
        return 0
    except Skip as reason:
        print(f"SKIP: {row}: {reason}")
        return 77
    except Failure as reason:
        print(f"FAIL: {row}: {reason}")
        print(session.tails())
        return 1
    finally:
        sys.stdout.flush()
        session.stop_all()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
