"""Drawing helpers shared by every module's artwork.

Everything is drawn on a supersampled RGB canvas and box-filtered down to the
final size, which gives clean anti-aliased edges without depending on Pillow's
own (aliased) primitives.  Coordinates are in final pixels, floats allowed,
with integer values at pixel centres: a circle centred at (150, 150) is
centred on pixel (150, 150), the way the host places pivots.

Angles named `direction` are degrees clockwise from straight up, the way the
host measures needle directions.  Text uses the stroke font at the bottom of
this file, so no system font is needed.
"""
import math

from PIL import Image, ImageDraw

SUPERSAMPLE = 8

BLACK = (0, 0, 0)        # transparent wherever the host draws with black left out
WHITE = (240, 240, 236)  # dial paint: bright but not glaring
FACE = (16, 16, 16)      # near-black dial face, so the disc stays solid


# ---- geometry ---------------------------------------------------------------

def polar(centre, direction, radius):
    """The point `radius` from `centre` in `direction` (clockwise from up)."""
    a = math.radians(direction)
    return (centre[0] + radius * math.sin(a), centre[1] - radius * math.cos(a))


def direction_to(centre, point):
    """Direction of `point` seen from `centre`, clockwise from up, 0..360."""
    dx, dy = point[0] - centre[0], point[1] - centre[1]
    return math.degrees(math.atan2(dx, -dy)) % 360.0


def scale_direction(points, value):
    """Needle direction for `value` on a calibration table, the host's way.

    `points` is [(value, direction), ...] in increasing value.  Between two
    neighbouring points the direction is interpolated linearly in value, the
    short way round the circle; outside the table the end direction holds.
    """
    if value <= points[0][0]:
        return points[0][1] % 360.0
    for (v0, d0), (v1, d1) in zip(points, points[1:]):
        if value <= v1:
            step = (d1 - d0 + 180.0) % 360.0 - 180.0
            return (d0 + step * (value - v0) / (v1 - v0)) % 360.0
    return points[-1][1] % 360.0


def arc_points(cx, cy, rx, ry, a0, a1, steps=None):
    """Points on an elliptical arc.  Angles in degrees on screen: 0 is right,
    90 is down; the arc runs from a0 to a1 either way round."""
    if steps is None:
        steps = max(4, int(abs(a1 - a0) / 6))
    out = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        out.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return out


def mix(c0, c1, t):
    """Colour `t` of the way from c0 to c1."""
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c0, c1))


# ---- the canvas ---------------------------------------------------------------

