#!/usr/bin/env python3
"""Writes the SVG sources of every editor picture of Tarn Processor Lite.

Regenerate all pictures (SVG -> PNG) with:

    tools/artwork/render.sh

This script only writes SVG files and a manifest; render.sh turns them into the
PNGs under resources/ui/ with rsvg-convert.  Standard library only.

    python3 tools/artwork/make_artwork.py OUT_DIR

writes OUT_DIR/<relative png path>.svg for every picture and OUT_DIR/manifest.txt
with one line "svg-path<TAB>png-path<TAB>width<TAB>height" per picture (paths
relative to OUT_DIR and to resources/ui/ respectively).

All geometry below is in the pixels of the 1652 x 1078 skin picture, the
coordinate space in which the editor places its views.
"""

import math
import os
import struct
import sys

# ---------------------------------------------------------------------------
# Editor geometry (skin pixels).  These rectangles are where the editor puts
# its child views; the skin must sit exactly under them.
# ---------------------------------------------------------------------------
SKIN_W, SKIN_H = 1652, 1078
DIAGRAM = (400, 84, 798, 960)  # speakerLayoutView
SLIDER = (1312, 250, 124, 634)  # gainSlider
IN_METER = (174, 274, 56, 574)  # inputMeter
OUT_METER = (1450, 274, 56, 574)  # outputMeter
CONTROL = (420, 900, 754, 124)  # controlView
GAIN_BOX = (1340, 892, 180, 40)  # gainLabel
LAYOUT_BOX = (106, 892, 196, 44)  # layoutList
LISTENER = (799.0, 488.0)  # diagram centre raised by 76 px
RING_EAR, RING_LOWER, RING_UPPER = 345.0, 230.0, 115.0
LFE_POSITIONS = [(-107, 239), (-139, 239), (-74, 239)]  # design units

# Control strip children (skin pixels, full size)
MODE_LABEL = (742, 950, 90, 32)
SKIN_SWITCH = (780.6, 896.6, 242.9, 150.9)  # 264 x 164 picture at 0.92
INFO_BUTTON = (1038, 950, 40, 40)
HELP_BUTTON = (1098, 950, 40, 40)

# Slider: thumb picture 124 x 148 drawn at its own size, centred on x 1374;
# centre y 324 at value 1 (+12 dB) and 810 at value 0 (-48 dB).
THUMB_W, THUMB_H = 124, 148
SLIDER_CX = SLIDER[0] + SLIDER[2] / 2.0
SLIDER_TOP = SLIDER[1] + THUMB_H / 2.0
SLIDER_BOTTOM = SLIDER[1] + SLIDER[3] - THUMB_H / 2.0
GAIN_MIN_DB, GAIN_MAX_DB = -48.0, 12.0

# Meters: bars from -72 dB (bottom) to 0 dB.  The meter keeps 8 of its own
# pixels above the bars: 8 skin pixels at full size, 16 at half size.  The
# scale uses the middle value so that it is at most 4 skin pixels off at any
# window size.
METER_FLOOR_DB = -72.0
METER_TOP_RESERVE = 12.0

# ---------------------------------------------------------------------------
# Speaker icons
# ---------------------------------------------------------------------------
ICON_W, ICON_H = 142, 100
BADGE_W, BADGE_H, BADGE_R = 98, 60, 16
BADGE_X = (ICON_W - BADGE_W) / 2.0  # 22
BADGE_Y = (ICON_H - BADGE_H) / 2.0  # 20

# fmt: off
SPEAKER_ICONS = [
    "BC", "BL", "BR", "BtBL", "BtBR", "BtFC", "BtFL", "BtFR", "C", "FC", "FL",
    "FLc", "FR", "FRc", "HC", "HL", "HLs", "HR", "HRs", "L", "LFE", "LFE1",
    "LFE2", "Lrs", "Ls", "Lss", "Ltf", "Ltm", "Ltr", "Lw", "R", "Rrs", "Rs",
    "Rss", "Rtf", "Rtm", "Rtr", "Rw", "SL", "SR", "SiL", "SiR", "T", "TpBC",
    "TpBL", "TpBR", "TpC", "TpFC", "TpFL", "TpFR", "TpSiL", "TpSiR",
]
# fmt: on

# ---------------------------------------------------------------------------
# Palette
# ---------------------------------------------------------------------------
LABEL_TEXT = "#726A72"
INK = "#222222"
INDICATOR = "#FF9898"
CONTROL_GREY = "#9BA6AF"
PANEL = "#E5EAF0"
CYAN_TOP = "#31D5E1"
CYAN_BOTTOM = "#24A3BF"
CYAN_BRIGHT = "#3FE4F0"
CYAN_LABEL = "#7DF1F9"
LAMP = "#D07965"
THUMB_RED = "#F0504C"


THEMES = {
    "dark": dict(
        bg_top="#1C2128",
        bg_bottom="#12161B",
        bg_sheen_op=0.07,
        panel_top="#272E37",
        panel_bottom="#1D232A",
        panel_hi="#FFFFFF",
        panel_hi_op=0.07,
        panel_edge="#000000",
        panel_edge_op=0.55,
        shadow_op=0.55,
        caption=CONTROL_GREY,
        scale=CONTROL_GREY,
        scale_op=0.78,
        tick="#5E6975",
        tick_major="#7C8893",
        zero="#C9D2DA",
        title="#E3E8ED",
        subtitle="#8C98A3",
        bevel_hi="#FFFFFF",
        bevel_hi_op=0.07,
        rule="#000000",
        rule_op=0.35,
        rule_hi_op=0.05,
    ),
    "light": dict(
        bg_top="#D5DBE1",
        bg_bottom="#C2C9D1",
        bg_sheen_op=0.35,
        panel_top="#EEF1F4",
        panel_bottom="#DEE3E8",
        panel_hi="#FFFFFF",
        panel_hi_op=0.95,
        panel_edge="#28323C",
        panel_edge_op=0.20,
        shadow_op=0.22,
        caption=LABEL_TEXT,
        scale=LABEL_TEXT,
        scale_op=0.95,
        tick="#A59FA8",
        tick_major="#867F89",
        zero=INK,
        title=INK,
        subtitle=LABEL_TEXT,
        bevel_hi="#FFFFFF",
        bevel_hi_op=0.95,
        rule="#28323C",
        rule_op=0.12,
        rule_hi_op=0.9,
    ),
}

# ---------------------------------------------------------------------------
# Font metrics (advance widths of Roboto Medium), to fit labels
# ---------------------------------------------------------------------------
ROBOTO_MEDIUM = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"


