#!/usr/bin/env python3
"""How much of its window a program damages, from its WAYLAND_DEBUG=client
trace: of the commits on the window's surfaces (the toplevel's own surface,
SDL's, and each subsurface of it, such as the program's frames) after the
first second, how many damage half the buffer or more. A compositor that
draws the window pays for what is damaged, so a program whose frames change
little should damage little.

    damage_share.py TRACE [SKIP_MS]

prints key=value lines: commits (counted), half_or_more, share (of them),
and the same for the toplevel's surface (window_) and the subsurfaces
(sub_). SKIP_MS (default 1000) is left out from the window's first commit.

The trace is read with the desktop rows' reader of libwayland's trace
(tests/real_window/desktops/wayland_trace.py), which brings its later forms
(hours:minutes, queue names, interface#id) to 1.21's."""

import pathlib
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "real_window" / "desktops"))
from wayland_trace import wayland_debug_lines  # noqa: E402

_TIME = re.compile(r"^\[\s*(\d+\.\d+)\]")


def union_area(rects):
    """The area the rectangles (x0, y0, x1, y1) cover together."""
    xs = sorted({x for r in rects for x in (r[0], r[2])})
    area = 0
    for left, right in zip(xs, xs[1:]):
        spans = sorted((r[1], r[3]) for r in rects if r[0] <= left and r[2] >= right)
        covered, end = 0, None
        for top, bottom in spans:
            if end is None or top > end:
                covered += bottom - top
                end = bottom
            elif bottom > end:
                covered += bottom - end
                end = bottom
        area += covered * (right - left)
    return area


class Surface:
    def __init__(self):
        self.pending_buffer = None  # (set,) once attached: the buffer id, or None for nil
        self.damage = []  # ("buffer" or "surface", x, y, w, h)
        self.buffer = None  # the buffer id committed
        self.scale = 1
        self.pending_scale = None
        self.destination = None  # the viewport's, committed
        self.pending_destination = ()  # () for none pending


def damaged_share(surface, buffers):
    """The share of the committed buffer that the commit's damage covers."""
    size = buffers.get(surface.buffer)
    if not size or size[0] <= 0 or size[1] <= 0:
        return 0.0
    width, height = size
    shown = surface.destination or (width // max(surface.scale, 1), height // max(surface.scale, 1))
    across = width / shown[0] if shown[0] > 0 else 1
    down = height / shown[1] if shown[1] > 0 else 1
    rects = []
    for kind, x, y, w, h in surface.damage:
        if kind == "surface":  # surface units to the buffer's pixels, grown outwards
            x, y, w, h = int(x * across), int(y * down), int(w * across + 1), int(h * down + 1)
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, width), min(y + h, height)
        if x1 > x0 and y1 > y0:
            rects.append((x0, y0, x1, y1))
    return union_area(rects) / (width * height)


def commits(text):
    """(time in ms, "window" or "sub", share damaged) for each commit on a
    toplevel's surface or on a subsurface of one."""
    toplevels, parents, viewports = set(), {}, {}
    buffers, surfaces, out = {}, {}, []
    for line in wayland_debug_lines(text):
        if match := re.search(r"create_buffer\(new id wl_buffer@(\d+), -?\d+, (\d+), (\d+),", line):
            buffers[match[1]] = (int(match[2]), int(match[3]))
        elif match := re.search(r"create_immed\(new id wl_buffer@(\d+), (\d+), (\d+)", line):
            buffers[match[1]] = (int(match[2]), int(match[3]))
        elif match := re.search(r"get_xdg_surface\(new id xdg_surface@\d+, wl_surface@(\d+)\)", line):
            toplevels.add(match[1])
        elif match := re.search(r"get_subsurface\(new id wl_subsurface@\d+, wl_surface@(\d+), wl_surface@(\d+)\)",
                                line):
            parents[match[1]] = match[2]
        elif match := re.search(r"get_viewport\(new id wp_viewport@(\d+), wl_surface@(\d+)\)", line):
            viewports[match[1]] = match[2]
        elif match := re.search(r"-> wp_viewport@(\d+)\.set_destination\((-?\d+), (-?\d+)\)", line):
            size = (int(match[2]), int(match[3]))
            surfaces.setdefault(viewports.get(match[1]), Surface()).pending_destination = (
                None if size == (-1, -1) else size)
        elif match := re.search(r"-> wl_surface@(\d+)\.attach\((?:wl_buffer@(\d+)|nil),", line):
            surfaces.setdefault(match[1], Surface()).pending_buffer = (match[2],)
        elif match := re.search(r"-> wl_surface@(\d+)\.set_buffer_scale\((-?\d+)\)", line):
            surfaces.setdefault(match[1], Surface()).pending_scale = int(match[2])
        elif match := re.search(r"-> wl_surface@(\d+)\.(damage|damage_buffer)\((-?\d+), (-?\d+), (-?\d+), (-?\d+)\)",
                                line):
            kind = "buffer" if match[2] == "damage_buffer" else "surface"
            surfaces.setdefault(match[1], Surface()).damage.append((kind, *(int(match[i]) for i in range(3, 7))))
        elif match := re.search(r"-> wl_surface@(\d+)\.commit\(\)", line):
            surface = surfaces.setdefault(match[1], Surface())
            if surface.pending_buffer:
                surface.buffer = surface.pending_buffer[0]
            if surface.pending_scale is not None:
                surface.scale = surface.pending_scale
            if surface.pending_destination != ():
                surface.destination = surface.pending_destination
            role = "window" if match[1] in toplevels else "sub" if parents.get(match[1]) in toplevels else None
            if role:
                out.append((float(_TIME.match(line)[1]), role, damaged_share(surface, buffers)))
            surface.pending_buffer, surface.pending_scale, surface.pending_destination = None, None, ()
            surface.damage = []
    return out


def summary(text, skip_ms=1000.0):
    """The key=value lines of the commits after SKIP_MS."""
    found = commits(text)
    start = found[0][0] + skip_ms if found else 0
    counted = [c for c in found if c[0] >= start]
    lines = []
    for prefix, role in (("", None), ("window_", "window"), ("sub_", "sub")):
        mine = [c for c in counted if role is None or c[1] == role]
        large = sum(1 for c in mine if c[2] >= 0.5)
        lines += ["%scommits=%d" % (prefix, len(mine)), "%shalf_or_more=%d" % (prefix, large),
                  "%sshare=%s" % (prefix, "%.3f" % (large / len(mine)) if mine else "n/a")]
    return lines


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: damage_share.py TRACE [SKIP_MS]", file=sys.stderr)
        return 2
    text = pathlib.Path(argv[1]).read_text(errors="replace")
    print("\n".join(summary(text, float(argv[2]) if len(argv) == 3 else 1000.0)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