class Canvas:
    """A supersampled RGB drawing surface of `size` final pixels."""

    def __init__(self, size, background=BLACK, scale=SUPERSAMPLE):
        self.size = size
        self.s = scale
        self.img = Image.new("RGB", (size[0] * scale, size[1] * scale), background)
        self.draw = ImageDraw.Draw(self.img)

    # final-pixel coordinates to supersampled ones
    def _p(self, p):
        return ((p[0] + 0.5) * self.s - 0.5, (p[1] + 0.5) * self.s - 0.5)

    def _box(self, centre, rx, ry=None):
        ry = rx if ry is None else ry
        x, y = self._p(centre)
        return [x - rx * self.s, y - ry * self.s, x + rx * self.s, y + ry * self.s]

    def polygon(self, points, fill):
        self.draw.polygon([self._p(p) for p in points], fill=fill)

    def circle(self, centre, radius, fill):
        self.draw.ellipse(self._box(centre, radius), fill=fill)

    def ellipse(self, centre, rx, ry, fill):
        self.draw.ellipse(self._box(centre, rx, ry), fill=fill)

    def ring(self, centre, r_outer, r_inner, fill):
        """An annulus; only its own pixels change."""
        mask = Image.new("L", self.img.size, 0)
        d = ImageDraw.Draw(mask)
        d.ellipse(self._box(centre, r_outer), fill=255)
        d.ellipse(self._box(centre, r_inner), fill=0)
        self.img.paste(fill, mask=mask)

    def line(self, points, width, fill, caps=True):
        """A polyline `width` pixels wide with round joints and, if `caps`,
        round ends; otherwise the ends are cut square at the end points."""
        r = width / 2.0
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            dx, dy = x1 - x0, y1 - y0
            n = math.hypot(dx, dy)
            if n == 0:
                continue
            nx, ny = -dy / n * r, dx / n * r
            self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny),
                          (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], fill)
        joints = points if caps else points[1:-1]
        for p in joints:
            self.circle(p, r, fill)

    def radial_line(self, centre, direction, r0, r1, width, fill, caps=False):
        """A tick: the part of the ray in `direction` from radius r0 to r1."""
        self.line([polar(centre, direction, r0), polar(centre, direction, r1)],
                  width, fill, caps)

    def arc(self, centre, radius, d0, d1, width, fill):
        """A circular arc drawn clockwise from direction d0 to d1."""
        span = (d1 - d0) % 360.0 or 360.0
        steps = max(8, int(span / 2))
        pts = [polar(centre, d0 + span * i / steps, radius) for i in range(steps + 1)]
        self.line(pts, width, fill, caps=False)

    def gradient_disc(self, centre, radius, light, dark, direction=315.0, r_inner=0.0):
        """A disc (or annulus down to `r_inner`) shaded linearly from `light`
        on the side facing `direction` to `dark` on the far side, as if lit."""
        x, y = self._p(centre)
        r = radius * self.s
        side = int(math.ceil(2 * r)) + 2
        ramp = Image.linear_gradient("L").resize((side, side), Image.BILINEAR)
        # linear_gradient runs black at the top to white at the bottom; turn
        # it so that white faces `direction`
        ramp = ramp.rotate(180.0 - direction, resample=Image.BILINEAR)
        shade = Image.composite(Image.new("RGB", (side, side), light),
                                Image.new("RGB", (side, side), dark), ramp)
        mask = Image.new("L", (side, side), 0)
        d = ImageDraw.Draw(mask)
        c = side / 2.0
        d.ellipse([c - r, c - r, c + r, c + r], fill=255)
        if r_inner > 0:
            ri = r_inner * self.s
            d.ellipse([c - ri, c - ri, c + ri, c + ri], fill=0)
        self.img.paste(shade, (int(round(x - c)), int(round(y - c))), mask)

    def text(self, text, centre, height, width, fill, spacing=0.22, slant=0.0):
        """Stroke-font text centred on `centre`, capitals `height` tall."""
        for stroke in text_strokes(text, centre, height, spacing, slant):
            self.line(stroke, width, fill)

    def image(self):
        """The finished RGB image at its final size (box-filtered)."""
        return self.img.reduce(self.s)


# ---- instrument parts -----------------------------------------------------------

def bezel(canvas, centre, r_outer, r_inner, light=(92, 92, 90), dark=(26, 26, 26)):
    """A round instrument bezel: a lit outer ring and a reversed inner lip,
    which reads as a raised rim round the dial."""
    lip = r_inner + (r_outer - r_inner) * 0.28
    canvas.gradient_disc(centre, r_outer, light, dark, 315.0, r_inner=lip)
    canvas.gradient_disc(centre, lip, mix(dark, BLACK, 0.2), mix(light, dark, 0.35),
                         315.0, r_inner=r_inner)
    canvas.ring(centre, r_outer, r_outer - 0.8, mix(dark, BLACK, 0.3))
    canvas.ring(centre, r_inner + 0.7, r_inner, (10, 10, 10))


def screw(canvas, centre, radius, slot_direction=30.0):
    """A slotted screw head, lit from the upper left."""
    canvas.circle(centre, radius + 0.8, (14, 14, 14))
    canvas.gradient_disc(centre, radius, (150, 150, 146), (40, 40, 40), 315.0)
    a = polar(centre, slot_direction, radius * 0.85)
    b = polar(centre, slot_direction + 180.0, radius * 0.85)
    canvas.line([a, b], max(1.0, radius * 0.32), (12, 12, 12), caps=False)