class FontMetrics:
    """Advance widths from a TrueType file's cmap (format 4) and hmtx tables."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        num_tables = struct.unpack(">H", data[4:6])[0]
        tables = {}
        for i in range(num_tables):
            tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i : 28 + 16 * i])
            tables[tag.decode("latin-1")] = (offset, length)
        head = tables["head"][0]
        self.units_per_em = struct.unpack(">H", data[head + 18 : head + 20])[0]
        hhea = tables["hhea"][0]
        num_hmetrics = struct.unpack(">H", data[hhea + 34 : hhea + 36])[0]
        hmtx = tables["hmtx"][0]
        self.advances = [struct.unpack(">H", data[hmtx + 4 * i : hmtx + 4 * i + 2])[0] for i in range(num_hmetrics)]
        self.cmap = self._read_cmap(data, tables["cmap"][0])

    @staticmethod
    def _read_cmap(data, base):
        count = struct.unpack(">H", data[base + 2 : base + 4])[0]
        for i in range(count):
            pid, eid, off = struct.unpack(">HHI", data[base + 4 + 8 * i : base + 12 + 8 * i])
            sub = base + off
            if pid == 3 and eid == 1 and struct.unpack(">H", data[sub : sub + 2])[0] == 4:
                seg2 = struct.unpack(">H", data[sub + 6 : sub + 8])[0]
                ends = sub + 14
                starts = ends + seg2 + 2
                deltas = starts + seg2
                ranges = deltas + seg2
                cmap = {}
                for s in range(seg2 // 2):
                    (end,) = struct.unpack(">H", data[ends + 2 * s : ends + 2 * s + 2])
                    (start,) = struct.unpack(">H", data[starts + 2 * s : starts + 2 * s + 2])
                    (delta,) = struct.unpack(">h", data[deltas + 2 * s : deltas + 2 * s + 2])
                    roff_pos = ranges + 2 * s
                    (roff,) = struct.unpack(">H", data[roff_pos : roff_pos + 2])
                    for c in range(start, min(end, 0x2300) + 1):
                        if roff == 0:
                            g = (c + delta) & 0xFFFF
                        else:
                            p = roff_pos + roff + 2 * (c - start)
                            (g,) = struct.unpack(">H", data[p : p + 2])
                            if g:
                                g = (g + delta) & 0xFFFF
                        cmap[c] = g
                return cmap
        raise ValueError("no Unicode cmap")

    def width(self, text, size, spacing=0.0):
        """Width in pixels of text at font size `size` (no kerning)."""
        units = 0
        for ch in text:
            g = self.cmap.get(ord(ch), 0)
            units += self.advances[min(g, len(self.advances) - 1)]
        return units * size / self.units_per_em + spacing * max(0, len(text) - 1)


CAP_HEIGHT = 1456.0 / 2048.0  # Roboto cap height per em
_metrics = None


def metrics():
    global _metrics
    if _metrics is None:
        _metrics = FontMetrics(ROBOTO_MEDIUM)
    return _metrics


# ---------------------------------------------------------------------------
# SVG helpers
# ---------------------------------------------------------------------------
def f(v):
    """Compact number formatting (deterministic)."""
    s = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def svg_doc(w, h, body, view=None, aspect=None):
    vb = view if view else "0 0 %s %s" % (f(w), f(h))
    par = ' preserveAspectRatio="%s"' % aspect if aspect else ""
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="%s"%s>\n%s\n</svg>\n'
        % (w, h, vb, par, body)
    )


def rect(x, y, w, h, r=0, **attrs):
    extra = "".join(' %s="%s"' % (k.replace("_", "-"), v) for k, v in attrs.items())
    rr = ' rx="%s" ry="%s"' % (f(r), f(r)) if r else ""
    return '<rect x="%s" y="%s" width="%s" height="%s"%s%s/>' % (f(x), f(y), f(w), f(h), rr, extra)


def text(x, y, s, size, fill, anchor="middle", spacing=0, opacity=None, weight=500, extra=""):
    ls = ' letter-spacing="%s"' % f(spacing) if spacing else ""
    op = ' fill-opacity="%s"' % f(opacity) if opacity is not None else ""
    return (
        '<text x="%s" y="%s" font-family="Roboto" font-weight="%d" font-size="%s" fill="%s"%s '
        'text-anchor="%s"%s%s>%s</text>' % (f(x), f(y), weight, f(size), fill, op, anchor, ls, extra, esc(s))
    )


def centred_text(cx, cy, s, size, fill, **kw):
    """Text whose capital letters are vertically centred on cy."""
    return text(cx, cy + CAP_HEIGHT * size / 2.0, s, size, fill, **kw)


def gradient_stops(stops):
    """<stop> elements of (offset, colour, opacity or None) triples."""
    return "".join(
        '<stop offset="%s" stop-color="%s"%s/>' % (f(o), c, (' stop-opacity="%s"' % f(a)) if a is not None else "")
        for o, c, a in stops
    )


def lin_grad(gid, stops, x1=0, y1=0, x2=0, y2=1, user=None):
    units = ""
    if user:
        units = ' gradientUnits="userSpaceOnUse"'
        x1, y1, x2, y2 = user
    st = gradient_stops(stops)
    form = '<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s"%s>%s</linearGradient>'
    return form % (gid, f(x1), f(y1), f(x2), f(y2), units, st)


def rad_grad(gid, cx, cy, r, stops, fx=None, fy=None):
    st = gradient_stops(stops)
    focus = ""
    if fx is not None:
        focus = ' fx="%s" fy="%s"' % (f(fx), f(fy))
    form = '<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%s" cy="%s" r="%s"%s>%s</radialGradient>'
    return form % (gid, f(cx), f(cy), f(r), focus, st)


def drop_shadow_filter(fid, blur, dy, opacity, region, colour="#000000", dx=0):
    x, y, w, h = region
    return (
        '<filter id="%s" filterUnits="userSpaceOnUse" x="%s" y="%s" width="%s" height="%s" '
        'color-interpolation-filters="sRGB">'
        '<feGaussianBlur in="SourceAlpha" stdDeviation="%s"/>'
        '<feOffset dx="%s" dy="%s" result="o"/>'
        '<feFlood flood-color="%s" flood-opacity="%s"/>'
        '<feComposite in2="o" operator="in"/></filter>'
        % (fid, f(x), f(y), f(w), f(h), f(blur), f(dx), f(dy), colour, f(opacity))
    )


def inner_shadow_filter(fid, blur, dy, opacity, region):
    """Shadow cast inside a shape (recessed look), drawn on top of the shape."""
    x, y, w, h = region
    return (
        '<filter id="%s" filterUnits="userSpaceOnUse" x="%s" y="%s" width="%s" height="%s" '
        'color-interpolation-filters="sRGB">'
        '<feFlood flood-color="#000000" flood-opacity="%s"/>'
        '<feComposite in2="SourceAlpha" operator="out"/>'
        '<feGaussianBlur stdDeviation="%s"/>'
        '<feOffset dy="%s" result="s"/>'
        '<feComposite in="s" in2="SourceAlpha" operator="in" result="inner"/>'
        '<feMerge><feMergeNode in="SourceGraphic"/><feMergeNode in="inner"/></feMerge></filter>'
        % (fid, f(x), f(y), f(w), f(h), f(opacity), f(blur), f(dy))
    )


def blur_filter(fid, blur, region):
    x, y, w, h = region
    return (
        '<filter id="%s" filterUnits="userSpaceOnUse" x="%s" y="%s" width="%s" height="%s" '
        'color-interpolation-filters="sRGB"><feGaussianBlur stdDeviation="%s"/></filter>'
        % (fid, f(x), f(y), f(w), f(h), f(blur))
    )


def grow(r, d):
    return (r[0] - d, r[1] - d, r[2] + 2 * d, r[3] + 2 * d)


# ---------------------------------------------------------------------------
# Shared glyphs
# ---------------------------------------------------------------------------
def headphone_listener(cx, cy, scale=1.0, prefix="hp"):
    """Headphones at the listener's position: a band over two cyan ear cups."""
    s = scale
    local = (-90, -90, 180, 180)  # filter region in the glyph's own units
    defs = [
        lin_grad(prefix + "Band", [(0, "#9AA6B1", None), (1, "#5E6A75", None)], user=(0, -34, 0, 10)),
        lin_grad(prefix + "Cup", [(0, "#4FE6F0", None), (0.5, CYAN_TOP, None), (1, CYAN_BOTTOM, None)]),
        lin_grad(prefix + "Cushion", [(0, "#3C4651", None), (1, "#252C34", None)]),
        rad_grad(prefix + "Halo", cx, cy, 92 * s, [(0, CYAN_TOP, 0.16), (0.5, CYAN_TOP, 0.07), (1, CYAN_TOP, 0)]),
        blur_filter(prefix + "Glow", 6, local),
        drop_shadow_filter(prefix + "Shadow", 4, 4, 0.7, local),
    ]
    band = (
        '<path d="M -37 8 C -37 -42, 37 -42, 37 8" fill="none" stroke="url(#%sBand)" '
        'stroke-width="8" stroke-linecap="round"/>' % prefix
    )
    cups, cushions, shine = [], [], []
    for sx in (-1, 1):
        outer = -49 if sx < 0 else 29  # left edge of the cup
        cups.append(rect(outer, -3, 20, 38, 8, fill="url(#%sCup)" % prefix))
        cx_in = -30 if sx < 0 else 22
        cushions.append(rect(cx_in, 1, 8, 30, 4, fill="url(#%sCushion)" % prefix))
        shine.append(rect(outer + (4 if sx < 0 else 12), 1, 4, 24, 2, fill="#FFFFFF", fill_opacity="0.4"))
    shape = [band] + cushions + cups
    g = [
        '<circle cx="%s" cy="%s" r="%s" fill="url(#%sHalo)"/>' % (f(cx), f(cy), f(92 * s), prefix),
        '<g transform="translate(%s %s) scale(%s)">' % (f(cx), f(cy), f(s)),
        '<g filter="url(#%sShadow)">%s</g>' % (prefix, "".join(shape)),
        '<g filter="url(#%sGlow)" opacity="0.6">%s</g>' % (prefix, "".join(cups)),
    ]
    g.extend(shape)
    g.extend(shine)
    g.append(
        '<path d="M -31 -6 C -27 -30, 27 -30, 31 -6" fill="none" stroke="#FFFFFF" stroke-opacity="0.22" '
        'stroke-width="1.5" stroke-linecap="round"/>'
    )
    g.append("</g>")
    return "".join(defs), "".join(g)


