"""The sample panel's background, panel.bmp: the window that panel.cfg.sample
describes.  Its size and every gauge's place come from panel.cfg.sample
itself, so the two always fit each other.

The surface is painted metal with a screw in each corner; each gauge sits in
a dark recess a little larger than the gauge, with a placard below naming
the instrument.  Under the autopilot lies the face that gauge leaves to the
panel: a dial ring with marks round its turning square, - and + on the
halves that turn it, and the three buttons' slots, each labelled with what
it switches and, in the half its picture leaves open, the state it is in.
"""
import os
import re

from PIL import Image

from common import Canvas, mix, polar, screw

MODULE = "panel"
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "panel.cfg.sample")

# Each gauge's own picture in pixels (its background bitmap), from the gauge
# bench's table of the pack's gauges, and what the placard under it says.
GAUGE_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gaugebench", "gauge_table.cpp")
PLACARDS = {
    "Pelk.Ostrel_MPH": "AIRSPEED  MPH",
    "Pelk.Ostrel_EGT": "EXHAUST GAS TEMP  F",
    "Pelk.Ostrel_Dial": "RADIO COMPASS  KHZ",
    "boostgauge": "BOOST",
    "Pelk.Ostrel_Autopilot": "AUTOPILOT",
    "Pelk.Ostrel_ADF_Crank": "DIGIT",
    "Pelk.Ostrel_ADF_Knob2": "TUNE",
    "Pelk.Ostrel_ADF_Ident": "IDENT",
}


def read_sizes():
    with open(GAUGE_TABLE, encoding="utf-8") as f:
        text = f.read()
    # Each entry starts {"name", "title", width, height, ...
    return {name: (int(w), int(h)) for name, w, h in re.findall(r'\{"([\w.]+)", "[^"]*", (\d+), (\d+),', text)}


_unplaced = sorted(set(read_sizes()) - set(PLACARDS))
if _unplaced:
    raise SystemExit(f"panel.py: no placard in PLACARDS for {', '.join(_unplaced)}")
GAUGES = {name: (size, PLACARDS[name]) for name, size in read_sizes().items()}
# The knob's readout reaches below and beside the knob (gauge pixels).
KNOB_READOUT = (-8, 40, 54, 9)


def read_sample():
    with open(SAMPLE, encoding="ascii") as f:
        text = f.read()
    size = re.search(r"is (\d+) x (\d+) pixels", text)
    lines = re.findall(r"^gauge\d\d=([^,\s]+),(\d+),(\d+),(\d+)\s*$", text, re.M)
    places = {}
    for name, x, y, width in lines:
        (w, h), _ = GAUGES[name]
        scale = int(width) / w
        places[name] = (int(x), int(y), int(width), int(round(h * scale)), scale)
    return (int(size[1]), int(size[2])), places


(WIDTH, HEIGHT), PLACES = read_sample()
SIZES = {1: (WIDTH, HEIGHT)}
NAMES = {1: "panel.bmp"}

PAINT = (70, 74, 70)
PAINT_DARK = (50, 53, 50)
RECESS = (22, 22, 22)
PLATE = (30, 28, 26)
ENGRAVED = (226, 224, 214)
FACE = (88, 90, 88)


def rect(c, x0, y0, x1, y1, fill):
    c.polygon([(x0 - 0.5, y0 - 0.5), (x1 - 0.5, y0 - 0.5), (x1 - 0.5, y1 - 0.5), (x0 - 0.5, y1 - 0.5)], fill)


def raised(c, x0, y0, x1, y1, fill, edge=2):
    """A panel part lit from the upper left: light top and left edges."""
    rect(c, x0, y0, x1, y1, mix(fill, (0, 0, 0), 0.45))
    rect(c, x0, y0, x1 - edge, y1 - edge, mix(fill, (255, 255, 255), 0.25))
    rect(c, x0 + edge, y0 + edge, x1 - edge, y1 - edge, fill)


def placard(c, text, centre_x, top, height=16):
    width = max(40, 9 * len(text) + 16)
    x0 = int(centre_x - width / 2)
    raised(c, x0, top, x0 + width, top + height, PLATE, edge=1)
    c.text(text, (centre_x, top + height / 2), 8, 1.3, ENGRAVED)


def round_recess(c, centre, radius):
    c.circle(centre, radius + 1, mix(PAINT, (0, 0, 0), 0.6))
    c.circle(centre, radius, RECESS)


def recess(c, x, y, w, h, margin=5):
    rect(c, x - margin - 1, y - margin - 1, x + w + margin + 1, y + h + margin + 1, mix(PAINT, (0, 0, 0), 0.6))
    rect(c, x - margin, y - margin, x + w + margin, y + h + margin, RECESS)


