"""The palette and the small drawing helpers the round pictures share: every
shape is outlined in ink, filled from the palette, in the style of the item
pictures (art/rounds/items/)."""
import math
from xml.sax.saxutils import escape

INK = "#3B2414"
PLUM = "#4A1C2C"
VELVET = "#8E2C3A"
NIGHT = "#1E2A44"
PARCHMENT = "#F4E6C8"
SHADE = "#E3CFA3"
EDGE = "#B89868"
GOLD = "#D9A441"
LIGHT = "#F2CF73"
DARK = "#A8741F"
TEAL = "#2E6E6A"
TEAL_LIGHT = "#4C9A92"
GREY = "#B8AE98"
WOOD = "#8A5A30"
WOOD_DARK = "#6B4226"
ROSE = "#D98A8A"
MINT = "#A9D3B8"
SKY = "#9CC9C4"
BRICK = "#A0523A"
WHITE = "#FFFFFF"


def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def rect(x, y, w, h, fill, rx=0, sw=3, stroke=INK, extra=""):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" stroke="%s" stroke-width="%s"%s/>' % (
        f(x), f(y), f(w), f(h), f(rx), fill, stroke, f(sw), extra)


def flat(x, y, w, h, fill, opacity=1.0, rx=0):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" opacity="%s"/>' % (
        f(x), f(y), f(w), f(h), f(rx), fill, f(opacity))


def path(d, fill, sw=3, stroke=INK, extra=""):
    return '<path d="%s" fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round"%s/>' % (d, fill, stroke, f(sw), extra)


def line(x1, y1, x2, y2, stroke=INK, sw=3, opacity=1.0):
    return '<path d="M%s %s L%s %s" stroke="%s" stroke-width="%s" stroke-linecap="round" opacity="%s"/>' % (
        f(x1), f(y1), f(x2), f(y2), stroke, f(sw), f(opacity))


def circle(cx, cy, r, fill, sw=3, stroke=INK, extra=""):
    return '<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"%s/>' % (
        f(cx), f(cy), f(r), fill, stroke, f(sw), extra)


def ellipse(cx, cy, rx, ry, fill, sw=3, stroke=INK, extra=""):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s" stroke="%s" stroke-width="%s"%s/>' % (
        f(cx), f(cy), f(rx), f(ry), fill, stroke, f(sw), extra)


def text(x, y, words, size, fill, anchor="middle", weight="bold", style="normal", family="DejaVu Serif"):
    return ('<text x="%s" y="%s" font-family="%s" font-weight="%s" font-style="%s" font-size="%s" fill="%s" '
            'text-anchor="%s">%s</text>' % (f(x), f(y), family, weight, style, f(size), fill, anchor, escape(words)))


def group(parts, transform):
    return '<g transform="%s">%s</g>' % (transform, "".join(parts))


# --- walls, floors and grounds -----------------------------------------------

def stripes(x, y, w, h, colour, step=40, width=16, opacity=0.25):
    return [flat(sx, y, min(width, x + w - sx), h, colour, opacity) for sx in range(int(x), int(x + w), step)]


