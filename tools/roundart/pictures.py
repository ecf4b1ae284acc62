"""Pictures as arrays: SVG sources rasterised with rsvg-convert, and the
placed (scaled, turned) form of a picture as the game draws it: the sprite
turns about the picture's centre, which stands at its x + width / 2,
y + height / 2 whatever its scale (x + 36, y + 36 for a 72 x 72 item)."""
import math
import os
import subprocess
import tempfile

import numpy
from PIL import Image

ITEM_SIZE = 72
HALF = ITEM_SIZE / 2.0

_RASTERS = {}


def raster_svg(svg_text, key):
    """The SVG text rendered to an RGBA float array (0..1), cached by key."""
    if key in _RASTERS:
        return _RASTERS[key]
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "p.svg")
        target = os.path.join(folder, "p.png")
        with open(source, "w", encoding="utf-8") as out:
            out.write(svg_text)
        subprocess.run(["rsvg-convert", "--format=png", "--output=" + target, source], check=True)
        array = numpy.asarray(Image.open(target).convert("RGBA"), dtype=numpy.float32) / 255.0
    _RASTERS[key] = array
    return array


def read_png(path):
    return numpy.asarray(Image.open(path).convert("RGBA"), dtype=numpy.float32) / 255.0


class Stamp:
    """A picture placed with its centre at (cx, cy), scaled and turned by
    `degrees` (clockwise on screen): its RGBA pixels and where they go."""

    def __init__(self, rgba, scale, degrees):
        image = Image.fromarray((rgba * 255.0 + 0.5).astype(numpy.uint8), "RGBA")
        if abs(scale - 1.0) > 1e-6:
            size = (max(2, int(round(image.width * scale))), max(2, int(round(image.height * scale))))
            image = image.resize(size, Image.LANCZOS)
        if abs(degrees) > 0.01:
            image = image.rotate(-degrees, resample=Image.BICUBIC, expand=True)
        self.rgba = numpy.asarray(image, dtype=numpy.float32) / 255.0
        self.alpha = self.rgba[:, :, 3]
        self.solid = self.alpha >= 0.5
        self.height, self.width = self.alpha.shape
        rows = numpy.nonzero(self.solid.any(axis=1))[0]
        cols = numpy.nonzero(self.solid.any(axis=0))[0]
        # The solid part's extent relative to the centre.
        self.top = rows[0] - self.height / 2.0 if len(rows) else 0.0
        self.bottom = rows[-1] + 1 - self.height / 2.0 if len(rows) else 0.0
        self.left = cols[0] - self.width / 2.0 if len(cols) else 0.0
        self.right = cols[-1] + 1 - self.width / 2.0 if len(cols) else 0.0
        self.area = float(self.solid.sum())
        weight = self.alpha.sum()
        self.mean = (self.rgba[:, :, :3] * self.alpha[:, :, None]).sum(axis=(0, 1)) / max(weight, 1.0)

    def window(self, cx, cy, width=800, height=600):
        """The screen rows and columns the stamp covers with the centre at
        (cx, cy), clipped, and the matching slices of the stamp."""
        x0 = int(round(cx - self.width / 2.0))
        y0 = int(round(cy - self.height / 2.0))
        sx0, sy0 = max(0, -x0), max(0, -y0)
        x1, y1 = min(width, x0 + self.width), min(height, y0 + self.height)
        screen = (slice(max(0, y0), y1), slice(max(0, x0), x1))
        own = (slice(sy0, sy0 + max(0, y1 - max(0, y0))), slice(sx0, sx0 + max(0, x1 - max(0, x0))))
        return screen, own

    def box(self, cx, cy):
        return (cx + self.left, cy + self.top, cx + self.right, cy + self.bottom)


_STAMPS = {}


def stamp(rgba_key, rgba, scale, degrees):
    key = (rgba_key, round(scale, 3), round(degrees, 1))
    if key not in _STAMPS:
        _STAMPS[key] = Stamp(rgba, scale, degrees)
    return _STAMPS[key]


def composite(canvas, st, cx, cy):
    """Draws the stamp over the RGB canvas."""
    screen, own = st.window(cx, cy, canvas.shape[1], canvas.shape[0])
    a = st.alpha[own][:, :, None]
    canvas[screen] = canvas[screen] * (1.0 - a) + st.rgba[own][:, :, :3] * a


def silhouette_mask(rgba, radius=6, hull=False):
    """The clickable area of an item picture as a player sees it: its
    opaque part with the gaps closed (narrow openings and holes filled,
    e.g. between the lenses of spectacles), or its convex hull."""
    from PIL import ImageDraw, ImageFilter
    solid = Image.fromarray(((rgba[:, :, 3] >= 0.05) * 255).astype(numpy.uint8), "L")
    if hull:
        ys, xs = numpy.nonzero(numpy.asarray(solid) > 0)
        points = sorted(set(zip(xs.tolist(), ys.tolist())))
        shape = Image.new("L", solid.size, 0)
        if len(points) >= 3:
            ImageDraw.Draw(shape).polygon(convex_hull(points), fill=255)
        return numpy.maximum(numpy.asarray(shape), numpy.asarray(solid))
    size = 2 * radius + 1
    padded = Image.new("L", (solid.width + 2 * size, solid.height + 2 * size), 0)
    padded.paste(solid, (size, size))
    closed = padded.filter(ImageFilter.MaxFilter(size)).filter(ImageFilter.MinFilter(size))
    closed = numpy.asarray(closed)[size:-size, size:-size].copy()
    # Fill the holes: whatever the outside cannot reach.
    outside = numpy.zeros(closed.shape, dtype=bool)
    stack = [(y, x) for y in range(closed.shape[0]) for x in (0, closed.shape[1] - 1)]
    stack += [(y, x) for x in range(closed.shape[1]) for y in (0, closed.shape[0] - 1)]
    while stack:
        y, x = stack.pop()
        if 0 <= y < closed.shape[0] and 0 <= x < closed.shape[1] and not outside[y, x] and closed[y, x] == 0:
            outside[y, x] = True
            stack += [(y + 1, x), (y - 1, x), (y, x + 1), (y, x - 1)]
    return numpy.where(outside, 0, 255).astype(numpy.uint8)


def convex_hull(points):
    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    lower, upper = [], []
    for p in points:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(points):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def write_gray_png(path, array):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.fromarray(array, "L").save(path, optimize=True)


def radians(degrees):
    return degrees * math.pi / 180.0
