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
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "real_window" / "desktops"))
from wayland_trace import BufferLog  # noqa: E402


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


def damaged_share(size, shown, damage):
    """The share of a committed buffer of `size` (shown at `shown`) that the
    commit's damage covers."""
    if not size or size[0] <= 0 or size[1] <= 0:
        return 0.0
    width, height = size
    across = width / shown[0] if shown[0] > 0 else 1
    down = height / shown[1] if shown[1] > 0 else 1
    rects = []
    for kind, x, y, w, h in damage:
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
    return [(time, role, damaged_share(size, shown, damage))
            for time, role, size, shown, damage in BufferLog(text).commits]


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