# ---------------------------------------------------------------------------
# Skins
# ---------------------------------------------------------------------------
def meter_y(db):
    """Skin y of a meter level (see METER_TOP_RESERVE)."""
    top = IN_METER[1] + METER_TOP_RESERVE
    height = IN_METER[3] - METER_TOP_RESERVE
    return top + (-db / -METER_FLOOR_DB) * height


def slider_y(db):
    return SLIDER_TOP + (GAIN_MAX_DB - db) / (GAIN_MAX_DB - GAIN_MIN_DB) * (SLIDER_BOTTOM - SLIDER_TOP)


def minus(s):
    return s.replace("-", "\u2212")


def panel(defs, body, t, pid, r, radius, fill_top=None, fill_bottom=None, shadow=True, bevel=True):
    x, y, w, h = r
    defs.append(
        lin_grad(pid + "Fill", [(0, fill_top or t["panel_top"], None), (1, fill_bottom or t["panel_bottom"], None)])
    )
    if shadow:
        defs.append(drop_shadow_filter(pid + "Shadow", 14, 8, t["shadow_op"], grow(r, 60)))
        body.append(rect(x, y, w, h, radius, fill="#000000", filter="url(#%sShadow)" % pid))
    body.append(rect(x, y, w, h, radius, fill="url(#%sFill)" % pid))
    if bevel:
        # top highlight and a hairline outline
        hi, hi_op = t["panel_hi"], t["panel_hi_op"]
        defs.append(lin_grad(pid + "Hi", [(0, hi, hi_op), (0.08, hi, hi_op * 0.25), (1, hi, 0)]))
        body.append(
            rect(x + 1, y + 1, w - 2, h - 2, radius - 1, fill="none", stroke="url(#%sHi)" % pid, stroke_width="2")
        )
        body.append(
            rect(
                x - 0.5,
                y - 0.5,
                w + 1,
                h + 1,
                radius + 0.5,
                fill="none",
                stroke=t["panel_edge"],
                stroke_opacity=f(t["panel_edge_op"]),
                stroke_width="1",
            )
        )


