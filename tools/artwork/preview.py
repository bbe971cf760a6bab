#!/usr/bin/env python3
"""Composes preview scenes of the editor from the rendered pictures (not shipped).

    python3 tools/artwork/preview.py OUT_DIR

writes OUT_DIR/<scene>.svg; tools/artwork/preview.sh renders them to PNG.  Each
scene places the pictures of resources/ui/ exactly by the editor's layout rules
(reference rectangles scaled to the window width, speaker icons by the diagram's
design units, the thumb by the slider's travel, meter bars by the meter's
painting rules), at the full picture size (1652 x 1078) and at the size the
editor opens with (826 x 539).
"""

import base64
import math
import os
import sys

import make_artwork as art

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
UI = os.path.join(ROOT, "resources", "ui")


# catalogue positions (design units) of the speakers used below
def ring_pos(azimuth, k):
    th = math.radians(90.0 - azimuth)
    return (math.cos(th) * -k * 115.0, math.sin(th) * -k * 115.0)


STEREO = [("L", ring_pos(30, 1.5)), ("R", ring_pos(-30, 1.5))]
LFE_ONLY = [("LFE", (-107.0, 239.0))]
LFE2 = [("LFE1", (-139.0, 239.0)), ("LFE2", (-74.0, 239.0))]
S222 = [
    ("FL", ring_pos(45, 1.5)),
    ("FR", ring_pos(-45, 1.5)),
    ("FC", ring_pos(0, 1.5)),
    ("LFE1", (-139.0, 239.0)),
    ("BL", ring_pos(135, 1.5)),
    ("BR", ring_pos(-135, 1.5)),
    ("FLc", ring_pos(22.5, 1.5)),
    ("FRc", ring_pos(-22.5, 1.5)),
    ("BC", ring_pos(180, 1.5)),
    ("LFE2", (-74.0, 239.0)),
    ("SiL", ring_pos(90, 1.5)),
    ("SiR", ring_pos(-90, 1.5)),
    ("TpFL", ring_pos(45, 0.5)),
    ("TpFR", ring_pos(-45, 0.5)),
    ("TpFC", ring_pos(0, 0.5)),
    ("TpC", (0.0, 0.0)),
    ("TpBL", ring_pos(135, 0.5)),
    ("TpBR", ring_pos(-135, 0.5)),
    ("TpSiL", ring_pos(90, 0.5)),
    ("TpSiR", ring_pos(-90, 0.5)),
    ("TpBC", ring_pos(180, 0.5)),
    ("BtFC", ring_pos(0, 1.0)),
    ("BtFL", ring_pos(45, 1.0)),
    ("BtFR", ring_pos(-45, 1.0)),
]
S714 = [
    ("L", ring_pos(30, 1.5)),
    ("R", ring_pos(-30, 1.5)),
    ("C", ring_pos(0, 1.5)),
    ("LFE", (-107.0, 239.0)),
    ("Ls", ring_pos(110, 1.5)),
    ("Rs", ring_pos(-110, 1.5)),
    ("Lrs", ring_pos(150, 1.5)),
    ("Rrs", ring_pos(-150, 1.5)),
    ("HL", ring_pos(30, 0.5)),
    ("HR", ring_pos(-30, 0.5)),
    ("HLs", ring_pos(110, 0.5)),
    ("HRs", ring_pos(-110, 0.5)),
]

_cache = {}


def data_uri(rel):
    if rel not in _cache:
        with open(os.path.join(UI, rel), "rb") as fh:
            _cache[rel] = "data:image/png;base64," + base64.b64encode(fh.read()).decode("ascii")
    return _cache[rel]


def image(rel, x, y, w, h):
    form = '<image x="%s" y="%s" width="%s" height="%s" preserveAspectRatio="none" href="%s"/>'
    return form % (art.f(x), art.f(y), art.f(w), art.f(h), data_uri(rel))


def container(r, s):
    x, y, w, h = r
    left, top = math.floor(x * s), math.floor(y * s)
    return (left, top, math.ceil(x * s + w * s) - left, math.ceil(y * s + h * s) - top)


def round_even(v):
    return int(round(v))


def speakers(view, icons, inactive=()):
    vx, vy, vw, vh = view
    s = vh / 480.0
    cx = vw * 0.5 - 71 * s * 0.5
    cy = vh * 0.5 - 38 * s - 50 * s * 0.5
    w, h = round_even(71 * s), round_even(50 * s)
    out = ['<svg x="%d" y="%d" width="%d" height="%d" overflow="hidden">' % (vx, vy, vw, vh)]
    for name, (px, py) in icons:
        bx, by = round_even(s * px + cx), round_even(s * py + cy)
        k = min(w / 142.0, h / 100.0, 1.0)
        pw, ph = 142 * k, 100 * k
        group = "inactive" if name in inactive else "active"
        out.append(image("speakers/%s/%s.png" % (group, name), bx + (w - pw) / 2, by + (h - ph) / 2, pw, ph))
    out.append("</svg>")
    return "".join(out)


