"""Radio compass frequency knob: ten pictures (102, 105, ... 129) of a
knurled knob whose white index mark is turned i x 36 degrees clockwise from
the top in picture i.  The corners outside the knob are black."""
from common import WHITE, Canvas, knurled_knob, polar, to_palette

MODULE = "Pelk.Ostrel_ADF_Knob2"

SIZES = {102 + 3 * i: (38, 38) for i in range(10)}

CENTRE = (18.5, 18.5)
RADIUS = 17.6


def knob(position):
    c = Canvas((38, 38))
    knurled_knob(c, CENTRE, RADIUS, teeth=20)
    d = position * 36.0
    c.radial_line(CENTRE, d, 4.0, RADIUS * 0.66, 2.6, WHITE, caps=True)
    c.circle(polar(CENTRE, d, RADIUS * 0.88), 1.5, WHITE)
    return to_palette(c.image())


def draw():
    return {102 + 3 * i: knob(i) for i in range(10)}
