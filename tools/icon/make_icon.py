#!/usr/bin/env python3
"""Draws the programs' icon, res/maskface.ico: a face whose right half lies
under a noise mask, as in the experiment's trials, on a dark rounded square;
and with --operator the operator build's, res/maskface-operator.ico: the same
face with an amber disc and a white ring in its lower right corner, so that
the two programs cannot be taken for each other in Explorer or the taskbar.

    tools/icon/make_icon.py res/maskface.ico
    tools/icon/make_icon.py --operator res/maskface-operator.ico

The drawing is plain arithmetic on fixed numbers, so the file comes out the
same byte for byte on every machine (a host test checks the checked-in one
against it). The .ico holds 16, 24, 32 and 48 pixel images as 32-bit BGRA
bitmaps, and the 256 pixel image as a PNG, as Windows Vista and later read it.
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
SAMPLES = 4  # per pixel and axis, for smooth edges

BACKGROUND = (44, 62, 80)
FACE = (236, 214, 186)
INK = (30, 30, 30)
# The noise mask's cells over the right half, in the experiment's black, white
# and greys: 4 columns of 8 rows, "0" black, "9" white, the digits between grey.
NOISE = ("9063", "3906", "0639", "6093", "9360", "0936", "3609", "6390")
NOISE_CELLS = 8  # across the whole icon
# The operator build's mark.
MARK = (230, 126, 34)
MARK_RING = (255, 255, 255)


def inside_rounded_square(x, y):
    corner = 0.18
    dx = max(abs(x - 0.5) - (0.5 - corner), 0.0)
    dy = max(abs(y - 0.5) - (0.5 - corner), 0.0)
    return dx * dx + dy * dy <= corner * corner


def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def operator_mark_at(x, y):
    """The mark's colour at (x, y), or None off it: a disc with a white ring and a dark edge."""
    distance = ((x - 0.76) ** 2 + (y - 0.76) ** 2) ** 0.5
    if distance > 0.24:
        return None
    if distance > 0.21:
        return BACKGROUND
    if 0.08 <= distance <= 0.13:
        return MARK_RING
    return MARK


def colour_at(x, y, operator=False):
    """The icon's colour at (x, y) in 0..1 (top left 0, 0), or None where it is clear."""
    if operator:
        mark = operator_mark_at(x, y)
        if mark is not None:
            return mark
    if not inside_rounded_square(x, y):
        return None
    face = inside_ellipse(x, y, 0.5, 0.52, 0.31, 0.38)
    if not face:
        return BACKGROUND
    if x >= 0.5:
        # The mask over the right half.
        column = min(int((x - 0.5) * NOISE_CELLS), 3)
        level = int(NOISE[min(int(y * NOISE_CELLS), 7)][column]) * 255 // 9
        return (level, level, level)
    outline = not inside_ellipse(x, y, 0.5, 0.52, 0.27, 0.34)
    eye = inside_ellipse(x, y, 0.38, 0.42, 0.045, 0.055)
    brow = 0.31 <= y <= 0.34 and 0.31 <= x <= 0.45
    smile = (inside_ellipse(x, y, 0.5, 0.58, 0.17, 0.15)
             and not inside_ellipse(x, y, 0.5, 0.56, 0.15, 0.13) and y > 0.62)
    if outline or eye or brow or smile:
        return INK
    return FACE


def render(size, operator):
    """Rows of (r, g, b, a), top row first."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                  (py + (sy + 0.5) / SAMPLES) / size, operator)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                # Colour averaged over the covered samples, coverage as alpha.
                row.append(((r + a // 2) // a, (g + a // 2) // a, (b + a // 2) // a,
                            (a * 255 + n // 2) // n))
        rows.append(row)
    return rows


def bitmap_image(size, rows):
    """A BITMAPINFOHEADER, the BGRA pixels bottom-up and the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row_bytes = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def png_image(size, rows):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def icon_file(operator):
    images = []
    for size in SIZES:
        rows = render(size, operator)
        images.append((size, png_image(size, rows) if size >= 256 else bitmap_image(size, rows)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + entries + b"".join(data for _, data in images)


def main():
    args = sys.argv[1:]
    operator = args[:1] == ["--operator"]
    if operator:
        args = args[1:]
    if len(args) != 1:
        sys.exit("usage: make_icon.py [--operator] OUT.ico")
    with open(args[0], "wb") as out:
        out.write(icon_file(operator))


if __name__ == "__main__":
    main()
