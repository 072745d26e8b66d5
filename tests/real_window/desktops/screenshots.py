"""Raw screenshots and the counts of lit pixels the checks are made of."""

import re
import struct
import subprocess
import zlib

from processes import Failure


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

    def differing(self, other, area):
        """How many pixels of area differ between this image and other."""
        mine, theirs = self.area(area), other.area(area)
        return sum(1 for i in range(0, min(len(mine), len(theirs)), 3) if mine[i:i + 3] != theirs[i:i + 3])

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


def lit_extent(image):
    """(width, height, x, y) of the smallest rectangle holding every lit
    pixel of the image, or None where none is lit."""
    mask = lit_mask(image.rgb)
    rows = [y for y in range(image.height) if 1 in mask[y * image.width:(y + 1) * image.width]]
    if not rows:
        return None
    left = min(mask.find(1, y * image.width, (y + 1) * image.width) - y * image.width for y in rows)
    right = max(mask.rfind(1, y * image.width, (y + 1) * image.width) - y * image.width for y in rows)
    return right - left + 1, rows[-1] - rows[0] + 1, left, rows[0]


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
