#!/usr/bin/env python3
"""Draw the Vellomir application icon as a Windows .ico file, or as PNG files
for a freedesktop icon theme.

The artwork is a rounded-square badge with a teal-to-indigo diagonal
gradient and a white "V". Every size is rendered from the same vector
description using signed distances, so edges are anti-aliased analytically
at each resolution instead of being scaled from one bitmap.

Sizes up to 64 px are stored as 32-bit BMP images (what older shell code
paths expect); the 256 px image is stored as PNG to keep the file small.
The output depends only on this script, so rebuilding gives identical bytes.

With --hicolor, every size of the .ico that the hicolor theme's index
lists is written instead as a PNG file DIR/<n>x<n>/apps/vellomir.png,
drawn by the same code, so the Linux icons and the Windows one cannot drift
apart. A desktop looks only in the folders the index lists: 20 and 40 px
have none.

With --icns, the macOS application icon is written instead: every size
macOS asks for, 16 to 512 points at one and two pixels per point, as PNG
images in an .icns container.

With --wizard, the Windows setup program's pictures are written instead:
DIR/wizard.bmp, the 164 x 314 band beside its first and last pages (the
badge's gradient, darkening downwards, with the badge on it), and
DIR/header.bmp, the 150 x 57 picture in its other pages' headers (the badge
on white), as 24-bit BMP files.

Usage: python3 scripts/make_icon.py [output.ico]
       python3 scripts/make_icon.py --hicolor DIR
       python3 scripts/make_icon.py --icns FILE
       python3 scripts/make_icon.py --wizard DIR
"""

import math
import os
import struct
import sys
import zlib

DEFAULT_OUTPUT = "desktop/weblauncher/vellomir.ico"
BMP_SIZES = (16, 20, 24, 32, 40, 48, 64)
PNG_SIZE = 256
HICOLOR_SIZES = (16, 24, 32, 48, 64, 256)

TEAL = (0x12, 0xA4, 0x9C)    # top-left corner of the badge
INDIGO = (0x3A, 0x2C, 0x9A)  # bottom-right corner of the badge
WHITE = (0xFF, 0xFF, 0xFF)

# The "V": two strokes meeting at the bottom, in unit coordinates (y down).
V_LEFT = (0.285, 0.285)
V_RIGHT = (0.715, 0.285)
V_TIP = (0.5, 0.735)
V_HALF_WIDTH = 0.088


def rounded_square_distance(x, y, lo, hi, radius):
    """Signed distance to a rounded square spanning [lo, hi] on both axes."""
    centre = (lo + hi) / 2.0
    half = (hi - lo) / 2.0 - radius
    qx = abs(x - centre) - half
    qy = abs(y - centre) - half
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment_distance(x, y, a, b):
    """Distance from (x, y) to the segment a-b."""
    abx, aby = b[0] - a[0], b[1] - a[1]
    t = ((x - a[0]) * abx + (y - a[1]) * aby) / (abx * abx + aby * aby)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - a[0] - t * abx, y - a[1] - t * aby)


def coverage(distance_px):
    """Approximate pixel coverage from a signed distance measured in pixels."""
    return min(max(0.5 - distance_px, 0.0), 1.0)


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def render(size):
    """Return rows (top to bottom) of (r, g, b, a) tuples with straight alpha."""
    # Keep a whole-pixel margin so the badge outline stays crisp at small sizes.
    margin = round(size / 32.0) / size
    lo, hi = margin, 1.0 - margin
    radius = 0.22 * (hi - lo)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            x = (px + 0.5) / size
            y = (py + 0.5) / size
            badge = coverage(rounded_square_distance(x, y, lo, hi, radius) * size)
            if badge <= 0.0:
                row.append((0, 0, 0, 0))
                continue
            t = min(max((x + y - 2 * lo) / (2 * (hi - lo)), 0.0), 1.0)
            colour = mix(TEAL, INDIGO, t)
            # A soft light band across the top gives the badge some depth.
            shine = max(0.0, 1.0 - (y - lo) / (0.5 * (hi - lo))) * 0.10
            colour = mix(colour, WHITE, shine)
            stroke = min(segment_distance(x, y, V_LEFT, V_TIP),
                         segment_distance(x, y, V_RIGHT, V_TIP)) - V_HALF_WIDTH
            colour = mix(colour, WHITE, coverage(stroke * size))
            r, g, b = (int(round(c)) for c in colour)
            row.append((r, g, b, int(round(badge * 255))))
        rows.append(row)
    return rows


