"""Exhaust-gas temperature gauge, 0 to 600 degrees F: the dial face (101) and
the needle (102).

The scale arc spans the upper half of the face about the needle's pivot at
(150, 234), from the 0 mark on the ray through the gauge's first calibration
pixel (39, 143) to the 600 mark on the ray through the second (260, 142).
The gauge's needle value runs from 0 on the 0 mark to 1000 on the 600 mark,
and the host turns the needle linearly in value between the two, so
t degrees F lies at value t * 1000 / 600.
"""
from common import (FACE, WHITE, Canvas, bezel, direction_to, mix, polar,
                    scale_direction, screw, to_palette)

MODULE = "Pelk.Ostrel_EGT"

SIZES = {
    101: (302, 302),   # dial face
    102: (143, 15),    # needle, pointing right
}

CENTRE = (150, 150)          # of the round instrument
PIVOT = (150, 234)           # the needle's hub on the face
NEEDLE_PIVOT = (7, 7)

# needle value -> the scale's pixel on the face, as in the gauge's table
CALIBRATION = [
    (0.0, (39, 143)),
    (1000.0, (260, 142)),
]
SCALE = [(v, direction_to(PIVOT, p)) for v, p in CALIBRATION]
VALUE_PER_DEGREE_F = 1000.0 / 600.0

FACE_R = 133.0
BEZEL_R = 149.0

ARC_OUT = 143.5              # outer edge of the arc, where the table's pixels lie
ARC_IN = 133.0               # inner edge of the coloured segments
SEGMENT_GAP = 0.9            # degrees of face left between two segments
TICK_OUT = ARC_IN - 1.0
MAJOR_IN = 119.0
MINOR_IN = 125.0
NUMERAL_H = 13.0
NUMERAL_W = 2.4
NUMERAL_R = 105.0

YELLOW = (226, 196, 40)
GREEN = (52, 170, 70)
RED = (210, 44, 36)
SEGMENTS = [YELLOW] * 3 + [GREEN] * 3 + [RED] * 2

DIAL_GREY = (150, 150, 146)
HUB_GREY = (70, 70, 68)
POINTER_GREY = (196, 196, 192)


def fahrenheit_direction(degrees_f):
    return scale_direction(SCALE, degrees_f * VALUE_PER_DEGREE_F)


def segment(c, d0, d1, colour):
    """A band of the arc from direction d0 clockwise to d1."""
    span = (d1 - d0) % 360.0
    steps = max(4, int(span))
    outer = [polar(PIVOT, d0 + span * i / steps, ARC_OUT) for i in range(steps + 1)]
    inner = [polar(PIVOT, d0 + span * i / steps, ARC_IN) for i in range(steps + 1)]
    c.polygon(outer + inner[::-1], colour)


def dial():
    c = Canvas(SIZES[101])
    bezel(c, CENTRE, BEZEL_R, FACE_R + 1.5)
    c.circle(CENTRE, FACE_R + 1.5, FACE)
    for d in (45.0, 135.0, 225.0, 315.0):
        screw(c, polar(CENTRE, d, (BEZEL_R + FACE_R) / 2.0 + 0.5), 4.6, d + 30.0)

    # eight equal segments along the arc, left to right
    first, last = SCALE[0][1], SCALE[-1][1]
    span = (last - first) % 360.0
    for i, colour in enumerate(SEGMENTS):
        d0 = first + span * i / len(SEGMENTS)
        d1 = first + span * (i + 1) / len(SEGMENTS)
        segment(c, d0 + (SEGMENT_GAP / 2 if i else 0.0),
                d1 - (SEGMENT_GAP / 2 if i < len(SEGMENTS) - 1 else 0.0), colour)

    # ticks every 50 degrees F, the labelled ones long, and the labels
    c.arc(PIVOT, TICK_OUT + 0.4, first, last, 1.0, WHITE)
    for t in range(0, 601, 50):
        d = fahrenheit_direction(t)
        if t % 200 == 0:
            # the end marks cross the coloured band, out to the calibration pixels
            outer = ARC_OUT if t in (0, 600) else TICK_OUT
            c.radial_line(PIVOT, d, MAJOR_IN, outer, 3.0, WHITE)
        else:
            c.radial_line(PIVOT, d, MINOR_IN, TICK_OUT, 1.6, WHITE)
    for t in (0, 200, 400, 600):
        c.text(str(t), polar(PIVOT, fahrenheit_direction(t), NUMERAL_R),
               NUMERAL_H, NUMERAL_W, WHITE)

    c.text("FAHRENHEIT", (150, 76), 8.0, 1.4, DIAL_GREY, spacing=0.3)
    c.text("EXHAUST GAS", (150, 176), 9.0, 1.5, WHITE, spacing=0.3)
    c.text("TEMPERATURE", (150, 192), 9.0, 1.5, WHITE, spacing=0.3)

    # ring round the pivot, under the needle's hub
    c.ring(PIVOT, 10.5, 9.0, DIAL_GREY)
    return to_palette(c.image())


def needle():
    c = Canvas(SIZES[102])
    cx, cy = NEEDLE_PIVOT
    # pointer 5 pixels thick from the hub to a point at the right end
    c.polygon([(cx, cy - 2.5), (132.0, cy - 2.5), (142.5, cy), (132.0, cy + 2.5),
               (cx, cy + 2.5)], POINTER_GREY)
    # hub 15 pixels across with a white centre pixel
    c.circle((cx, cy), 7.4, mix(HUB_GREY, (0, 0, 0), 0.3))
    c.gradient_disc((cx, cy), 6.6, mix(HUB_GREY, WHITE, 0.2), HUB_GREY, 315.0)
    c.polygon([(cx - 0.5, cy - 0.5), (cx + 0.5, cy - 0.5), (cx + 0.5, cy + 0.5),
               (cx - 0.5, cy + 0.5)], WHITE)
    return to_palette(c.image(), black_below=10)


def draw():
    return {101: dial(), 102: needle()}
