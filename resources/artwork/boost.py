"""Boost gauge: the face (0x1000), the stage switch lever down and up (0x2000,
0x2003), the all-black carrier (0x2020), the table digits 0 to 9 (0x3000 +
3 d) and the empty digit window (0x301e), and the red, amber and green lamps
(0x4000, 0x4003, 0x4006).

The gauge places the lamps at (0, 9), the switch at (12, 29) and the digit
window at (51, 65), so the face's lamp socket, switch bezel and lower-right
screw are drawn where those pictures land.
"""
from common import BLACK, FACE, WHITE, Canvas, bezel, mix, screw, to_palette

MODULE = "boostgauge"

DIGITS = {0x3000 + 3 * d: d for d in range(10)}
EMPTY_DIGIT = 0x301E
LAMPS = {0x4000: (224, 40, 32), 0x4003: (236, 150, 24), 0x4006: (48, 210, 64)}

SIZES = {
    0x1000: (78, 95),    # face
    0x2000: (46, 56),    # lever down: low stage
    0x2003: (46, 56),    # lever up: high stage
    0x2020: (30, 30),    # carrier, entirely black
    EMPTY_DIGIT: (30, 30),
    **{n: (30, 30) for n in DIGITS},
    **{n: (20, 30) for n in LAMPS},
}

LAMP_AT = (0, 9)
SWITCH_AT = (12, 29)
DIGIT_AT = (51, 65)
LAMP_CENTRE = (10, 15)         # in the lamp bitmap
SWITCH_CENTRE = (23, 28)       # pivot of the lever, in the switch bitmap
DIGIT_CENTRE = (15, 15)        # in the digit bitmap

PLATE = (36, 36, 38)
PAINT = mix(WHITE, FACE, 0.15)
DIGIT_RED = (220, 30, 24)
DIGIT_GREY = (150, 150, 146)


def at(origin, point):
    return (origin[0] + point[0], origin[1] + point[1])


def face():
    c = Canvas(SIZES[0x1000])
    c.polygon([(0, 0), (77, 0), (77, 94), (0, 94)], FACE)
    # the label, right of the lamp
    c.text("BLOWER", (46, 5), 5.0, 1.1, PAINT)
    c.text("STAGE", (46, 13), 5.0, 1.1, PAINT)
    # the lamp socket, under where the lamps are drawn
    socket = at(LAMP_AT, LAMP_CENTRE)
    c.circle(socket, 9.0, (60, 60, 58))
    c.circle(socket, 7.6, (10, 10, 10))
    c.circle(socket, 6.5, (28, 28, 28))
    # the switch bezel round the lever's pivot, and its stage letters
    pivot = at(SWITCH_AT, SWITCH_CENTRE)
    c.polygon([(pivot[0] - 13, pivot[1] - 24), (pivot[0] + 13, pivot[1] - 24),
               (pivot[0] + 13, pivot[1] + 24), (pivot[0] - 13, pivot[1] + 24)], PLATE)
    bezel(c, pivot, 11.0, 7.0)
    c.circle(pivot, 7.0, (22, 22, 22))
    c.text("H", (pivot[0] + 21, pivot[1] - 17), 7.0, 1.5, PAINT)
    c.text("L", (pivot[0] + 21, pivot[1] + 14), 7.0, 1.5, PAINT)
    # screws in the corners; the lower-right one lies under the digit window
    for centre, slot in (((5, 5), 30.0), ((72, 27), 120.0), ((9, 85), 75.0),
                         (at(DIGIT_AT, DIGIT_CENTRE), 30.0)):
        screw(c, centre, 4.0, slot)
    return c.image()


def lever(up):
    c = Canvas(SIZES[0x2000])
    pivot = SWITCH_CENTRE
    tip = (pivot[0], pivot[1] - 22 if up else pivot[1] + 22)
    c.circle(pivot, 5.5, (120, 120, 116))
    c.circle(pivot, 4.0, (70, 70, 68))
    c.line([pivot, tip], 4.0, (176, 176, 170))
    c.circle(tip, 4.2, (210, 210, 204))
    c.circle((tip[0] - 1.2, tip[1] - 1.2), 1.6, (245, 245, 240))
    return c.image()


def lamp(colour):
    c = Canvas(SIZES[0x4000])
    c.circle(LAMP_CENTRE, 6.6, mix(colour, BLACK, 0.45))
    c.circle(LAMP_CENTRE, 5.6, colour)
    c.circle((LAMP_CENTRE[0] - 1.8, LAMP_CENTRE[1] - 1.8), 1.8, mix(colour, WHITE, 0.6))
    return c.image()


def digit(d):
    c = Canvas(SIZES[EMPTY_DIGIT])
    x, y = DIGIT_CENTRE
    c.polygon([(x - 10, y - 10), (x + 10, y - 10), (x + 10, y + 10), (x - 10, y + 10)], DIGIT_GREY)
    c.text(str(d), (x, y), 13.0, 2.4, DIGIT_RED)
    return c.image()


def black(size):
    return Canvas(size).image()


def draw():
    out = {
        0x1000: to_palette(face()),
        0x2000: to_palette(lever(False), black_below=10),
        0x2003: to_palette(lever(True), black_below=10),
        0x2020: to_palette(black(SIZES[0x2020])),
        EMPTY_DIGIT: to_palette(black(SIZES[EMPTY_DIGIT])),
    }
    for n, d in DIGITS.items():
        out[n] = to_palette(digit(d), black_below=10)
    for n, colour in LAMPS.items():
        out[n] = to_palette(lamp(colour), black_below=10)
    return out