def meter(m, levels, lamps, gid):
    mx, my, mw, mh = m
    n = len(levels)
    T = min(8, mh)
    H = mh - T
    if mw >= 2 * n:
        gap, b = 1, (mw - n) / n
        total = (b + 1) * n
    elif mw >= n:
        gap, b = 0, mw / n
        total = mw
    else:
        gap, b, total = 0, mw, mw
        levels, lamps = [max(levels)], [any(lamps)]
    cyan = art.lin_grad(gid + "c", [(0, "#31D5E1", None), (1, "#24A3BF", None)], user=(0, 0, 0, H))
    red = art.lin_grad(gid + "r", [(0, "#D06765", None), (1, "#F2816F", None)], user=(0, 0, 0, H))
    out = [
        '<svg x="%d" y="%d" width="%d" height="%d" overflow="hidden">' % (mx, my, mw, mh),
        "<defs>%s%s</defs>" % (cyan, red),
        art.rect(0, T, total, H, 0, fill="#2D2D2D"),
    ]
    for i, (lv, lamp) in enumerate(zip(levels, lamps)):
        x = (b + gap) * i
        out.append(art.rect(x, 0, b, 5, 0, fill="#D07965" if lamp else "#2D2D2D"))
        top = T + math.floor((1 - (lv + 72) / 72.0) * H + 0.5)
        top = max(T, min(T + H, top))
        out.append(art.rect(x, top, b, H, 0, fill="url(#%s%s)" % (gid, "r" if lv > 0 else "c")))
    out.append("</svg>")
    return "".join(out)


