#!/usr/bin/env python3
"""Checks the rendered editor pictures under resources/ui/ (standard library only).

    python3 tools/artwork/check.py

- every picture exists and has its pixel size;
- every speaker icon (both groups): the badge is opaque (alpha > 128) a pixel
  inside its edge and at its centre, and every pixel more than a pixel outside
  the badge (the soft shadow) has alpha <= 128, because the diagram's click test
  treats alpha > 128 as the badge;
- the two skins are fully opaque;
- the skin switch pictures leave the "Mode" caption beside them uncovered.
Exits non-zero and names every failure.
"""

import os
import struct
import sys
import zlib

import make_artwork as art

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
UI = os.path.join(ROOT, "resources", "ui")


def read_png(path):
    """Returns (width, height, rows) with rows[y][x] = (r, g, b, a)."""
    with open(path, "rb") as fh:
        data = fh.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width = 8, [], None
    while pos < len(data):
        length, ctype = struct.unpack(">I4s", data[pos : pos + 8])
        chunk = data[pos + 8 : pos + 8 + length]
        if ctype == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("unsupported PNG format (depth %d, colour type %d)" % (depth, colour))
        elif ctype == b"IDAT":
            idat.append(chunk)
        elif ctype == b"IEND":
            break
        pos += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        ftype = raw[start]
        line = bytearray(raw[start + 1 : start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        prev = line
        if channels == 4:
            rows.append([tuple(line[x * 4 : x * 4 + 4]) for x in range(width)])
        else:
            rows.append([tuple(line[x * 3 : x * 3 + 3]) + (255,) for x in range(width)])
    return width, height, rows


def badge_distance(px, py):
    """Signed distance from (px, py) to the badge's rounded rectangle (negative inside)."""
    r = art.BADGE_R
    cx, cy = art.ICON_W / 2.0, art.ICON_H / 2.0
    hx, hy = art.BADGE_W / 2.0 - r, art.BADGE_H / 2.0 - r
    dx, dy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = (max(dx, 0.0) ** 2 + max(dy, 0.0) ** 2) ** 0.5
    return outside + min(max(dx, dy), 0.0) - r


def check_icon(rows, failures, name):
    bad_out, bad_in = [], []
    for y, row in enumerate(rows):
        for x, px in enumerate(row):
            d = badge_distance(x + 0.5, y + 0.5)
            if d > 1.0 and px[3] > 128:
                bad_out.append((x, y, px[3]))
            elif d < -1.0 and px[3] <= 128:
                bad_in.append((x, y, px[3]))
    centre = rows[art.ICON_H // 2][art.ICON_W // 2][3]
    if bad_out:
        failures.append("%s: %d pixels outside the badge have alpha > 128, e.g. %s" % (name, len(bad_out), bad_out[:3]))
    if bad_in:
        failures.append("%s: %d pixels inside the badge have alpha <= 128, e.g. %s" % (name, len(bad_in), bad_in[:3]))
    if centre != 255:
        failures.append("%s: badge centre alpha is %d, not 255" % (name, centre))


def main():
    failures = []
    expected = [(png, w, h) for png, w, h, _ in art.pictures()]
    icons = 0
    max_shadow = 0
    for png, w, h in expected:
        path = os.path.join(UI, png)
        if not os.path.isfile(path):
            failures.append("%s: missing" % png)
            continue
        try:
            pw, ph, rows = read_png(path)
        except ValueError as e:
            failures.append("%s: %s" % (png, e))
            continue
        if (pw, ph) != (w, h):
            failures.append("%s: %d x %d, expected %d x %d" % (png, pw, ph, w, h))
            continue
        if png.startswith("speakers/"):
            icons += 1
            check_icon(rows, failures, png)
            for y, row in enumerate(rows):
                for x, px in enumerate(row):
                    if badge_distance(x + 0.5, y + 0.5) > 1.0:
                        max_shadow = max(max_shadow, px[3])
        elif png.endswith("_Skin.png"):
            if any(px[3] != 255 for row in rows for px in row):
                failures.append("%s: not fully opaque" % png)
        elif png.endswith("_Mode_Active.png"):
            # The "Mode" caption ends about 40 picture pixels into the switch's
            # rectangle; the picture must be clear there.
            if any(px[3] > 0 for row in rows for px in row[:42]):
                failures.append("%s: covers the 'Mode' caption (left 42 columns not transparent)" % png)
    for extra in ("RobotoMedium.ttf", "LICENSE-Roboto.txt", "README.md"):
        if not os.path.isfile(os.path.join(UI, extra)):
            failures.append("%s: missing" % extra)
    if icons != 2 * len(art.SPEAKER_ICONS):
        failures.append("found %d speaker icons, expected %d" % (icons, 2 * len(art.SPEAKER_ICONS)))
    print(
        "checked %d pictures (%d speaker icons); highest alpha outside a badge: %d" % (len(expected), icons, max_shadow)
    )
    for line in failures:
        print("FAIL " + line)
    print("OK" if not failures else "%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
