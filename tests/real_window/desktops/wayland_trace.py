"""What a Wayland client attached, from libwayland's WAYLAND_DEBUG trace."""

import re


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
    compositor applies them. Every commit on those surfaces, a buffer
    attached or not, is also kept in `commits` with its damage."""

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
        self.fullscreen_asked = None  # index in events where the program first asked for the full screen
        committed = {}  # surface id -> the buffer id committed on it, or None
        # Each commit on the window's surfaces: (time in ms, "window" or "sub", the committed buffer's own
        # (width, height) or None, the size it is shown at, its damage: ("buffer" or "surface", x, y, w, h)...).
        self.commits = []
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
            elif re.search(r"-> xdg_toplevel@\d+\.set_fullscreen\(", line):
                if self.fullscreen_asked is None:
                    self.fullscreen_asked = len(self.events)
            elif match := re.search(r"xdg_toplevel@\d+\.configure\((\d+), (\d+),", line):
                if "->" not in line:
                    self.events.append(("configure", int(match[1]), int(match[2])))
            elif match := re.search(r"-> wl_surface@(\d+)\.attach\((?:wl_buffer@(\d+)|nil),", line):
                pending.setdefault(match[1], {})["buffer"] = match[2]
            elif match := re.search(r"-> wl_surface@(\d+)\.set_buffer_scale\((-?\d+)\)", line):
                pending.setdefault(match[1], {})["scale"] = int(match[2])
            elif match := re.search(r"-> wl_surface@(\d+)\.(damage|damage_buffer)\((-?\d+), (-?\d+), (-?\d+), (-?\d+)\)",
                                    line):
                kind = "buffer" if match[2] == "damage_buffer" else "surface"
                pending.setdefault(match[1], {}).setdefault("damage", []).append(
                    (kind, *(int(match[i]) for i in range(3, 7))))
            elif match := re.search(r"-> wl_surface@(\d+)\.commit\(\)", line):
                state = pending.pop(match[1], {})
                if "destination" in state:
                    destinations[match[1]] = state["destination"]
                if "scale" in state:
                    scales[match[1]] = state["scale"]
                if "buffer" in state:
                    committed[match[1]] = state["buffer"]
                shown = match[1] in toplevel_surfaces or parents.get(match[1]) in toplevel_surfaces
                if shown:
                    own = buffers.get(committed.get(match[1]))
                    scale = max(scales.get(match[1], 1), 1)
                    at = destinations.get(match[1]) or (own and (own[0] // scale, own[1] // scale))
                    self.commits.append((float(_DEBUG_LINE.match(line)[3]),
                                         "window" if match[1] in toplevel_surfaces else "sub", own, at,
                                         state.get("damage", [])))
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

    def fullscreen_configure(self, width, height):
        """The index in events of the first configure to width x height
        since the program asked for the full screen (from the start where
        the trace shows no request): a configure to the output's size before
        the request is not the full screen's (cage 0.2's first, maximised,
        has the output's size and a window decorated by libdecor); None if
        no such configure came."""
        for index in range(self.fullscreen_asked or 0, len(self.events)):
            if self.events[index] == ("configure", width, height):
                return index
        return None

    def shown_after_configure(self, width, height):
        """The sizes of the buffers attached after the full screen's
        configure to width x height; None if no such configure came."""
        index = self.fullscreen_configure(width, height)
        if index is None:
            return None
        return [event[1:] for event in self.events[index + 1:] if event[0] == "attach"]

    def buffers_after_configure(self, width, height):
        """The buffers' own sizes (not their viewports' destinations) of
        those attached after the full screen's configure to width x height;
        None if no such configure came."""
        index = self.fullscreen_configure(width, height)
        if index is None:
            return None
        return [self.buffer_sizes[later] for later in range(index + 1, len(self.events)) if later in self.buffer_sizes]