def knurled_knob(canvas, centre, radius, teeth=24):
    """A round knob seen face on, with a knurled rim and a lit cap."""
    canvas.circle(centre, radius + 0.8, (12, 12, 12))
    canvas.gradient_disc(centre, radius, (110, 110, 106), (30, 30, 30), 315.0)
    for i in range(teeth):
        d = 360.0 * i / teeth
        canvas.radial_line(centre, d, radius * 0.78, radius - 0.4,
                           max(1.0, radius * 0.09), (18, 18, 18))
    canvas.gradient_disc(centre, radius * 0.70, (96, 96, 92), (36, 36, 36), 135.0)
    canvas.gradient_disc(centre, radius * 0.58, (120, 120, 116), (44, 44, 44), 315.0)


def pointer_needle(canvas, pivot, grey, tail_end, tail_width, weight_x, weight_r,
                   pointer, hub_r, hub_light, dot_r):
    """A needle pointing right from `pivot`: a `grey` tail out to `tail_end`
    with a round counterweight at `weight_x`, a tapered white pointer, and a
    lit hub with a white pivot dot.

    `pointer` is the pointer's upper edge from root to tip as (x, half width)
    pairs, mirrored below the centre row; a last half width of 0 is a sharp
    tip.  `weight_r` and `hub_r` are (rim radius, face radius); `hub_light`
    is how far the hub's lit side is mixed towards white."""
    cx, cy = pivot
    canvas.line([(cx, cy), (tail_end, cy)], tail_width, grey, caps=False)
    canvas.circle((weight_x, cy), weight_r[0], mix(grey, BLACK, 0.25))
    canvas.gradient_disc((weight_x, cy), weight_r[1], mix(grey, WHITE, 0.15), grey, 315.0)

    upper = [(x, cy - h) for x, h in pointer]
    lower = [(x, cy + h) for x, h in reversed(pointer) if h]
    canvas.polygon(upper + lower, WHITE)

    canvas.circle((cx, cy), hub_r[0], mix(grey, BLACK, 0.3))
    canvas.gradient_disc((cx, cy), hub_r[1], mix(grey, WHITE, hub_light), grey, 315.0)
    canvas.circle((cx, cy), dot_r, WHITE)


# ---- palette output ---------------------------------------------------------------

def to_palette(img, black_below=0):
    """An 8-bit palette ("P") image of `img` with 256 palette entries.

    Pure black stays exactly (0, 0, 0) at index 0, and nothing else maps to
    it, so the host's black-is-transparent rule sees exactly the pixels that
    were black.  Pixels no brighter than `black_below` in every channel are
    made black first: on elements drawn with black left out this trims the
    faint anti-aliased halo that would otherwise be drawn as a dark fringe.
    Deterministic: the same input gives the same bytes.
    """
    rgb = img.convert("RGB")
    data = [p if max(p) > black_below else BLACK for p in rgb.getdata()]
    colours = sorted(set(p for p in data if p != BLACK))
    if len(colours) <= 255:
        palette = colours
        index = {c: i + 1 for i, c in enumerate(palette)}
    else:
        lit = [p for p in data if p != BLACK]
        strip = Image.new("RGB", (len(lit), 1))
        strip.putdata(lit)
        q = strip.quantize(colors=255, method=Image.Quantize.MEDIANCUT,
                           dither=Image.Dither.NONE)
        raw = q.getpalette()
        used = sorted(i for _, i in q.getcolors(256))
        palette = [tuple(raw[3 * i:3 * i + 3]) for i in used]
        # never let a lit pixel turn transparent
        palette = [c if c != BLACK else (1, 1, 1) for c in palette]
        index = {}
        for c in colours:
            best = min(range(len(palette)), key=lambda i: _dist2(c, palette[i]))
            index[c] = best + 1
    index[BLACK] = 0
    out = Image.new("P", rgb.size)
    out.putdata([index[p] for p in data])
    flat = [0, 0, 0]
    for c in palette:
        flat.extend(c)
    flat.extend([0, 0, 0] * (256 - 1 - len(palette)))
    out.putpalette(flat)
    return out