def recessed(defs, body, t, rid, r, radius, fill="#0D1014", depth=0.75):
    """A dark well sunk into the panel: bevel highlight below, inner shadow inside."""
    x, y, w, h = r
    # light catching the lower lip
    body.append(rect(x - 1, y - 0.5, w + 2, h + 2.5, radius + 1, fill=t["bevel_hi"], fill_opacity=f(t["bevel_hi_op"])))
    # dark upper lip
    body.append(rect(x - 1, y - 1.5, w + 2, h + 2, radius + 1, fill="#000000", fill_opacity="0.35"))
    defs.append(inner_shadow_filter(rid + "Inset", 4, 3, depth, grow(r, 20)))
    body.append(rect(x, y, w, h, radius, fill=fill, filter="url(#%sInset)" % rid))


def scale_label(t, x, y, label, anchor, zero):
    """A figure of a dB scale; the 0 dB figure stands out."""
    if zero:
        return centred_text(x, y, label, 19, t["zero"], anchor=anchor)
    return centred_text(x, y, label, 19, t["scale"], anchor=anchor, opacity=t["scale_op"])


def unit_label(t, x, y, anchor):
    """The "dB" above a scale."""
    return text(x, y, "dB", 16, t["scale"], anchor=anchor, opacity=t["scale_op"] * 0.8)


def meter_slot(defs, body, t, mid, m, labels_left):
    x, y, w, h = m
    frame = (x - 10, y - 10, w + 20, h + 20)
    recessed(defs, body, t, mid, frame, 12, fill="#0F1317", depth=0.8)
    # The area the meter paints; its 1 px gaps between bars show this colour.
    body.append(rect(x, y, w, h, 3, fill="#08090B"))
    # scale
    tick_x0 = x - 20 if labels_left else x + w + 12
    label_x, anchor = (x - 26, "end") if labels_left else (x + w + 26, "start")
    for db in range(0, -73, -6):
        yy = meter_y(db)
        major = db % 12 == 0
        ln = 8 if major else 5
        xa = tick_x0 + (8 - ln) if labels_left else tick_x0
        body.append(rect(xa, yy - 1, ln, 2, 0, fill=t["tick_major"] if major else t["tick"]))
        if major:
            body.append(scale_label(t, label_x, yy, minus(str(db)), anchor, db == 0))
    body.append(unit_label(t, label_x, y - 20, anchor))


def value_box(defs, body, t, bid, r):
    x, y, w, h = r
    frame = (x - 4, y - 4, w + 8, h + 8)
    recessed(defs, body, t, bid, frame, 10, fill="#151A20", depth=0.7)
    defs.append(lin_grad(bid + "Face", [(0, "#1B2027", None), (1, "#14181D", None)]))
    body.append(rect(x, y, w, h, 7, fill="url(#%sFace)" % bid))
    body.append(
        rect(
            x + 0.5, y + 0.5, w - 1, h - 1, 6.5, fill="none", stroke="#FFFFFF", stroke_opacity="0.05", stroke_width="1"
        )
    )


def caption(body, t, cx, y, s):
    body.append(text(cx, y, s, 30, t["caption"], spacing=5))
    # the letter spacing adds space after the last letter too; shift the accent by half of it
    body.append(rect(cx - 16 + 2.5, y + 16, 32, 4, 2, fill=CYAN_TOP))


def small_caption(body, t, cx, y, s):
    body.append(text(cx + 1.25, y, s, 17, t["scale"], spacing=2.5, opacity=t["scale_op"]))


def background(defs, body, t):
    """Vertical gradient over the whole picture, lit from above its top edge."""
    defs.append(lin_grad("bg", [(0, t["bg_top"], None), (1, t["bg_bottom"], None)]))
    body.append(rect(0, 0, SKIN_W, SKIN_H, 0, fill="url(#bg)"))
    defs.append(rad_grad("bgSheen", SKIN_W / 2, -200, 1100, [(0, "#FFFFFF", t["bg_sheen_op"]), (1, "#FFFFFF", 0)]))
    body.append(rect(0, 0, SKIN_W, SKIN_H, 0, fill="url(#bgSheen)"))


def header(defs, body, t):
    """Product word mark at the top left, maker at the top right."""
    hd, hg = headphone_listener(82, 44, 0.44, prefix="hdr")
    defs.append(hd)
    body.append(hg)
    body.append(text(116, 56, "Tarn", 28, t["title"], anchor="start"))
    body.append(text(116 + metrics().width("Tarn ", 28), 56, "Processor Lite", 28, t["subtitle"], anchor="start"))
    body.append(text(SKIN_W - 56 + 4, 54, "KORVANE", 17, t["subtitle"], anchor="end", spacing=4))


def input_panel(defs, body, t):
    """IN panel: the input meter with its scale, and the layout list's box."""
    frame = (56, 84, 296, 960)
    panel(defs, body, t, "inP", frame, 18)
    caption(body, t, frame[0] + frame[2] / 2.0, 196, "IN")
    meter_slot(defs, body, t, "inM", IN_METER, labels_left=True)
    value_box(defs, body, t, "layoutBox", LAYOUT_BOX)
    small_caption(body, t, LAYOUT_BOX[0] + LAYOUT_BOX[2] / 2.0, 974, "LAYOUT")


def output_panel(defs, body, t):
    """OUT panel: the output meter with its scale, the gain slider's track and the gain box."""
    frame = (1246, 84, 350, 960)
    panel(defs, body, t, "outP", frame, 18)
    caption(body, t, frame[0] + frame[2] / 2.0, 196, "OUT")
    meter_slot(defs, body, t, "outM", OUT_METER, labels_left=False)
    slider_track(defs, body, t)
    value_box(defs, body, t, "gainBox", GAIN_BOX)
    small_caption(body, t, GAIN_BOX[0] + GAIN_BOX[2] / 2.0, 974, "GAIN")


def slider_track(defs, body, t):
    """The slider's groove and its scale from +12 to -48 dB: a label every 6 dB, longer ticks every 12 dB."""
    groove = (SLIDER_CX - 6, SLIDER_TOP - 18, 12, SLIDER_BOTTOM - SLIDER_TOP + 36)
    recessed(defs, body, t, "groove", groove, 6, fill="#0B0E11", depth=0.9)
    for i in range(0, 11):
        db = GAIN_MAX_DB - 6 * i
        yy = slider_y(db)
        major = i % 2 == 0 or db == 0
        col = t["zero"] if db == 0 else (t["tick_major"] if major else t["tick"])
        lnl = 14 if major else 9
        body.append(rect(SLIDER[0] + 16 - lnl, yy - 1, lnl, 2, 0, fill=col))
        body.append(rect(SLIDER[0] + SLIDER[2] - 14, yy - 1, lnl * 0.7, 2, 0, fill=col))
        label = minus("%+d" % db) if db != 0 else "0"
        body.append(scale_label(t, SLIDER[0] - 8, yy, label, "end", db == 0))
    body.append(unit_label(t, SLIDER[0] - 8, SLIDER_TOP - 40, "end"))


