"""Autopilot control head: the background (101), the button images (102, 105)
and the dial needle (106).

The background is black all over: drawn with black left out, it shows nothing
but the panel beneath the gauge.  A button image holds its picture in one half
and black in the other; 102 has the picture below, 105 is 102 turned upside
down, so a button's picture moves from the lower to the upper half as its state
goes from 0 to 1.  The needle is one solid colour over its whole square.
"""
from PIL import ImageOps

from common import BLACK, Canvas, mix, to_palette

MODULE = "Pelk.Ostrel_Autopilot"

SIZES = {
    101: (300, 137),   # background
    102: (44, 84),     # button, state 0
    105: (44, 84),     # button, state 1
    106: (76, 76),     # dial needle, pivot (37, 37)
}

NEEDLE_COLOUR = (41, 16, 8)

LIGHT = (196, 196, 190)
MID = (128, 128, 124)
DARK = (52, 52, 50)
SHADOW = (24, 24, 24)     # the darkest grey used: still opaque, never black


def background():
    return to_palette(Canvas(SIZES[101]).image())


def button_state_0():
    """The picture fills the lower 42 rows without a black pixel: a square
    push-button cap, bevelled and lit from the upper left, on a dark surround."""
    w, h = SIZES[102]
    top = h // 2
    c = Canvas((w, h))
    # surround, then the bevel's lit and shaded sides, then the cap's face
    c.polygon([(-0.5, top - 0.5), (w - 0.5, top - 0.5), (w - 0.5, h - 0.5), (-0.5, h - 0.5)], SHADOW)
    x0, y0, x1, y1 = 2.5, top + 2.5, w - 3.5, h - 3.5
    c.polygon([(x0, y0), (x1, y0), (x0, y1)], LIGHT)
    c.polygon([(x1, y0), (x1, y1), (x0, y1)], DARK)
    inset = 5.0
    fx0, fy0, fx1, fy1 = x0 + inset, y0 + inset, x1 - inset, y1 - inset
    rows = 12
    for i in range(rows):
        t = i / (rows - 1)
        ya = fy0 + (fy1 - fy0) * i / rows
        yb = fy0 + (fy1 - fy0) * (i + 1) / rows
        c.polygon([(fx0, ya), (fx1, ya), (fx1, yb), (fx0, yb)], mix(MID, mix(MID, DARK, 0.6), t))
    # a short engraved bar across the face
    c.line([(w / 2 - 8, (fy0 + fy1) / 2), (w / 2 + 8, (fy0 + fy1) / 2)], 2.0, DARK)
    img = c.image()
    # the half not in use stays pure black
    for y in range(top):
        for x in range(w):
            img.putpixel((x, y), BLACK)
    return to_palette(img)


def needle():
    c = Canvas(SIZES[106], background=NEEDLE_COLOUR)
    return to_palette(c.image())


def draw():
    down = button_state_0()
    return {101: background(), 102: down, 105: ImageOps.flip(down), 106: needle()}
