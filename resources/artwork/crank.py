"""Radio compass crank: three pictures of a handle pivoting near the upper
right corner, its free end pointing left (102), down and to the left (105)
or down (108)."""
from common import BLACK, Canvas, mix, polar, to_palette

MODULE = "Pelk.Ostrel_ADF_Crank"

SIZES = {102: (59, 54), 105: (59, 54), 108: (59, 54)}

PIVOT = (44.0, 11.0)
REACH = 34.0
ARM = (120, 120, 116)
GRIP = (58, 40, 30)


def crank(direction):
    c = Canvas((59, 54))
    end = polar(PIVOT, direction, REACH)
    c.line([PIVOT, end], 6.4, (14, 14, 14))
    c.line([PIVOT, end], 4.8, ARM)
    c.line([PIVOT, polar(PIVOT, direction, REACH * 0.85)], 1.2, mix(ARM, (255, 255, 255), 0.4))
    c.circle(end, 6.6, (14, 14, 14))
    c.gradient_disc(end, 5.8, mix(GRIP, (255, 255, 255), 0.3), GRIP, 315.0)
    c.circle(PIVOT, 8.6, (14, 14, 14))
    c.gradient_disc(PIVOT, 7.8, (150, 150, 146), (44, 44, 44), 315.0)
    c.circle(PIVOT, 2.2, mix(BLACK, ARM, 0.3))
    return to_palette(c.image())


def draw():
    return {102: crank(270.0), 105: crank(225.0), 108: crank(180.0)}