def diagram_panel(defs, body, t):
    """The diagram's dark panel, lit around the listener, and the clip path of what is drawn on it."""
    dx, dy, dw, dh = DIAGRAM
    lx, ly = LISTENER
    defs.append(drop_shadow_filter("diaShadow", 16, 10, min(0.75, t["shadow_op"] + 0.2), grow(DIAGRAM, 70)))
    body.append(rect(dx, dy, dw, dh, 20, fill="#000000", filter="url(#diaShadow)"))
    defs.append(rad_grad("diaFill", lx, ly, 640, [(0, "#1D242C", None), (0.6, "#151A20", None), (1, "#0F1216", None)]))
    body.append(rect(dx, dy, dw, dh, 20, fill="url(#diaFill)"))
    defs.append('<clipPath id="diaClip">%s</clipPath>' % rect(dx, dy, dw, dh, 20))


def grid_lines(centre, start, length, step):
    """(k, centre + k * step) for every grid line from before `start` up to start + length, except k = 0."""
    k = -int((centre - start) / step) - 1
    while centre + k * step <= start + length:
        if k != 0:
            yield k, centre + k * step
        k += 1


def diagram_grid(defs, body):
    """Grid lines half an upper-ring radius apart and the two axes through the listener, fading out from it."""
    dx, dy, dw, dh = DIAGRAM
    lx, ly = LISTENER
    defs.append(rad_grad("gridFade", lx, ly, 560, [(0, "#FFFFFF", 1), (0.55, "#FFFFFF", 0.75), (1, "#FFFFFF", 0)]))
    defs.append(
        '<mask id="gridMask" maskUnits="userSpaceOnUse" x="%s" y="%s" width="%s" height="%s">%s</mask>'
        % (dx, dy, dw, dh, rect(dx, dy, dw, dh, 0, fill="url(#gridFade)"))
    )
    grid = []
    step = RING_UPPER / 2.0
    for k, gx in grid_lines(lx, dx, dw, step):
        grid.append(rect(gx - 0.75, dy, 1.5, dh, 0, fill="#9BB4C8", fill_opacity="0.075" if k % 2 else "0.11"))
    for k, gy in grid_lines(ly, dy, dh, step):
        grid.append(rect(dx, gy - 0.75, dw, 1.5, 0, fill="#9BB4C8", fill_opacity="0.075" if k % 2 else "0.11"))
    # main axes
    grid.append(rect(lx - 1, dy, 2, dh, 0, fill="#9BB4C8", fill_opacity="0.16"))
    grid.append(rect(dx, ly - 1, dw, 2, 0, fill="#9BB4C8", fill_opacity="0.16"))
    body.append('<g clip-path="url(#diaClip)"><g mask="url(#gridMask)">%s</g></g>' % "".join(grid))


def azimuth_spokes(body):
    """Dotted spokes every 30 degrees (off the axes) between the upper and the ear-level ring."""
    lx, ly = LISTENER
    spokes = []
    for a in range(0, 360, 30):
        if a % 90 == 0:
            continue
        th = math.radians(a)
        sx, sy = math.sin(th), -math.cos(th)
        r0, r1 = RING_UPPER + 6, RING_EAR - 6
        spokes.append(
            '<line x1="%s" y1="%s" x2="%s" y2="%s"/>'
            % (f(lx + sx * r0), f(ly + sy * r0), f(lx + sx * r1), f(ly + sy * r1))
        )
    body.append(
        '<g stroke="#9BB4C8" stroke-opacity="0.10" stroke-width="1.5" stroke-dasharray="2 8" '
        'stroke-linecap="round">%s</g>' % "".join(spokes)
    )


def rings(defs, body):
    """Ear level (cyan, with a soft glow), lower layer (dashed) and upper layer."""
    lx, ly = LISTENER
    defs.append(blur_filter("ringGlow", 6, grow((lx - RING_EAR, ly - RING_EAR, 2 * RING_EAR, 2 * RING_EAR), 40)))
    body.append(
        '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-opacity="0.35" '
        'stroke-width="6" filter="url(#ringGlow)"/>' % (f(lx), f(ly), f(RING_EAR), CYAN_TOP)
    )
    body.append(
        '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-opacity="0.62" '
        'stroke-width="2.5"/>' % (f(lx), f(ly), f(RING_EAR), CYAN_TOP)
    )
    body.append(
        '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#A9B6C2" stroke-opacity="0.42" '
        'stroke-width="2" stroke-dasharray="10 8"/>' % (f(lx), f(ly), f(RING_LOWER))
    )
    body.append(
        '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#C3CDD6" stroke-opacity="0.5" '
        'stroke-width="2"/>' % (f(lx), f(ly), f(RING_UPPER))
    )


def ear_ring_ticks(body):
    """Ticks outside the ear-level ring every 10 degrees, longer every 30, and the front marker above it."""
    lx, ly = LISTENER
    ticks = []
    for a in range(0, 360, 10):
        th = math.radians(a)
        sx, sy = math.sin(th), -math.cos(th)
        r0 = RING_EAR + 4
        r1 = RING_EAR + (14 if a % 30 == 0 else 9)
        ticks.append(
            '<line x1="%s" y1="%s" x2="%s" y2="%s" stroke-opacity="%s"/>'
            % (f(lx + sx * r0), f(ly + sy * r0), f(lx + sx * r1), f(ly + sy * r1), "0.55" if a % 30 == 0 else "0.3")
        )
    body.append('<g stroke="%s" stroke-width="2" stroke-linecap="round">%s</g>' % (CYAN_TOP, "".join(ticks)))
    body.append(
        '<path d="M %s %s l -9 -11 h 18 z" fill="%s" fill-opacity="0.8"/>' % (f(lx), f(ly - RING_EAR - 36), CYAN_TOP)
    )


