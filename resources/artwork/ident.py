"""Radio compass ident switch: a round switch plate with a toggle lever and
a small lamp below it, dark (101) or lit red (104)."""
from common import WHITE, Canvas, bezel, mix, to_palette

MODULE = "Pelk.Ostrel_ADF_Ident"

SIZES = {101: (48, 48), 104: (48, 48)}

CENTRE = (23.5, 23.5)
LAMP = (23.5, 35.5)


def switch(lit):
    c = Canvas((48, 48))
    bezel(c, CENTRE, 23.0, 19.0)
    c.circle(CENTRE, 19.0, (30, 30, 30))
    c.text("IDENT", (23.5, 8.5), 4.0, 0.8, WHITE, spacing=0.3)
    # toggle lever on its bush
    c.circle((23.5, 20.0), 5.6, (14, 14, 14))
    c.gradient_disc((23.5, 20.0), 5.0, (160, 160, 156), (60, 60, 60), 315.0)
    c.line([(23.5, 20.0), (23.5, 12.5)], 3.2, (200, 200, 196))
    c.circle((23.5, 12.5), 2.4, (230, 230, 226))
    # lamp
    c.circle(LAMP, 5.2, (12, 12, 12))
    if lit:
        c.circle(LAMP, 6.0, (90, 10, 6))
        c.gradient_disc(LAMP, 4.6, (255, 120, 100), (220, 20, 10), 315.0)
        c.circle(mix(LAMP, (21.5, 33.5), 1.0), 1.2, (255, 210, 200))
    else:
        c.gradient_disc(LAMP, 4.6, (80, 30, 28), (34, 10, 10), 315.0)
    return to_palette(c.image())


def draw():
    return {101: switch(False), 104: switch(True)}
