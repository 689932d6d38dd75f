"""Airspeed indicator, 0 to 300 mph: the dial face (101) and the needle (102).

The scale is not linear.  Each numeral's major tick lies on the ray from the
pivot through the pixel the gauge's calibration table gives for that value,
and the minor ticks in between are placed the way the host turns the needle:
direction interpolated linearly in value between neighbouring points.
"""
import math

from common import (FACE, WHITE, Canvas, bezel, direction_to, knurled_knob, pointer_needle,
                    polar, scale_direction, screw, text_width, to_palette)

MODULE = "Pelk.Ostrel_MPH"

SIZES = {
    101: (302, 338),   # dial face
    102: (186, 14),    # needle, pointing right
}

PIVOT = (150, 150)
NEEDLE_PIVOT = (78, 7)

# value in mph -> the tick's pixel on the face, as in the gauge's table
CALIBRATION = [
    (0, (49, 75)),
    (60, (124, 26)),
    (100, (236, 57)),
    (140, (274, 175)),
    (180, (194, 268)),
    (220, (81, 255)),
    (300, (27, 122)),
]
SCALE = [(v, direction_to(PIVOT, p)) for v, p in CALIBRATION]

FACE_R = 133.0
BEZEL_R = 149.0
TICK_OUT = 127.0      # outer end of every tick, just beyond the table's pixels
MAJOR_IN = 104.0
TEN_IN = 113.0
FIVE_IN = 119.0
NUMERAL_H = 18.0
NUMERAL_W = 3.0       # stroke width
NUMERAL_GAP = 5.0     # between a major tick's inner end and its numeral

DIAL_GREY = (150, 150, 146)
NEEDLE_GREY = (70, 70, 68)


def _numeral_centre(direction, label):
    """Centre for `label` on the tick's ray, its box just inside the tick."""
    half_w = (text_width(label, NUMERAL_H) + NUMERAL_W) / 2.0
    half_h = (NUMERAL_H + NUMERAL_W) / 2.0
    a = math.radians(direction)
    reach = half_w * abs(math.sin(a)) + half_h * abs(math.cos(a))
    return polar(PIVOT, direction, MAJOR_IN - NUMERAL_GAP - reach)


def dial():
    c = Canvas(SIZES[101])

    # knob on its stem below the bezel, drawn first so the bezel overlaps it
    knob = (150, 319)
    c.polygon([(143, 290), (157, 290), (156, 306), (144, 306)], (34, 34, 34))
    knurled_knob(c, knob, 16.5, teeth=28)

    bezel(c, PIVOT, BEZEL_R, FACE_R + 1.5)
    c.circle(PIVOT, FACE_R + 1.5, FACE)
    for d in (45.0, 135.0, 225.0, 315.0):
        screw(c, polar(PIVOT, d, (BEZEL_R + FACE_R) / 2.0 + 0.5), 4.6, d + 30.0)

    # the scale: a fine line along the tick ends, ticks every 5 mph where
    # there is room and every 10 elsewhere, and the numerals
    first, last = SCALE[0][1], SCALE[-1][1]
    c.arc(PIVOT, TICK_OUT - 0.6, first, last, 1.2, WHITE)
    for mph in range(0, 301, 5):
        d = scale_direction(SCALE, mph)
        if any(mph == v for v, _ in SCALE):
            c.radial_line(PIVOT, d, MAJOR_IN, TICK_OUT, 3.2, WHITE)
        elif mph % 10 == 0:
            c.radial_line(PIVOT, d, TEN_IN, TICK_OUT, 2.0, WHITE)
        elif 60 < mph < 220:
            c.radial_line(PIVOT, d, FIVE_IN, TICK_OUT, 1.4, WHITE)
    for v, d in SCALE:
        label = str(v)
        c.text(label, _numeral_centre(d, label), NUMERAL_H, NUMERAL_W, WHITE)

    c.text("AIRSPEED", (150, 115), 10.0, 1.6, WHITE, spacing=0.32)
    c.text("MPH", (150, 188), 9.0, 1.5, DIAL_GREY, spacing=0.35)

    # ring round the pivot, under the needle's hub
    c.ring(PIVOT, 11.0, 9.6, DIAL_GREY)
    return to_palette(c.image())


def needle():
    c = Canvas(SIZES[102])
    cx, cy = NEEDLE_PIVOT
    # a counterweighted tail, and the pointer from just clear of the hub to a
    # sharp tip at the right end
    pointer_needle(c, NEEDLE_PIVOT, NEEDLE_GREY, tail_end=12.0, tail_width=3.0,
                   weight_x=6.5, weight_r=(5.6, 4.8),
                   pointer=[(cx + 6.0, 2.4), (178.0, 1.2), (184.6, 0.55), (185.5, 0.0)],
                   hub_r=(6.4, 5.6), hub_light=0.2, dot_r=1.6)
    return to_palette(c.image(), black_below=10)


def draw():
    return {101: dial(), 102: needle()}