def ring_legend(body):
    """Legend of the rings in the diagram's bottom-left corner, where no speaker sits."""
    lgx, lgy = DIAGRAM[0] + 28, CONTROL[1] - 88
    sample = '<line x1="0" y1="0" x2="30" y2="0" %s/>'
    rows = [
        ("Ear level", sample % ('stroke="%s" stroke-opacity="0.8" stroke-width="2.5"' % CYAN_TOP)),
        ("Upper layer", sample % 'stroke="#C3CDD6" stroke-opacity="0.65" stroke-width="2"'),
        ("Lower layer", sample % 'stroke="#A9B6C2" stroke-opacity="0.55" stroke-width="2" stroke-dasharray="8 5"'),
    ]
    for i, (label, line) in enumerate(rows):
        yy = lgy + i * 31
        body.append('<g transform="translate(%s %s)">%s</g>' % (f(lgx), f(yy), line))
        body.append(centred_text(lgx + 42, yy, label, 20, "#8793A0", anchor="start"))


def listener(defs, body):
    """Headphones at the listener's position."""
    hd, hg = headphone_listener(LISTENER[0], LISTENER[1], 1.0, prefix="lis")
    defs.append(hd)
    body.append(hg)


def control_strip(defs, body):
    """The recessed strip under the diagram, with a divider between the subwoofer area and the controls."""
    cx0, cy0, cw, ch = CONTROL
    defs.append(lin_grad("stripFill", [(0, "#12161B", None), (1, "#171C22", None)]))
    defs.append(inner_shadow_filter("stripInset", 5, 3, 0.7, grow(CONTROL, 20)))
    body.append(rect(cx0 - 1, cy0 - 1, cw + 2, ch + 3, 17, fill="#FFFFFF", fill_opacity="0.045"))
    body.append(rect(cx0, cy0, cw, ch, 16, fill="url(#stripFill)", filter="url(#stripInset)"))
    body.append(rect(727, cy0 + 22, 2, ch - 44, 1, fill="#FFFFFF", fill_opacity="0.06"))
    body.append(rect(729, cy0 + 22, 1, ch - 44, 0, fill="#000000", fill_opacity="0.4"))


def diagram_rim(body):
    """The diagram panel's rim, over everything drawn on the panel."""
    dx, dy, dw, dh = DIAGRAM
    body.append(
        rect(dx + 1, dy + 1, dw - 2, dh - 2, 19, fill="none", stroke="#FFFFFF", stroke_opacity="0.06", stroke_width="2")
    )
    body.append(
        rect(
            dx - 0.5,
            dy - 0.5,
            dw + 1,
            dh + 1,
            20.5,
            fill="none",
            stroke="#000000",
            stroke_opacity="0.6",
            stroke_width="1",
        )
    )


def skin(theme_name):
    """SVG of the editor's background in one of THEMES, drawn back to front."""
    t = THEMES[theme_name]
    defs, body = [], []
    background(defs, body, t)
    header(defs, body, t)
    input_panel(defs, body, t)
    output_panel(defs, body, t)
    diagram_panel(defs, body, t)
    diagram_grid(defs, body)
    azimuth_spokes(body)
    rings(defs, body)
    ear_ring_ticks(body)
    ring_legend(body)
    listener(defs, body)
    control_strip(defs, body)
    diagram_rim(body)
    return svg_doc(SKIN_W, SKIN_H, "<defs>%s</defs>\n%s" % ("\n".join(defs), "\n".join(body)))


# ---------------------------------------------------------------------------
# Speaker icons
# ---------------------------------------------------------------------------
def label_size(label):
    avail = BADGE_W - 22
    size = 30.0
    w = metrics().width(label, size)
    if w > avail:
        size = size * avail / w
    return size


def speaker_icon(label, active):
    bx, by, bw, bh, br = BADGE_X, BADGE_Y, BADGE_W, BADGE_H, BADGE_R
    region = (0, 0, ICON_W, ICON_H)
    defs = [drop_shadow_filter("shadow", 4.5, 3, 0.5, region), blur_filter("glow", 6, region)]
    if active:
        defs.append(lin_grad("face", [(0, "#24303A", None), (1, "#121820", None)]))
        outline, label_col = CYAN_BRIGHT, CYAN_LABEL
    else:
        defs.append(lin_grad("face", [(0, "#262A30", None), (1, "#17191D", None)]))
        outline, label_col = "#5C646D", "#8E969E"
    defs.append(lin_grad("sheen", [(0, "#FFFFFF", 0.10), (0.5, "#FFFFFF", 0.02), (0.51, "#FFFFFF", 0)]))
    body = [rect(bx, by, bw, bh, br, fill="#000000", filter="url(#shadow)")]
    if active:
        body.append(rect(bx, by, bw, bh, br, fill=CYAN_TOP, fill_opacity="0.30", filter="url(#glow)"))
    body.append(rect(bx, by, bw, bh, br, fill="url(#face)"))
    body.append(rect(bx + 3, by + 3, bw - 6, bh - 6, br - 3, fill="url(#sheen)"))
    sw = 3.0 if active else 2.5
    body.append(
        rect(bx + sw / 2, by + sw / 2, bw - sw, bh - sw, br - sw / 2, fill="none", stroke=outline, stroke_width=f(sw))
    )
    size = label_size(label)
    body.append(centred_text(ICON_W / 2.0, ICON_H / 2.0, label, size, label_col))
    return svg_doc(ICON_W, ICON_H, "<defs>%s</defs>\n%s" % ("".join(defs), "\n".join(body)))


# ---------------------------------------------------------------------------
# Skin switch (264 x 164): moon and sun discs in a pill
# ---------------------------------------------------------------------------
SWITCH_W, SWITCH_H = 264, 164
SWITCH_CY = 80.0  # skin y 970, level with the info and help buttons
MOON_CX, SUN_CX = 96.0, 204.0
DISC_R = 29.0


def moon_glyph(cx, cy, colour):
    # crescent: a disc minus an offset disc
    r, inner_r = f(15.0), f(11.5)
    top = "%s %s" % (f(cx + 5.5), f(cy - 14))
    bottom = "%s %s" % (f(cx + 12.8), f(cy + 8.5))
    form = '<path d="M %s A %s %s 0 1 0 %s A %s %s 0 0 1 %s Z" fill="%s" fill-rule="evenodd"/>'
    return form % (top, r, r, bottom, inner_r, inner_r, top, colour)


def sun_glyph(cx, cy, colour):
    parts = ['<circle cx="%s" cy="%s" r="8" fill="%s"/>' % (f(cx), f(cy), colour)]
    for i in range(8):
        a = math.radians(i * 45)
        x0, y0 = cx + math.cos(a) * 12.5, cy + math.sin(a) * 12.5
        x1, y1 = cx + math.cos(a) * 18, cy + math.sin(a) * 18
        parts.append(
            '<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="3.5" '
            'stroke-linecap="round"/>' % (f(x0), f(y0), f(x1), f(y1), colour)
        )
    return "".join(parts)


