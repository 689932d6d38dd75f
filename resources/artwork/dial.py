"""Radio compass tuning dial, 200 to 1700 kHz: the face (101) and the needle (102).

The scale is linear in kHz and runs clockwise from 200 at the lower left,
over the top, to 1700 at the lower right.  Its end marks lie on the rays
from the pivot through the gauge's two calibration points, and every tick in
between is placed by interpolating the direction linearly in kHz, clockwise.
"""
from common import (FACE, WHITE, Canvas, bezel, direction_to, pointer_needle, polar,
                    screw, to_palette)

MODULE = "Pelk.Ostrel_Dial"

SIZES = {
    101: (302, 302),   # dial face
    102: (157, 22),    # needle, pointing right
}

PIVOT = (151, 152)
NEEDLE_PIVOT = (56, 11)

LOW, HIGH = 200.0, 1700.0
START = direction_to(PIVOT, (45, 215))   # 200 kHz, lower left
END = direction_to(PIVOT, (257, 217))    # 1700 kHz, lower right
SPAN = (END - START) % 360.0             # clockwise, over the top

FACE_R = 133.0
BEZEL_R = 150.0
TICK_OUT = 124.0      # the calibration points lie 123 to 124 pixels out
MAJOR_IN = 104.0
FIFTY_IN = 112.0
TEN_IN = 117.0
NUMERAL_R = 90.0
NUMERAL_H = 15.0

DIAL_GREY = (150, 150, 146)
NEEDLE_GREY = (70, 70, 68)


def direction(khz):
    return (START + SPAN * (khz - LOW) / (HIGH - LOW)) % 360.0


def face():
    c = Canvas(SIZES[101])
    bezel(c, PIVOT, BEZEL_R, FACE_R + 1.5)
    c.circle(PIVOT, FACE_R + 1.5, FACE)
    for d in (45.0, 135.0, 225.0, 315.0):
        screw(c, polar(PIVOT, d, (BEZEL_R + FACE_R) / 2.0 + 0.5), 4.6, d + 30.0)

    c.arc(PIVOT, TICK_OUT - 0.6, START, END, 1.2, WHITE)
    for khz in range(200, 1701, 10):
        d = direction(khz)
        if khz % 100 == 0:
            c.radial_line(PIVOT, d, MAJOR_IN, TICK_OUT, 3.0, WHITE)
        elif khz % 50 == 0:
            c.radial_line(PIVOT, d, FIFTY_IN, TICK_OUT, 2.0, WHITE)
        else:
            c.radial_line(PIVOT, d, TEN_IN, TICK_OUT, 1.2, WHITE)
    for hundreds in range(2, 18):
        c.text(str(hundreds), polar(PIVOT, direction(hundreds * 100), NUMERAL_R),
               NUMERAL_H, 2.4, WHITE)

    c.text("ADF", (151, 112), 12.0, 1.8, WHITE, spacing=0.35)
    c.text("KC X 100", (151, 200), 9.0, 1.4, DIAL_GREY, spacing=0.3)
    c.ring(PIVOT, 13.0, 11.6, DIAL_GREY)
    return to_palette(c.image())


def needle():
    c = Canvas(SIZES[102])
    cx, cy = NEEDLE_PIVOT
    # a short counterweighted tail, a broad hub
    pointer_needle(c, NEEDLE_PIVOT, NEEDLE_GREY, tail_end=14.0, tail_width=3.2,
                   weight_x=9.0, weight_r=(6.5, 5.6),
                   pointer=[(cx + 8.0, 2.6), (148.0, 1.2), (155.0, 0.5), (156.0, 0.0)],
                   hub_r=(10.0, 9.0), hub_light=0.25, dot_r=2.0)
    return to_palette(c.image(), black_below=10)


def draw():
    return {101: face(), 102: needle()}