def bmp_image(size, rows):
    """A DIB as stored inside .ico: header, BGRA rows bottom-up, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for px, (_, _, _, a) in enumerate(row):
            if a == 0:  # fully transparent pixels are masked out
                line[px // 8] |= 0x80 >> (px % 8)
        mask += line
    return header + bytes(pixels) + bytes(mask)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_image(size, rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type: none
        for pixel in row:
            raw += bytes(pixel)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


def build_ico():
    images = [(s, bmp_image(s, render(s))) for s in BMP_SIZES]
    images.append((PNG_SIZE, png_image(PNG_SIZE, render(PNG_SIZE))))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size  # a zero byte means 256 pixels
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def write_hicolor(theme_dir):
    for size in HICOLOR_SIZES:
        folder = os.path.join(theme_dir, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "vellomir.png"), "wb") as f:
            f.write(png_image(size, render(size)))


# The .icns element types holding PNG images, by pixel size; a size that
# serves both as one point size at 2x and the next at 1x is stored under
# both types, as macOS looks each up by type.
ICNS_TYPES = (
    (b"icp4", 16), (b"ic11", 32),     # 16 pt, 1x and 2x
    (b"icp5", 32), (b"ic12", 64),     # 32 pt
    (b"ic07", 128), (b"ic13", 256),   # 128 pt
    (b"ic08", 256), (b"ic14", 512),   # 256 pt
    (b"ic09", 512), (b"ic10", 1024),  # 512 pt
)


def build_icns():
    pngs = {size: png_image(size, render(size))
            for size in sorted({size for _, size in ICNS_TYPES})}
    body = b"".join(kind + struct.pack(">I", 8 + len(pngs[size])) + pngs[size]
                    for kind, size in ICNS_TYPES)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def bmp_file(width, height, pixel):
    """A 24-bit BMP file; pixel(x, y) gives (r, g, b), y counted downwards."""
    stride = (width * 3 + 3) // 4 * 4
    body = bytearray()
    for y in reversed(range(height)):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        body += line + bytes(stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body),
                       2835, 2835, 0, 0)
    return header + info + bytes(body)


def badge_on(background, size, left, top):
    """pixel(x, y) for a background function with the badge drawn over it."""
    rows = render(size)

    def pixel(x, y):
        colour = background(x, y)
        bx, by = x - left, y - top
        if 0 <= bx < size and 0 <= by < size:
            r, g, b, a = rows[by][bx]
            colour = mix(colour, (r, g, b), a / 255.0)
        return tuple(int(round(c)) for c in colour)
    return pixel


def write_wizard(folder):
    width, height = 164, 314
    # The sidebar: the badge's colours, teal at the top to a darker indigo,
    # with the badge in its upper part.
    deep = mix(INDIGO, (0, 0, 0), 0.35)

    def band(x, y):
        return mix(TEAL, deep, (0.6 * y / (height - 1) + 0.4 * x / (width - 1)))
    with open(os.path.join(folder, "wizard.bmp"), "wb") as f:
        f.write(bmp_file(width, height, badge_on(band, 96, (width - 96) // 2, 40)))
    with open(os.path.join(folder, "header.bmp"), "wb") as f:
        f.write(bmp_file(150, 57, badge_on(lambda x, y: WHITE, 48, 150 - 48 - 6, 4)))


def main():
    args = sys.argv[1:]
    if args[:1] == ["--icns"]:
        if len(args) != 2:
            sys.exit("usage: make_icon.py --icns FILE")
        with open(args[1], "wb") as f:
            f.write(build_icns())
        return
    if args[:1] == ["--wizard"]:
        if len(args) != 2:
            sys.exit("usage: make_icon.py --wizard DIR")
        write_wizard(args[1])
        return
    if args[:1] == ["--hicolor"]:
        if len(args) != 2:
            sys.exit("usage: make_icon.py --hicolor DIR")
        write_hicolor(args[1])
        return
    path = args[0] if args else DEFAULT_OUTPUT
    with open(path, "wb") as f:
        f.write(build_ico())


if __name__ == "__main__":
    main()