def skin_switch(dark_active):
    region = (0, 0, SWITCH_W, SWITCH_H)
    pill = (MOON_CX - DISC_R - 9, SWITCH_CY - DISC_R - 9, SUN_CX - MOON_CX + 2 * DISC_R + 18, 2 * DISC_R + 18)
    moon_lit = [(0, "#E9FBFD", None), (0.55, "#9DE7F0", None), (1, "#3FBFD3", None)]
    sun_lit = [(0, "#FFE6C7", None), (0.5, "#FFB889", None), (1, "#E97A62", None)]
    unlit = [(0, "#343B44", None), (1, "#22272D", None)]
    defs = [
        drop_shadow_filter("pillShadow", 3, 2, 0.6, region),
        inner_shadow_filter("pillInset", 4, 3, 0.85, region),
        lin_grad("pillFill", [(0, "#0C0F13", None), (1, "#161B21", None)]),
        blur_filter("glow", 7, region),
        drop_shadow_filter("discShadow", 3, 2.5, 0.7, region),
        rad_grad("moonLit", MOON_CX - 8, SWITCH_CY - 10, 40, moon_lit),
        rad_grad("sunLit", SUN_CX - 8, SWITCH_CY - 10, 40, sun_lit),
        rad_grad("moonOff", MOON_CX - 8, SWITCH_CY - 10, 40, unlit),
        rad_grad("sunOff", SUN_CX - 8, SWITCH_CY - 10, 40, unlit),
    ]
    body = []
    px, py, pw, ph = pill
    body.append(rect(px, py, pw, ph, ph / 2, fill="#000000", filter="url(#pillShadow)"))
    body.append(rect(px - 1, py - 1, pw + 2, ph + 2.5, ph / 2 + 1, fill="#FFFFFF", fill_opacity="0.06"))
    body.append(rect(px, py, pw, ph, ph / 2, fill="url(#pillFill)", filter="url(#pillInset)"))

    for cx, is_moon in ((MOON_CX, True), (SUN_CX, False)):
        lit = dark_active == is_moon
        if lit:
            glow_col = "#6FE3F0" if is_moon else "#FF9E7A"
            body.append(
                '<circle cx="%s" cy="%s" r="%s" fill="%s" fill-opacity="0.55" filter="url(#glow)"/>'
                % (f(cx), f(SWITCH_CY), f(DISC_R + 2), glow_col)
            )
        fill = ("moonLit" if is_moon else "sunLit") if lit else ("moonOff" if is_moon else "sunOff")
        body.append(
            '<circle cx="%s" cy="%s" r="%s" fill="#000" filter="url(#discShadow)"/>' % (f(cx), f(SWITCH_CY), f(DISC_R))
        )
        body.append('<circle cx="%s" cy="%s" r="%s" fill="url(#%s)"/>' % (f(cx), f(SWITCH_CY), f(DISC_R), fill))
        body.append(
            '<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#FFFFFF" stroke-opacity="%s" '
            'stroke-width="1.5"/>' % (f(cx), f(SWITCH_CY), f(DISC_R - 0.75), "0.45" if lit else "0.08")
        )
        if is_moon:
            glyph_col = "#0F3440" if lit else "#6B7580"
            body.append(moon_glyph(cx - 3, SWITCH_CY, glyph_col))
        else:
            glyph_col = "#5A2416" if lit else "#6B7580"
            body.append(sun_glyph(cx, SWITCH_CY, glyph_col))
    return svg_doc(SWITCH_W, SWITCH_H, "<defs>%s</defs>\n%s" % ("".join(defs), "\n".join(body)))


# ---------------------------------------------------------------------------
# Small icons
# ---------------------------------------------------------------------------
def round_icon(kind):
    defs = [lin_grad("disc", [(0, "#AEB8C1", None), (1, "#848F99", None)])]
    body = [
        '<circle cx="20" cy="20" r="18.5" fill="url(#disc)"/>',
        '<circle cx="20" cy="20" r="18" fill="none" stroke="#FFFFFF" stroke-opacity="0.25" stroke-width="1"/>',
    ]
    glyph = "#171B21"
    if kind == "info":
        body.append('<circle cx="20" cy="11.6" r="2.9" fill="%s"/>' % glyph)
        body.append(rect(17.4, 16.4, 5.2, 14.4, 1.6, fill=glyph))
    else:
        body.append(
            '<path d="M 13.6 15.2 C 13.6 11.2 16.4 8.8 20.2 8.8 C 24 8.8 26.6 11.2 26.6 14.6 '
            'C 26.6 17.6 24.6 18.9 22.9 20.1 C 21.6 21 21.3 21.7 21.3 23.6" fill="none" stroke="%s" '
            'stroke-width="4.4" stroke-linecap="round" stroke-linejoin="round"/>' % glyph
        )
        body.append('<circle cx="21.3" cy="29.6" r="2.8" fill="%s"/>' % glyph)
    return svg_doc(40, 40, "<defs>%s</defs>\n%s" % ("".join(defs), "\n".join(body)))


def close_icon():
    body = [
        '<circle cx="32" cy="32" r="29" fill="#222222" fill-opacity="0.07"/>',
        '<path d="M 21 21 L 43 43 M 43 21 L 21 43" stroke="#4A444C" stroke-width="5" stroke-linecap="round"/>',
    ]
    return svg_doc(64, 64, "\n".join(body))