def _dist2(a, b):
    return (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2


# ---- stroke font ----------------------------------------------------------------------
#
# Each glyph is (advance, strokes) in a box one unit tall, y down, x from 0;
# a stroke is a list of points joined by a line.  Strokes carry no width: the
# caller picks it, so the same glyphs serve bold numerals and small legends.

def _a(cx, cy, rx, ry, a0, a1):
    return arc_points(cx, cy, rx, ry, a0, a1)


def _stadium(x0, x1, y0, y1):
    r = (x1 - x0) / 2.0
    cx = (x0 + x1) / 2.0
    return (_a(cx, y0 + r, r, r, 180, 360) + _a(cx, y1 - r, r, r, 0, 180)
            + [(x0, y0 + r)])


def _flip(strokes, w):
    return [[(w - x, 1.0 - y) for x, y in s] for s in strokes]


_SIX = [_a(0.3, 0.7, 0.3, 0.3, 0, 360),
        _a(0.62, 0.7, 0.62, 0.7, 180, 246)]

GLYPHS = {
    " ": (0.4, []),
    ".": (0.15, [[(0.05, 0.97), (0.05, 1.0)]]),
    "-": (0.45, [[(0.05, 0.55), (0.4, 0.55)]]),
    "+": (0.5, [[(0.05, 0.55), (0.45, 0.55)], [(0.25, 0.35), (0.25, 0.75)]]),
    "/": (0.5, [[(0.0, 1.0), (0.5, 0.0)]]),
    "0": (0.6, [_stadium(0.0, 0.6, 0.0, 1.0)]),
    "1": (0.42, [[(0.12, 0.18), (0.32, 0.0), (0.32, 1.0)]]),
    "2": (0.6, [_a(0.3, 0.29, 0.29, 0.29, 195, 375)
                + [(0.0, 1.0), (0.6, 1.0)]]),
    "3": (0.6, [_a(0.3, 0.25, 0.26, 0.25, 200, 450),
                _a(0.3, 0.74, 0.3, 0.26, 270, 520)]),
    "4": (0.62, [[(0.46, 1.0), (0.46, 0.0), (0.0, 0.7), (0.62, 0.7)]]),
    "5": (0.6, [[(0.56, 0.0), (0.1, 0.0), (0.05, 0.46)]
                + _a(0.3, 0.68, 0.3, 0.32, 224, 515)]),
    "6": (0.6, _SIX),
    "7": (0.6, [[(0.0, 0.0), (0.6, 0.0), (0.2, 1.0)]]),
    "8": (0.6, [_a(0.3, 0.25, 0.26, 0.25, 0, 360),
                _a(0.3, 0.74, 0.3, 0.26, 0, 360)]),
    "9": (0.6, _flip(_SIX, 0.6)),
    "A": (0.66, [[(0.0, 1.0), (0.33, 0.0), (0.66, 1.0)], [(0.11, 0.67), (0.55, 0.67)]]),
    "B": (0.58, [[(0.3, 0.47), (0.0, 0.47), (0.0, 0.0), (0.3, 0.0)]
                 + _a(0.3, 0.235, 0.235, 0.235, 270, 450),
                 [(0.0, 0.47), (0.0, 1.0), (0.3, 1.0)]
                 + _a(0.3, 0.735, 0.265, 0.265, 90, -90)]),
    "C": (0.62, [_a(0.34, 0.5, 0.34, 0.5, 320, 40)]),
    "D": (0.62, [[(0.22, 0.0), (0.0, 0.0), (0.0, 1.0), (0.22, 1.0)]
                 + _a(0.22, 0.6, 0.4, 0.4, 90, 0) + _a(0.22, 0.4, 0.4, 0.4, 0, -90)]),
    "E": (0.52, [[(0.52, 0.0), (0.0, 0.0), (0.0, 1.0), (0.52, 1.0)],
                 [(0.0, 0.48), (0.42, 0.48)]]),
    "F": (0.5, [[(0.5, 0.0), (0.0, 0.0), (0.0, 1.0)], [(0.0, 0.48), (0.42, 0.48)]]),
    "G": (0.64, [_a(0.34, 0.5, 0.34, 0.5, 320, 40) + [(0.68, 0.56), (0.4, 0.56)]]),
    "H": (0.6, [[(0.0, 0.0), (0.0, 1.0)], [(0.6, 0.0), (0.6, 1.0)],
                [(0.0, 0.48), (0.6, 0.48)]]),
    "I": (0.1, [[(0.05, 0.0), (0.05, 1.0)]]),
    "J": (0.5, [[(0.5, 0.0)] + _a(0.26, 0.76, 0.24, 0.24, 0, 180)]),
    "K": (0.58, [[(0.0, 0.0), (0.0, 1.0)], [(0.58, 0.0), (0.0, 0.62)],
                 [(0.2, 0.45), (0.58, 1.0)]]),
    "L": (0.5, [[(0.0, 0.0), (0.0, 1.0), (0.5, 1.0)]]),
    "M": (0.74, [[(0.0, 1.0), (0.0, 0.0), (0.37, 0.72), (0.74, 0.0), (0.74, 1.0)]]),
    "N": (0.6, [[(0.0, 1.0), (0.0, 0.0), (0.6, 1.0), (0.6, 0.0)]]),
    "O": (0.7, [_a(0.35, 0.5, 0.35, 0.5, 0, 360)]),
    "P": (0.56, [[(0.0, 1.0), (0.0, 0.0), (0.3, 0.0)]
                 + _a(0.3, 0.25, 0.25, 0.25, 270, 450) + [(0.0, 0.5)]]),
    "Q": (0.7, [_a(0.35, 0.5, 0.35, 0.5, 0, 360), [(0.42, 0.7), (0.7, 1.02)]]),
    "R": (0.58, [[(0.0, 1.0), (0.0, 0.0), (0.3, 0.0)]
                 + _a(0.3, 0.25, 0.25, 0.25, 270, 450) + [(0.0, 0.5)],
                 [(0.28, 0.5), (0.58, 1.0)]]),
    "S": (0.58, [_a(0.29, 0.25, 0.27, 0.25, 335, 90) + _a(0.29, 0.75, 0.29, 0.25, 270, 515)]),
    "T": (0.6, [[(0.0, 0.0), (0.6, 0.0)], [(0.3, 0.0), (0.3, 1.0)]]),
    "U": (0.6, [[(0.0, 0.0)] + _a(0.3, 0.7, 0.3, 0.3, 180, 0) + [(0.6, 0.0)]]),
    "V": (0.64, [[(0.0, 0.0), (0.32, 1.0), (0.64, 0.0)]]),
    "W": (0.86, [[(0.0, 0.0), (0.2, 1.0), (0.43, 0.25), (0.66, 1.0), (0.86, 0.0)]]),
    "X": (0.6, [[(0.0, 0.0), (0.6, 1.0)], [(0.6, 0.0), (0.0, 1.0)]]),
    "Y": (0.62, [[(0.0, 0.0), (0.31, 0.5), (0.62, 0.0)], [(0.31, 0.5), (0.31, 1.0)]]),
    "Z": (0.58, [[(0.0, 0.0), (0.58, 0.0), (0.0, 1.0), (0.58, 1.0)]]),
}


def text_width(text, height, spacing=0.22):
    """Width in pixels of `text` set `height` tall (stroke centres, so add the
    stroke width for the inked extent)."""
    if not text:
        return 0.0
    return height * (sum(GLYPHS[ch][0] for ch in text) + spacing * (len(text) - 1))


def text_strokes(text, centre, height, spacing=0.22, slant=0.0):
    """The strokes of `text` centred on `centre`, in pixel coordinates."""
    x = centre[0] - text_width(text, height, spacing) / 2.0
    top = centre[1] - height / 2.0
    out = []
    for ch in text:
        advance, strokes = GLYPHS[ch]
        for s in strokes:
            out.append([(x + (gx + slant * (1.0 - gy)) * height, top + gy * height)
                        for gx, gy in s])
        x += (advance + spacing) * height
    return out