def dots(x, y, w, h, colour, step=30, r=3, opacity=0.25):
    out = []
    for row, cy in enumerate(range(int(y) + step // 2, int(y + h), step)):
        for cx in range(int(x) + step // 2 + (step // 2 if row % 2 else 0), int(x + w), step):
            out.append('<circle cx="%d" cy="%d" r="%s" fill="%s" opacity="%s"/>' % (cx, cy, f(r), colour, f(opacity)))
    return out


def diamonds(x, y, w, h, colour, step=40, opacity=0.22):
    out = []
    for row, cy in enumerate(range(int(y), int(y + h), step)):
        for cx in range(int(x) + (step // 2 if row % 2 else 0), int(x + w) + step, step):
            out.append('<path d="M%d %d l8 10 l-8 10 l-8 -10 Z" fill="%s" opacity="%s"/>' % (cx, cy, colour, f(opacity)))
    return out


def bricks(x, y, w, h, base, mortar, bw=48, bh=20):
    out = [flat(x, y, w, h, base)]
    for row, by in enumerate(range(int(y), int(y + h), bh)):
        out.append(line(x, by, x + w, by, mortar, 2, 0.7))
        for bx in range(int(x) + (bw // 2 if row % 2 else 0), int(x + w), bw):
            out.append(line(bx, by, bx, min(by + bh, y + h), mortar, 2, 0.7))
    return out


def tiles(x, y, w, h, a, b, size=40, opacity=1.0):
    out = [flat(x, y, w, h, a)]
    for row, ty in enumerate(range(int(y), int(y + h), size)):
        for col, tx in enumerate(range(int(x), int(x + w), size)):
            if (row + col) % 2:
                out.append(flat(tx, ty, min(size, x + w - tx), min(size, y + h - ty), b, opacity))
    return out


def boards(x, y, w, h, base, step=36, slant=0.0):
    out = [flat(x, y, w, h, base)]
    for bx in range(int(x), int(x + w) + 200, step):
        out.append(line(bx, y, bx + slant * h, y + h, INK, 2, 0.3))
    return out


def sky(x, y, w, h, top, bottom, ident="sky"):
    return ['<defs><linearGradient id="%s" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="%s"/>'
            '<stop offset="1" stop-color="%s"/></linearGradient></defs>' % (ident, top, bottom),
            '<rect x="%d" y="%d" width="%d" height="%d" fill="url(#%s)"/>' % (x, y, w, h, ident)]


def cloud(cx, cy, s=1.0):
    return path("M%s %s c-20 0 -22 -22 -4 -24 c4 -16 30 -18 36 -4 c14 -6 28 4 22 18 c10 2 8 10 0 10 Z"
                % (f(cx - 30 * s), f(cy + 10 * s)), PARCHMENT, 2, extra=' opacity="0.9" transform="translate(%s %s) scale(%s) translate(%s %s)"'
                % (f(cx), f(cy), f(s), f(-cx), f(-cy)))


# --- furniture -----------------------------------------------------------------

def shelf(x0, x1, y, wood, brackets=True):
    out = [rect(x0, y, x1 - x0, 12, wood, sw=2), flat(x0, y + 12, x1 - x0, 5, INK, 0.3)]
    if brackets:
        out.append(path("M%d %d v16 h12 Z M%d %d v16 h-12 Z" % (x0 + 22, y + 12, x1 - 22, y + 12), wood, 2))
    return out


# The boxes of the signs drawn since the list was last emptied: nothing is
# put over a location's name.
SIGN_BOXES = []


def sign(x, y, w, title, accent, size=24, h=46):
    SIGN_BOXES.append((x, y, x + w, y + h))
    return [rect(x, y, w, h, accent, rx=8),
            rect(x + 5, y + 5, w - 10, h - 10, "none", rx=5, sw=1.5, stroke=PARCHMENT, extra=' opacity="0.8"'),
            text(x + w / 2.0, y + h / 2.0 + size * 0.36, title, size, PARCHMENT)]


def window(x, y, w, h, view, frame=INK, bars=True):
    out = [rect(x, y, w, h, view, sw=6, stroke=frame)]
    out.append(circle(x + w - 28, y + 26, 14, LIGHT, 0, extra=' opacity="0.8"'))
    out.append(path("M%d %d c%d %d %d %d %d 0 Z" % (x + 6, y + h - 3, w * 0.25, -h * 0.35, w * 0.6, -h * 0.35, w * 0.8),
                    TEAL, 0, extra=' opacity="0.45"'))
    if bars:
        out.append('<path d="M%s %s V%s M%s %s H%s" stroke="%s" stroke-width="5"/>' % (
            f(x + w / 2.0), f(y), f(y + h), f(x), f(y + h / 2.0), f(x + w), frame))
    return out


def awning(x0, x1, y, h, a, b, n):
    step = (x1 - x0) / float(n)
    out = []
    for i in range(n):
        sx = x0 + i * step
        out.append(path("M%s %s H%s V%s C%s %s %s %s %s %s Z" % (
            f(sx), f(y), f(sx + step), f(y + h), f(sx + step), f(y + h + 18), f(sx), f(y + h + 18), f(sx), f(y + h)),
            a if i % 2 == 0 else b, 2))
    return out


def crate(x, y, w, h, wood=GOLD):
    return [rect(x, y, w, h, wood, sw=2.5), line(x + 4, y + 4, x + w - 4, y + h - 4, INK, 2, 0.5),
            line(x + w - 4, y + 4, x + 4, y + h - 4, INK, 2, 0.5), rect(x, y, w, 8, DARK, sw=2)]


def table(x, y, w, legs_to, top=WOOD, leg=WOOD_DARK, cloth=None):
    out = [rect(x + 12, y + 10, 10, legs_to - y - 10, leg, sw=2), rect(x + w - 22, y + 10, 10, legs_to - y - 10, leg, sw=2)]
    out.append(rect(x, y, w, 14, top, rx=3))
    if cloth:
        out.append(path("M%d %d H%d V%d l-14 8 l-14 -8 l-14 8 l-14 -8 l-14 8 V%d Z" % (x, y, x + w, y + 40, y + 40), cloth, 2)
                   if False else rect(x - 4, y - 2, w + 8, 34, cloth, rx=4, sw=2))
    return out


def plant(x, y, s=1.0, pot=VELVET):
    leaves = []
    for i, a in enumerate(range(-70, 80, 28)):
        r = math.radians(a - 90)
        ex, ey = x + math.cos(r) * 46 * s, y - 30 * s + math.sin(r) * 46 * s
        leaves.append(path("M%s %s Q%s %s %s %s Q%s %s %s %s Z" % (
            f(x), f(y - 28 * s), f((x + ex) / 2 - 10 * s), f((y + ey) / 2 - 8 * s), f(ex), f(ey),
            f((x + ex) / 2 + 10 * s), f((y + ey) / 2 + 8 * s), f(x), f(y - 28 * s)), TEAL_LIGHT if i % 2 else TEAL, 2))
    return leaves + [path("M%s %s H%s L%s %s H%s Z" % (f(x - 22 * s), f(y - 30 * s), f(x + 22 * s), f(x + 16 * s), f(y),
                                                         f(x - 16 * s)), pot, 2.5)]


def frame_picture(x, y, w, h, inner, colour=GOLD):
    return [rect(x, y, w, h, colour, sw=3), rect(x + 8, y + 8, w - 16, h - 16, inner, sw=2)]


def lamp(x, y, shade=TEAL):
    return [line(x, 0, x, y, INK, 3), path("M%d %d h%d l%d %d h%d Z" % (x - 14, y, 28, 14, 26, -56), shade, 2.5),
            ellipse(x, y + 28, 10, 4, LIGHT, 0, extra=' opacity="0.8"')]