def slider_thumb():
    bx, by, bw, bh, br = 22, 24, 80, 100, 14
    cy = THUMB_H / 2.0
    region = (0, 0, THUMB_W, THUMB_H)
    defs = [
        drop_shadow_filter("shadow", 5.5, 4, 0.6, region),
        lin_grad("body", [(0, "#454D57", None), (0.5, "#2E343C", None), (1, "#22272D", None)]),
        lin_grad("rim", [(0, "#FFFFFF", 0.28), (0.5, "#FFFFFF", 0.06), (1, "#FFFFFF", 0.02)]),
        lin_grad("sheen", [(0, "#FFFFFF", 0.10), (1, "#FFFFFF", 0.0)]),
        blur_filter("glow", 3, region),
    ]
    body = [
        rect(bx, by, bw, bh, br, fill="#000000", filter="url(#shadow)"),
        rect(bx, by, bw, bh, br, fill="url(#body)"),
        rect(bx + 0.75, by + 0.75, bw - 1.5, bh - 1.5, br - 0.75, fill="none", stroke="url(#rim)", stroke_width="1.5"),
        rect(bx + 4, by + 4, bw - 8, bh / 2 - 8, br - 4, fill="url(#sheen)"),
    ]
    # grip lines above and below the value bar
    for dy in (-30, -22, -14, 14, 22, 30):
        body.append(rect(bx + 22, cy + dy - 1.5, bw - 44, 2, 1, fill="#000000", fill_opacity="0.45"))
        body.append(rect(bx + 22, cy + dy + 0.5, bw - 44, 1.5, 0.75, fill="#FFFFFF", fill_opacity="0.09"))
    # the value bar
    body.append(rect(bx + 12, cy - 3.5, bw - 24, 7, 3.5, fill=THUMB_RED, fill_opacity="0.7", filter="url(#glow)"))
    body.append(rect(bx + 12, cy - 3, bw - 24, 6, 3, fill=THUMB_RED))
    body.append(rect(bx + 14, cy - 2.5, bw - 28, 2, 1, fill="#FFFFFF", fill_opacity="0.3"))
    return svg_doc(THUMB_W, THUMB_H, "<defs>%s</defs>\n%s" % ("".join(defs), "\n".join(body)))


# ---------------------------------------------------------------------------
# Logos (about panel, light background)
# ---------------------------------------------------------------------------
def plugin_logo():
    # Drawn by the about panel into 309 x 35 units: design in those units and
    # let the picture stretch them to 668 x 87, so the panel shows true shapes.
    m = metrics()
    size = 27.0
    base = 27.0
    word = "Tarn Processor"
    ww = m.width(word, size)
    tag_text = "LITE"
    tag_size = 13.0
    tag_w = m.width(tag_text, tag_size, 1.2) + 16
    tag_x = 2 + ww + 10
    tag_cx, tag_cy = tag_x + tag_w / 2.0 + 0.6, base - 9.6 + CAP_HEIGHT * tag_size / 2.0
    body = [
        '<text x="2" y="%s" font-family="Roboto" font-weight="500" font-size="%s" fill="%s">Tarn'
        '<tspan fill="#4A454C"> Processor</tspan></text>' % (f(base), f(size), INK),
        rect(tag_x, base - 19.2, tag_w, 19.2, 4.5, fill=CYAN_BOTTOM),
        text(tag_cx, tag_cy, tag_text, tag_size, "#FFFFFF", spacing=1.2),
    ]
    return svg_doc(668, 87, "\n".join(body), view="0 0 309 35", aspect="none")


def tarn_logo():
    # 190 x 152 picture, shown at 95 x 76 at the bottom right of the about panel.
    defs = [
        lin_grad("band", [(0, "#3A3F46", None), (1, "#1E2227", None)]),
        lin_grad("cup", [(0, CYAN_TOP, None), (1, CYAN_BOTTOM, None)]),
        lin_grad("cushion", [(0, "#2C3137", None), (1, "#17191C", None)]),
    ]
    cx = 95.0
    body = [
        # headband
        '<path d="M 47 74 C 47 28, 143 28, 143 74" fill="none" stroke="url(#band)" stroke-width="11" '
        'stroke-linecap="round"/>',
        '<path d="M 52 70 C 54 36, 136 36, 138 70" fill="none" stroke="#FFFFFF" stroke-opacity="0.18" '
        'stroke-width="2" stroke-linecap="round"/>',
    ]
    for sx in (-1, 1):
        x = cx + sx * 48
        body.append(rect(x - 12, 62, 24, 42, 10, fill="url(#cushion)"))
        outer = x + sx * 9
        body.append(rect(outer - 7, 66, 14, 34, 6, fill="url(#cup)"))
        body.append(rect(outer - 4, 70, 3, 22, 1.5, fill="#FFFFFF", fill_opacity="0.45"))
    # sound waves between the cups
    for i, r in enumerate((10, 19)):
        op = "0.9" if i == 0 else "0.55"
        body.append(
            '<path d="M %s %s A %s %s 0 0 1 %s %s" fill="none" stroke="%s" stroke-opacity="%s" '
            'stroke-width="4" stroke-linecap="round"/>'
            % (f(cx - r * 0.80), f(88 - r * 0.6), f(r), f(r), f(cx + r * 0.80), f(88 - r * 0.6), CYAN_BOTTOM, op)
        )
    body.append('<circle cx="%s" cy="88" r="4" fill="%s"/>' % (f(cx), CYAN_BOTTOM))
    body.append(text(cx, 143, "Tarn", 38, INK, spacing=1.5))
    return svg_doc(190, 152, "<defs>%s</defs>\n%s" % ("".join(defs), "\n".join(body)))


# ---------------------------------------------------------------------------
def pictures():
    """(png path relative to resources/ui, width, height, svg text) for every picture."""
    out = [
        ("Dark_Mode_Skin.png", SKIN_W, SKIN_H, skin("dark")),
        ("Light_Mode_Skin.png", SKIN_W, SKIN_H, skin("light")),
        ("Dark_Mode_Active.png", SWITCH_W, SWITCH_H, skin_switch(True)),
        ("Light_Mode_Active.png", SWITCH_W, SWITCH_H, skin_switch(False)),
        ("Help_Icon.png", 40, 40, round_icon("help")),
        ("Info_Icon.png", 40, 40, round_icon("info")),
        ("Navigation_Close.png", 64, 64, close_icon()),
        ("Plugin_Logo.png", 668, 87, plugin_logo()),
        ("Tarn_Logo.png", 190, 152, tarn_logo()),
        ("Slider_Thumb.png", THUMB_W, THUMB_H, slider_thumb()),
    ]
    for name in SPEAKER_ICONS:
        out.append(("speakers/active/%s.png" % name, ICON_W, ICON_H, speaker_icon(name, True)))
        out.append(("speakers/inactive/%s.png" % name, ICON_W, ICON_H, speaker_icon(name, False)))
    return out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_artwork.py OUT_DIR\n")
        return 2
    out_dir = argv[1]
    lines = []
    for png, w, h, svg in pictures():
        svg_rel = png[:-4] + ".svg"
        path = os.path.join(out_dir, svg_rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as fh:
            fh.write(svg)
        lines.append("%s\t%s\t%d\t%d\n" % (svg_rel, png, w, h))
    with open(os.path.join(out_dir, "manifest.txt"), "w", encoding="utf-8", newline="\n") as fh:
        fh.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