def scene(theme, scale, icons, in_levels, out_levels, inactive=(), layout_text="Stereo", about=False):
    W, H = round(1652 * scale), round(1078 * scale)
    s = W / 1652.0
    body = [image("%s_Mode_Skin.png" % ("Dark" if theme == "dark" else "Light"), 0, 0, W, H)]
    body.append(speakers(container(art.DIAGRAM, s), icons, inactive))
    body.append(meter(container(art.IN_METER, s), [lv for lv, _ in in_levels], [o for _, o in in_levels], "im"))
    body.append(meter(container(art.OUT_METER, s), [lv for lv, _ in out_levels], [o for _, o in out_levels], "om"))
    # layout list (drop-down drawn by the stock look and feel with the list's colours)
    lx, ly, lw, lh = container(art.LAYOUT_BOX, s)
    fs = min(16.0, lh * 0.85)
    body.append(art.rect(lx, ly, lw, lh, 3, fill="#222230", fill_opacity="0.933"))
    label = art.text(5, lh / 2 + art.CAP_HEIGHT * fs / 2, layout_text, fs, "#FF9898", anchor="start")
    body.append('<svg x="%d" y="%d" width="%d" height="%d" overflow="hidden">%s</svg>' % (lx, ly, lw - 30, lh, label))
    ax = lx + lw - 30
    ay = ly + lh / 2
    body.append(
        '<path d="M %s %s L %s %s L %s %s" fill="none" stroke="#FF9898" stroke-opacity="0.9" stroke-width="2"/>'
        % (art.f(ax + 3), art.f(ay - 2), art.f(ax + 10), art.f(ay + 3), art.f(ax + 17), art.f(ay - 2))
    )
    # gain read-out
    gx, gy, gw, gh = container(art.GAIN_BOX, s)
    fs = int(gh * 0.84210527 * 1.1)
    body.append(
        '<svg x="%d" y="%d" width="%d" height="%d" overflow="hidden">%s</svg>'
        % (gx, gy, gw, gh, art.centred_text(gw / 2.0, gh / 2.0, "0.0 dB", fs, "#FF9898"))
    )
    # slider thumb at 0 dB (normalised 0.8)
    sx, sy, sw, sh = container(art.SLIDER, s)
    k = sw / 124.0
    th = 148 * k
    travel = max(0.0, sh - th)
    cy = th / 2 + (1 - 0.8) * travel
    body.append(image("Slider_Thumb.png", sx + sw / 2.0 - 62 * k, sy + cy - th / 2, 124 * k, th))
    # control strip
    cx0, cy0, cw, ch = container(art.CONTROL, s)
    cs = cw / 377.0
    ctl = ['<svg x="%d" y="%d" width="%d" height="%d" overflow="hidden">' % (cx0, cy0, cw, ch)]
    mx, my, mw, mh = container((161, 25, 45, 16), cs)
    fs = int(mh * 0.84210527 * 1.1)
    ctl.append(art.centred_text(mx, my + mh / 2.0, "Mode", fs, "#9BA6AF", anchor="start"))
    bx, by, bw, bh = [round_even(v * cs) for v in (180.28, -1.72, 121.44, 75.44)]
    imr = 164 / 264.0
    if imr > bh / float(bw):
        nw, nh = round_even(bh / imr), bh
    else:
        nw, nh = bw, round_even(bw * imr)
    switch = "%s_Mode_Active.png" % ("Dark" if theme == "dark" else "Light")
    ctl.append(image(switch, bx + (bw - nw) // 2, by + (bh - nh) // 2, nw, nh))
    for rel, r in (("Info_Icon.png", (309, 25, 20, 20)), ("Help_Icon.png", (339, 25, 20, 20))):
        ix, iy, iw, ih = container(r, cs)
        ctl.append(image(rel, ix, iy, iw, ih))
    ctl.append("</svg>")
    body.append("".join(ctl))
    if about:
        body.append(about_overlay(W, H))
    return art.svg_doc(W, H, "\n".join(body))


ABOUT_TEXT = [
    "Copyright (c) Korvane. All rights reserved.",
    "",
    "",
    "Parts of the binaural processor are used under licence",
    "from a partner firm.",
    "",
    "",
    "VST is a trademark of its owner. ASIO is a trademark",
    "of its owner.",
    "",
    "",
    "Design: Korvane design team",
    "Signal processing: Korvane audio team",
]


def about_overlay(W, H):
    pw, ph = 585, 427
    px, py = W // 2 - pw // 2, H // 2 - ph // 2
    corner = W * 0.01038961038961039
    radius = int(math.floor(W * 0.025974025974025976 + 0.5))
    out = [
        art.rect(0, 0, W, H, 0, fill="#000000", fill_opacity="0.4"),
        "<defs>%s</defs>" % art.drop_shadow_filter("aboutShadow", radius / 2.0, 0, 0.4, (0, 0, W, H)),
        art.rect(px, py, pw, ph, corner, fill="#000000", filter="url(#aboutShadow)"),
        art.rect(px, py, pw, ph, corner, fill="#E5EAF0"),
        image("Plugin_Logo.png", px + 40, py + 33, 309, 35),
        image("Tarn_Logo.png", px + 447, py + 323, 95, 76),
    ]
    y = py + 112
    for line in ABOUT_TEXT:
        if line:
            out.append(art.text(px + 39, y, line, 15, "#726A72", anchor="start"))
        y += 15 * 1.171875 + 3
    out.append(art.text(px + 393, py + 48 + 14, "Version 3.3.2", 15, "#726A72", anchor="start"))
    out.append(image("Navigation_Close.png", px + 516, py + 27, 32, 32))
    return "".join(out)


def contact_sheet(scale):
    cols = 8
    names = art.SPEAKER_ICONS
    cw, ch = 142 * scale + 8, 100 * scale + 8
    rows = (len(names) + cols - 1) // cols
    W, H = int(cols * 2 * cw + 40), int(rows * ch + 20)
    body = [art.rect(0, 0, W, H, 0, fill="#151A20")]
    for i, n in enumerate(names):
        c, r = i % cols, i // cols
        for g, off in (("active", 0), ("inactive", cols * cw + 20)):
            body.append(image("speakers/%s/%s.png" % (g, n), 10 + off + c * cw, 10 + r * ch, 142 * scale, 100 * scale))
    return art.svg_doc(W, H, "\n".join(body))


def main(argv):
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    stereo_in = [(-9.0, False), (-14.0, False)]
    stereo_out = [(-6.0, False), (2.0, True)]
    in_222 = [(-30.0 + (i * 7) % 40, i == 3) for i in range(24)]
    in_714 = [(-20.0 - i * 3, False) for i in range(12)]
    in_lfe2 = [(-12.0, False), (0.0, True)]
    scenes = {}
    for theme in ("dark", "light"):
        for scale, tag in ((1.0, "full"), (0.5, "half")):
            scenes["%s_stereo_%s" % (theme, tag)] = scene(
                theme, scale, STEREO + LFE_ONLY, stereo_in, stereo_out, inactive=("LFE",)
            )
            scenes["%s_222_%s" % (theme, tag)] = scene(
                theme, scale, S222, in_222, stereo_out, inactive=("TpC", "BtFC", "SiR", "LFE2"), layout_text="22.2ch"
            )
        for scale, tag in ((0.5, "half"), (0.75, "075")):
            scenes["%s_714_%s" % (theme, tag)] = scene(
                theme, scale, S714, in_714, stereo_out, inactive=("HLs", "Rs"), layout_text="7.1.4ch (Tp 30°)"
            )
        scenes["%s_lfe2_half" % theme] = scene(theme, 0.5, LFE2, in_lfe2, stereo_out, layout_text="LFE2ch")
    scenes["about_half"] = scene("dark", 0.5, STEREO, stereo_in, stereo_out, about=True)
    scenes["about_full"] = scene("light", 1.0, STEREO, stereo_in, stereo_out, about=True)
    scenes["icons_full"] = contact_sheet(1.0)
    scenes["icons_half"] = contact_sheet(0.5)
    for name, svg in scenes.items():
        with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8") as fh:
            fh.write(svg)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