def autopilot_face(c, x, y, scale):
    """The control head's face under the gauge at (x, y)."""
    def at(px, py):
        return (x + px * scale, y + py * scale)

    raised(c, int(x - 36), int(y - 14), int(x + 300 * scale + 14), int(y + 137 * scale + 42), FACE, edge=3)
    # the dial: a ring with marks every 10 degrees round the needle's pivot,
    # clear of the square the needle turns (half-diagonal 54 pixels)
    centre = at(49, 70)
    r = 56 * scale
    c.circle(centre, r + 9 * scale, mix(FACE, (0, 0, 0), 0.5))
    c.circle(centre, r + 8 * scale, (34, 34, 32))
    c.circle(centre, r - 1, (20, 20, 20))
    for i in range(36):
        d = 10.0 * i
        long = i % 3 == 0
        c.radial_line(centre, d, r + (1 if long else 3) * scale, r + 7 * scale, 1.6 if long else 1.0, ENGRAVED)
    for d, mark in ((0, "0"), (90, "9"), (180, "18"), (270, "27")):
        c.text(mark, polar(centre, d, r + 14 * scale), 7, 1.2, ENGRAVED)
    # which half turns it which way
    c.text("-", polar(centre, 225, r + 15 * scale), 9, 1.6, ENGRAVED)
    c.text("+", polar(centre, 135, r + 15 * scale), 9, 1.6, ENGRAVED)
    # the buttons' slots: what each switches above it; in the slot, the
    # state its picture shows by leaving the other half open (the picture
    # covers the lower half when off, the upper half when on)
    for left, label in ((94, "MASTER"), (160, "MODE A"), (226, "MODE B")):
        x0, y0 = at(left, 28)
        x1, y1 = at(left + 44, 28 + 84)
        rect(c, int(x0) - 2, int(y0) - 2, int(x1) + 2, int(y1) + 2, (12, 12, 12))
        rect(c, int(x0), int(y0), int(x1), int(y1), (36, 36, 34))
        mid = (x0 + x1) / 2
        c.text(label, (mid, y0 - 10), 7, 1.2, (16, 16, 16))
        c.text("OFF", (mid, y0 + (y1 - y0) / 4), 8, 1.4, ENGRAVED)
        c.text("ON", (mid, y0 + 3 * (y1 - y0) / 4), 8, 1.4, ENGRAVED)


def crank_notches(c, x, y, scale):
    """The digit each of the crank's three notches makes the knob tune."""
    for row, label in ((9, "100"), (27, "10"), (45, "1")):
        c.text(label, (x - 14, y + row * scale), 7, 1.2, ENGRAVED)


def background():
    c = Canvas((WIDTH, HEIGHT), background=PAINT, scale=4)
    # painted sheet, darker towards the bottom, with a rolled edge
    bands = 16
    for i in range(bands):
        top, bottom = HEIGHT * i // bands, HEIGHT * (i + 1) // bands
        rect(c, 0, top, WIDTH, bottom, mix(PAINT, PAINT_DARK, i / (bands - 1)))
    rect(c, 0, 0, WIDTH, 3, mix(PAINT, (255, 255, 255), 0.2))
    rect(c, 0, 0, 3, HEIGHT, mix(PAINT, (255, 255, 255), 0.2))
    rect(c, 0, HEIGHT - 3, WIDTH, HEIGHT, mix(PAINT, (0, 0, 0), 0.5))
    rect(c, WIDTH - 3, 0, WIDTH, HEIGHT, mix(PAINT, (0, 0, 0), 0.5))
    for sx, sy in ((10, 10), (WIDTH - 11, 10), (10, HEIGHT - 11), (WIDTH - 11, HEIGHT - 11)):
        screw(c, (sx, sy), 4.5, 30.0 + sx % 7 * 10)

    for name, (x, y, w, h, scale) in PLACES.items():
        label = GAUGES[name][1]
        if name == "Pelk.Ostrel_Autopilot":
            autopilot_face(c, x, y, scale)
            placard(c, label, x + w / 2, y + h + 16)
            continue
        bottom = y + h
        if name == "Pelk.Ostrel_ADF_Knob2":
            rx, ry, rw, rh = KNOB_READOUT
            bottom = y + (ry + rh) * scale
            recess(c, int(x + rx * scale), y, int(rw * scale), int(bottom - y), margin=4)
        elif w > 200:
            # the round instruments: a round hole for the dial, and for the
            # airspeed indicator one for the knob beneath it too
            round_recess(c, (x + 151 * scale - 0.5, y + 151 * scale - 0.5), 154 * scale)
            if h > w:
                round_recess(c, (x + 151 * scale - 0.5, y + 320 * scale - 0.5), 18 * scale)
        else:
            recess(c, x, y, w, h, margin=4)
        if name == "Pelk.Ostrel_ADF_Crank":
            crank_notches(c, x, y, scale)
        placard(c, label, x + w / 2, int(bottom) + 10)
    return c.image()


def draw():
    # An opaque picture: one palette of 256 colours, no transparency.
    img = background().quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    return {1: img}
