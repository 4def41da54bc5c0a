#!/usr/bin/python3
"""Draw the Korvale Server program icon and write it as a Windows .ico file.

The mark (a teal-to-indigo speech bubble carrying a white "K") is drawn
procedurally at 4x each target size and downsampled, so every size is
rendered natively rather than scaled from one bitmap. The ICO container and
its PNG payloads are written by hand so the output is byte-for-byte stable.
Each PNG is then recompressed by zopflipng (Debian's zopfli package, which
the bootstrap installs), losslessly: the result must decode to the same
RGBA pixels and stay 8-bit RGBA (colour type 6), or the script stops.

Usage: korvale-icon.py [output.ico]   (default: <repo>/res/korvale.ico)
"""

import io
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image, ImageDraw

# The sizes Windows shows most; it scales the nearest of them for any other.
SIZES = (16, 32, 48, 256)
SUPERSAMPLE = 4

TOP_COLOUR = (6, 150, 150)      # deep teal
BOTTOM_COLOUR = (62, 48, 160)   # indigo
MARK_COLOUR = (255, 255, 255)


def _lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def _gradient(side):
    """Diagonal teal-to-indigo fill, built from a 1-px ramp for speed."""
    ramp = Image.new("RGB", (1, 256))
    for i in range(256):
        ramp.putpixel((0, i), _lerp(TOP_COLOUR, BOTTOM_COLOUR, i / 255))
    # Stretch to a square then rotate slightly for a top-left light source.
    grad = ramp.resize((side * 2, side * 2), Image.BILINEAR)
    grad = grad.rotate(20, resample=Image.BILINEAR)
    off = side // 2
    return grad.crop((off, off, off + side, off + side))


def _thick_segment(draw, p0, p1, width, fill):
    """A straight stroke with round caps, as polygon plus two discs."""
    (x0, y0), (x1, y1) = p0, p1
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    draw.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny),
                  (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], fill=fill)
    r = width / 2
    for x, y in (p0, p1):
        draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def render(size):
    """Return one RGBA image of the given size."""
    s = size * SUPERSAMPLE
    u = s / 256.0  # design units: the artwork is laid out on a 256 grid

    # Small icons get a fuller bubble and heavier strokes to stay legible.
    small = size <= 24
    margin = 10 if small else 14
    bubble_bottom = 206 if small else 198
    radius = 58 if small else 62
    stroke = 32 if size <= 16 else 36 if small else 30

    # Silhouette (alpha): rounded square plus a tail at the lower left.
    mask = Image.new("L", (s, s), 0)
    md = ImageDraw.Draw(mask)
    md.rounded_rectangle((margin * u, margin * u, (256 - margin) * u,
                          bubble_bottom * u), radius=radius * u, fill=255)
    tail_tip = (margin + 14, 250 - margin // 2)
    md.polygon([((margin + 34) * u, (bubble_bottom - 40) * u),
                ((margin + 104) * u, (bubble_bottom - 2) * u),
                (tail_tip[0] * u, tail_tip[1] * u)], fill=255)

    # Colour: gradient everywhere, white "K" on top. Colour and alpha are
    # downsampled separately so edges never pick up fringe from black.
    colour = _gradient(s)
    cd = ImageDraw.Draw(colour)
    # Snap the stem's edges to whole output pixels so small sizes stay crisp.
    px = size / 256.0
    w_px = max(2, round(stroke * px))
    stroke = w_px / px
    left = round((92 - stroke / 2) * px)
    stem_x = (left + w_px / 2) / px
    top = (round((56 - stroke / 2) * px) + w_px / 2) / px
    bottom = (round((bubble_bottom - 46 + stroke / 2) * px) - w_px / 2) / px
    mid_y = (top + bottom) / 2 + 4
    arm_x = stem_x + 78 + (8 if small else 0)
    w = stroke * u
    _thick_segment(cd, (stem_x * u, top * u), (stem_x * u, bottom * u), w,
                   MARK_COLOUR)
    _thick_segment(cd, ((stem_x + 6) * u, mid_y * u), (arm_x * u, top * u), w,
                   MARK_COLOUR)
    _thick_segment(cd, ((stem_x + 22) * u, (mid_y - 10) * u),
                   (arm_x * u, bottom * u), w, MARK_COLOUR)

    colour = colour.resize((size, size), Image.LANCZOS)
    mask = mask.resize((size, size), Image.LANCZOS)
    colour.putalpha(mask)
    return colour


def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(
        ">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(img):
    """Minimal RGBA PNG (colour type 6, 8 bit): no metadata, fixed zlib."""
    w, h = img.size
    raw = img.tobytes()
    stride = w * 4
    rows = b"".join(b"\x00" + raw[y * stride:(y + 1) * stride]
                    for y in range(h))
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", ihdr)
            + _png_chunk(b"IDAT", zlib.compress(rows, 9))
            + _png_chunk(b"IEND", b""))


def recompress_png(img, data):
    """The same image in fewer bytes: zopflipng's filter search and deflate.
    The pixels are checked, and so is the colour type, which zopflipng would
    otherwise be free to change (to a palette, or to RGB without alpha)."""
    with tempfile.TemporaryDirectory(prefix="korvale-icon-") as scratch:
        source = os.path.join(scratch, "in.png")
        target = os.path.join(scratch, "out.png")
        with open(source, "wb") as f:
            f.write(data)
        subprocess.run(["zopflipng", "-m", "-y", source, target], check=True,
                       stdout=subprocess.DEVNULL)
        with open(target, "rb") as f:
            smaller = f.read()
    bit_depth, colour_type = smaller[24], smaller[25]
    again = Image.open(io.BytesIO(smaller))
    if ((bit_depth, colour_type) != (8, 6) or again.mode != "RGBA"
            or again.tobytes() != img.tobytes()):
        sys.exit("zopflipng changed the %dx%d image" % img.size)
    return smaller


def encode_ico(images):
    """ICONDIR + ICONDIRENTRYs, each image stored as PNG data."""
    payloads = [recompress_png(im, encode_png(im)) for im in images]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for im, data in zip(images, payloads):
        w, h = im.size
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32,
                               len(data), offset)
        offset += len(data)
    return header + entries + b"".join(payloads)


def main(argv):
    repo_root = os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    out = argv[1] if len(argv) > 1 else os.path.join(repo_root, "res",
                                                     "korvale.ico")
    images = [render(n) for n in SIZES]
    data = encode_ico(images)
    with open(out, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (out, len(data)))


if __name__ == "__main__":
    main(sys.argv)
