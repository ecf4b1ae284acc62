#!/usr/bin/env python3
"""Writes the SVG sources of the attic, the title card and the vignettes
(art/attic/, art/vignette/, art/images/) from a few shapes per kind, so the
many keepsakes and containers share one style. Run it, then tools/render-art.
    tools/atticart/make_attic_svgs.py && tools/render-art
Each keepsake carries a copy of one article picture of art/rounds/items/
(KEEPSAKE_ITEMS below), so the keepsakes keep their looks when those
pictures change until this is run again.
"""
import math
import os
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
INK, PLUM, VELVET, NIGHT = "#3B2414", "#4A1C2C", "#8E2C3A", "#1E2A44"
PARCH, SHADE, EDGE = "#F4E6C8", "#E3CFA3", "#B89868"
GOLD, LIGHT, DARK = "#D9A441", "#F2CF73", "#A8741F"
TEAL, TEAL_L, GREY = "#2E6E6A", "#4C9A92", "#B8AE98"

CODES = ["LEM", "BIK", "ICE", "REC", "LOC", "NEW", "DRI", "DOR", "SUM", "CUR", "BAR", "CUB"]
# Container names (used in picture and layout keys) and their looks.
NAMES = ["TRUNK", "HATBOX", "CHEST", "CRATE", "SUITCASE", "TINBOX", "BASKET", "DRAWER",
         "CASE", "COFFER", "CARTON", "LOCKER", "VALISE", "CASKET", "CABINET", ""]
BOX_COLORS = [VELVET, TEAL, "#6B4226", "#8A6A3A", PLUM, "#5B6E8C", "#9C7A3C", "#6E3B2A",
              NIGHT, "#7A2E4A", "#A0683A", "#3E5B4E", "#8E2C3A", "#4C3A6E", "#5A4632", GOLD]
def write(path, width, height, body):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as out:
        out.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                  % (width, height, width, height))
        out.write(body)
        out.write("</svg>\n")


# Each round's keepsake: a thing of the place's trade that suits the round's
# title ("<n>_<round>_TRAILER"), one article picture of art/rounds/items/
# each, no picture twice.
KEEPSAKE_ITEMS = {
    "LEM": ["lemon", "sunglasses", "apple", "umbrella", "glass"],
    "BIK": ["wheel", "wrench", "bell", "hammer", "compass"],
    "ICE": ["icecream", "cupcake", "cherries", "snowglobe", "spoon"],
    "REC": ["record", "trumpet", "drum", "violin", "rose"],
    "LOC": ["lantern", "magnifier", "padlock", "coin", "key"],
    "NEW": ["newspaper", "envelope", "pencil", "boot", "alarmclock"],
    "DRI": ["egg", "bottle", "dice", "starfish", "mug"],
    "DOR": ["duck", "candle", "book", "teddybear", "sock"],
    "SUM": ["acorn", "fish", "mushroom", "paintbrush", "sailboat"],
    "CUR": ["butterfly", "seashell", "hourglass", "crown", "vase"],
    "BAR": ["scissors", "shavingbrush", "bowtie", "ring", "comb"],
    "CUB": ["broom", "carrot", "teapot", "pear", "bread"],
}


def item_picture(name):
    """The drawing of an article picture (its 64 x 64 view box)."""
    with open(os.path.join(ROOT, "art", "rounds", "items", name + ".svg")) as source:
        return re.search(r"<svg[^>]*>(.*)</svg>", source.read(), re.S).group(1).strip()


def keepsake(size, code, rnd, small):
    c = size / 2.0
    # A medallion: the plate, a gold rim inside its edge and the article.
    plate = '<circle cx="%f" cy="%f" r="%f" fill="%s" stroke="%s" stroke-width="%f"/>' % (
        c, c, c - 3, PARCH if not small else SHADE, EDGE, 3)
    rim = '<circle cx="%f" cy="%f" r="%f" fill="none" stroke="%s" stroke-width="%f" opacity="0.8"/>' % (
        c, c, c - 8 * size / 120.0, GOLD, 2 * size / 120.0)
    # The round also shows as a number of little gold dots under the article.
    dots = "".join('<circle cx="%f" cy="%f" r="%f" fill="%s" stroke="%s" stroke-width="1"/>' % (
        c + (i - (rnd - 1) / 2.0) * size * 0.09, size * 0.86, size * 0.03, GOLD, INK) for i in range(rnd))
    k = size * 0.6 / 64.0
    article = '<g transform="translate(%f,%f) scale(%f)">%s</g>' % (
        c - 32 * k, c * 0.9 - 32 * k, k, item_picture(KEEPSAKE_ITEMS[code][rnd - 1]))
    return plate + rim + article + dots


# --- The closing pictures, each showing its line.

def scribble(x, y, width, seed):
    """A signature in ink along a ruled line: loops of varied height and a
    stroke under the end."""
    d = "M%.1f %.1f" % (x, y)
    step, k, up = 7.0, seed * 7 + 3, True
    px = x
    while px + step <= x + width - 12:
        k = (k * 37 + 11) % 101
        height = 6 + k % 9
        d += " Q%.1f %.1f %.1f %.1f" % (px + step / 2, y - height if up else y + 3, px + step, y)
        px += step
        up = not up
    d += " Q%.1f %.1f %.1f %.1f" % (px + 6, y + 8, x + width * 0.35, y + 5)
    return '<path d="%s" fill="none" stroke="%s" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>' % (d, INK)


def sparkle(x, y, r):
    return ('<path d="M%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f L%.1f %.1f Z" fill="%s"/>'
            % (x, y - r, x + r * 0.25, y - r * 0.25, x + r, y, x + r * 0.25, y + r * 0.25, x, y + r,
               x - r * 0.25, y + r * 0.25, x - r, y, x - r * 0.25, y - r * 0.25, LIGHT))


def item_at(name, x, y, size):
    """An article picture with its top left corner at (x, y), size wide."""
    return '<g transform="translate(%.1f %.1f) scale(%.4f)">%s</g>' % (x, y, size / 64.0, item_picture(name))


def closing_picture(art):
    if art == "box":
        # The last box, locked, with Aunt Vella's name on its tag.
        return ('<rect x="270" y="210" width="260" height="150" rx="10" fill="%s" stroke="%s" stroke-width="4"/>'
                '<rect x="260" y="170" width="280" height="60" rx="24" fill="%s" stroke="%s" stroke-width="4"/>'
                '<rect x="300" y="222" width="14" height="138" fill="%s" stroke="%s" stroke-width="2"/>'
                '<rect x="486" y="222" width="14" height="138" fill="%s" stroke="%s" stroke-width="2"/>'
                '<path d="M384 252 v-14 a16 16 0 0 1 32 0 v14" fill="none" stroke="%s" stroke-width="7"/>'
                '<path d="M384 252 v-14 a16 16 0 0 1 32 0 v14" fill="none" stroke="%s" stroke-width="2" opacity="0.6"/>'
                '<rect x="372" y="250" width="56" height="44" rx="6" fill="%s" stroke="%s" stroke-width="3"/>'
                '<circle cx="400" cy="266" r="6" fill="%s"/><rect x="397" y="268" width="6" height="14" fill="%s"/>'
                '<path d="M428 276 C450 286 456 300 470 304" fill="none" stroke="%s" stroke-width="2"/>'
                '<g transform="rotate(12 505 318)"><path d="M466 300 h70 v36 h-70 l-12 -18 Z" fill="%s" stroke="%s" stroke-width="2.5"/>'
                '<circle cx="468" cy="318" r="3" fill="%s"/>'
                '<text x="502" y="325" font-family="DejaVu Serif" font-style="italic" font-weight="bold" font-size="17" '
                'text-anchor="middle" fill="%s">Vella</text></g>'
                % (GOLD, INK, DARK, INK, DARK, INK, DARK, INK, GREY, INK, LIGHT, INK, INK, INK, INK,
                   PARCH, EDGE, INK, VELVET))
    if art == "ledger":
        # The ledger stands in the opened box: its pages full of signatures.
        lid = ('<path d="M210 332 L228 236 L572 236 L590 332 Z" fill="%s" stroke="%s" stroke-width="4" stroke-linejoin="round"/>'
               '<path d="M222 320 L236 248 L564 248 L578 320 Z" fill="%s" opacity="0.55"/>' % (DARK, INK, INK))
        book = ('<rect x="244" y="154" width="312" height="204" rx="8" fill="%s" stroke="%s" stroke-width="4"/>'
                '<path d="M256 166 Q328 156 398 170 L398 350 Q328 338 256 346 Z" fill="%s" stroke="%s" stroke-width="2"/>'
                '<path d="M402 170 Q472 156 544 166 L544 346 Q472 338 402 350 Z" fill="%s" stroke="%s" stroke-width="2"/>'
                '<path d="M400 168 V352" stroke="%s" stroke-width="2"/>'
                '<text x="327" y="194" font-family="DejaVu Serif" font-style="italic" font-weight="bold" font-size="17" '
                'text-anchor="middle" fill="%s">Ledger</text>'
                % (VELVET, INK, PARCH, EDGE, PARCH, EDGE, INK, VELVET))
        rules = ""
        seed = 0
        for left, lines in ((268, (222, 250, 278, 306)), (414, (194, 222, 250, 278, 306))):
            for n, y in enumerate(lines):
                rules += '<path d="M%d %d H%d" stroke="%s" stroke-width="1.2"/>' % (left, y, left + 118, EDGE)
                # Every owner has signed; the right page's last lines are
                # still empty.
                if not (left == 414 and n >= 3):
                    seed += 1
                    rules += scribble(left + 4, y - 3, 70 + (seed * 23) % 40, seed)
        box = ('<rect x="204" y="326" width="392" height="16" rx="6" fill="%s" stroke="%s" stroke-width="3"/>'
               '<rect x="210" y="336" width="380" height="70" rx="10" fill="%s" stroke="%s" stroke-width="4"/>'
               '<rect x="262" y="340" width="12" height="66" fill="%s"/><rect x="526" y="340" width="12" height="66" fill="%s"/>'
               '<rect x="385" y="350" width="30" height="36" rx="4" fill="%s" stroke="%s" stroke-width="3"/>'
               '<circle cx="400" cy="363" r="4" fill="%s"/><rect x="398" y="365" width="4" height="11" fill="%s"/>'
               % (DARK, INK, GOLD, INK, DARK, DARK, LIGHT, INK, INK, INK))
        glow = sparkle(214, 200, 14) + sparkle(588, 188, 12) + sparkle(600, 268, 9) + sparkle(200, 282, 8)
        return lid + book + rules + box + glow
    if art == "signature":
        # The ledger's page close up: the last signatures, Vella's in ink
        # and under it Tamsin's, still being written in gold.
        page = ('<g transform="rotate(-3 400 272)">'
                '<rect x="182" y="150" width="460" height="256" rx="6" fill="%s" stroke="%s" stroke-width="3"/>'
                '<rect x="170" y="140" width="460" height="260" rx="6" fill="%s" stroke="%s" stroke-width="4"/>'
                % (SHADE, EDGE, PARCH, EDGE))
        for y in (192, 234, 276, 318, 360):
            page += '<path d="M198 %d H602" stroke="%s" stroke-width="1.5"/>' % (y, EDGE)
        page += scribble(206, 188, 150, 4) + scribble(206, 230, 118, 9)
        page += ('<text x="206" y="270" font-family="DejaVu Serif" font-style="italic" font-size="32" fill="%s">Vella</text>'
                 '<text x="206" y="312" font-family="DejaVu Serif" font-style="italic" font-weight="bold" font-size="34" '
                 'fill="%s" stroke="%s" stroke-width="1">Tamsin</text>' % (INK, GOLD, DARK))
        # The gold ink pot on the page's corner.
        page += ('<rect x="522" y="318" width="62" height="46" rx="12" fill="%s" stroke="%s" stroke-width="3"/>'
                 '<rect x="538" y="304" width="30" height="16" rx="3" fill="%s" stroke="%s" stroke-width="3"/>'
                 '<ellipse cx="553" cy="305" rx="12" ry="4" fill="%s" stroke="%s" stroke-width="1.5"/>'
                 '<rect x="530" y="332" width="46" height="18" rx="3" fill="%s" stroke="%s" stroke-width="1.5"/>'
                 '<text x="553" y="346" font-family="DejaVu Sans" font-weight="bold" font-size="11" text-anchor="middle" '
                 'fill="%s">GOLD</text></g>' % (NIGHT, INK, GREY, INK, GOLD, INK, PARCH, EDGE, DARK))
        # The quill at the end of the gold name, a drop of gold on its nib.
        quill = ('<path d="M352 300 L486 150" stroke="%s" stroke-width="3" stroke-linecap="round"/>'
                 '<path d="M372 280 C378 230 420 176 492 140 C470 196 430 248 384 290 Z" fill="#FFFFFF" stroke="%s" '
                 'stroke-width="3" stroke-linejoin="round"/>'
                 '<path d="M380 282 C404 236 440 196 486 150" fill="none" stroke="%s" stroke-width="1.5"/>'
                 '<path d="M346 310 L352 292 L362 300 Z" fill="%s" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
                 '<circle cx="345" cy="313" r="3.5" fill="%s"/>' % (INK, INK, GREY, GOLD, INK, LIGHT))
        return page + quill + sparkle(338, 322, 10) + sparkle(232, 326, 7)
    # "bell": the shop's door with its bell ringing and a customer behind
    # the glass; the shop windows show the shop's wares.
    front = ('<rect x="176" y="168" width="448" height="238" fill="#6B4226" stroke="%s" stroke-width="4"/>'
             '<rect x="316" y="188" width="168" height="218" fill="%s" stroke="%s" stroke-width="3"/>' % (INK, DARK, INK))
    stripes = ""
    for k in range(8):
        x = 166 + k * 58.5
        stripes += ('<path d="M%.1f 134 H%.1f V166 Q%.1f 182 %.1f 166 Z" fill="%s" stroke="%s" stroke-width="3" '
                    'stroke-linejoin="round"/>' % (x, x + 58.5, x + 29.25, x, VELVET if k % 2 == 0 else PARCH, INK))
    windows = ""
    for left, wares in ((196, ("teapot", "vase")), (504, ("pocketwatch", "snowglobe"))):
        windows += ('<rect x="%d" y="240" width="100" height="98" rx="4" fill="#9CC4E0" stroke="%s" stroke-width="4"/>'
                    % (left, INK))
        windows += item_at(wares[0], left + 6, 256, 42) + item_at(wares[1], left + 52, 256, 42)
        windows += ('<rect x="%d" y="298" width="100" height="8" fill="%s" stroke="%s" stroke-width="2"/>'
                    '<rect x="%d" y="334" width="108" height="12" rx="3" fill="%s" stroke="%s" stroke-width="2"/>'
                    % (left, "#6B4226", INK, left - 4, DARK, INK))
    door = ('<defs><clipPath id="pane"><rect x="348" y="210" width="104" height="96" rx="4"/></clipPath></defs>'
            '<rect x="330" y="196" width="140" height="210" rx="4" fill="%s" stroke="%s" stroke-width="4"/>'
            '<rect x="348" y="210" width="104" height="96" rx="4" fill="#9CC4E0"/>'
            '<g clip-path="url(#pane)" fill="%s" opacity="0.9"><circle cx="404" cy="262" r="18"/>'
            '<path d="M366 310 Q370 282 404 282 Q438 282 442 310 Z"/>'
            '<rect x="390" y="224" width="28" height="22" rx="3"/><rect x="380" y="242" width="48" height="6" rx="3"/></g>'
            '<rect x="348" y="210" width="104" height="96" rx="4" fill="none" stroke="%s" stroke-width="3"/>'
            '<path d="M372 286 L388 270 L412 270 L428 286" fill="none" stroke="%s" stroke-width="1.5"/>'
            '<rect x="362" y="284" width="76" height="28" rx="4" fill="%s" stroke="%s" stroke-width="2"/>'
            '<text x="400" y="304" font-family="DejaVu Sans" font-weight="bold" font-size="15" text-anchor="middle" '
            'fill="%s">OPEN</text>'
            '<rect x="346" y="352" width="108" height="40" rx="3" fill="none" stroke="%s" stroke-width="2.5"/>'
            '<circle cx="454" cy="330" r="7" fill="%s" stroke="%s" stroke-width="2"/>'
            '<rect x="320" y="402" width="160" height="10" rx="2" fill="%s" stroke="%s" stroke-width="2"/>'
            % (VELVET, INK, NIGHT, INK, INK, PARCH, INK, VELVET, INK, GOLD, INK, GREY, INK))
    # The bell hangs from a curled bracket on the door frame and swings.
    bell = ('<path d="M484 204 C500 204 506 196 506 186 C506 178 498 176 496 182" fill="none" stroke="%s" stroke-width="4" '
            'stroke-linecap="round"/>'
            '<g transform="rotate(-14 506 188)">'
            '<path d="M490 226 C490 200 496 188 506 188 C516 188 522 200 522 226 Z" fill="%s" stroke="%s" stroke-width="3" '
            'stroke-linejoin="round"/>'
            '<rect x="484" y="224" width="44" height="8" rx="4" fill="%s" stroke="%s" stroke-width="3"/>'
            '<circle cx="506" cy="238" r="5" fill="%s" stroke="%s" stroke-width="2"/>'
            '<path d="M496 200 Q498 194 504 193" fill="none" stroke="#FFFFFF" stroke-width="2.5" opacity="0.8"/></g>'
            % (INK, GOLD, INK, DARK, INK, DARK, INK))
    rings = ""
    for r in (12, 24):
        rings += ('<path d="M%d %d Q%d %d %d %d" fill="none" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
                  % (534 + r // 2, 196, 544 + r, 212, 534 + r // 2, 230, LIGHT))
    return front + stripes + windows + door + bell + rings


def button_frames(w, h, draw):
    """Four frames side by side: normal, hovered, pressed, disabled."""
    out = ""
    for f, (fill, dy) in enumerate([(None, 0), ("hover", 0), ("press", 2), ("off", 0)]):
        out += '<g transform="translate(%d,%d)">%s</g>' % (f * w, dy, draw(fill))
    return out


def main():
    # --- Keepsakes: large (scrapbook) and small (attic slots, title card).
    pictures = [name for names in KEEPSAKE_ITEMS.values() for name in names]
    assert len(set(pictures)) == len(pictures), "a keepsake picture twice"
    for code in CODES:
        for rnd in range(1, 6):
            write("art/attic/keepsakes/KEEPSAKE_%s_%d.svg" % (code, rnd), 120, 120, keepsake(120, code, rnd, False))
            write("art/attic/keepsakes/KEEPSAKE_%s_%d_SMALL.svg" % (code, rnd), 80, 80, keepsake(80, code, rnd, True))

    # --- Containers: two frames (closed, open), an outline and a lock.
    for i in range(16):
        color = BOX_COLORS[i]
        kind = i % 4

        def box(opened):
            w, h = 150, 84
            lid = ('<path d="M10 %d h130 l-10 -18 h-110 Z" fill="%s" stroke="%s" stroke-width="3"/>' % (36, LIGHT, INK)
                   if opened else "")
            inner = ('<rect x="16" y="30" width="118" height="14" fill="%s"/>' % INK) if opened else ""
            if kind == 0:  # trunk
                shape = ('<rect x="8" y="30" width="134" height="50" rx="6" fill="%s" stroke="%s" stroke-width="3"/>'
                         '<rect x="8" y="%d" width="134" height="22" rx="10" fill="%s" stroke="%s" stroke-width="3"/>'
                         '<rect x="30" y="30" width="8" height="50" fill="%s"/><rect x="112" y="30" width="8" height="50" fill="%s"/>'
                         % (color, INK, 8 if not opened else 2, color, INK, GOLD, GOLD))
            elif kind == 1:  # hatbox
                shape = ('<ellipse cx="75" cy="70" rx="62" ry="10" fill="%s" stroke="%s" stroke-width="3"/>'
                         '<rect x="13" y="30" width="124" height="40" fill="%s"/>'
                         '<line x1="13" y1="30" x2="13" y2="70" stroke="%s" stroke-width="3"/><line x1="137" y1="30" x2="137" y2="70" stroke="%s" stroke-width="3"/>'
                         '<ellipse cx="75" cy="%d" rx="64" ry="12" fill="%s" stroke="%s" stroke-width="3"/>'
                         '<path d="M40 %d q35 -22 70 0" fill="none" stroke="%s" stroke-width="3"/>'
                         % (color, INK, color, INK, INK, 28 if not opened else 14, PARCH, INK, 20 if not opened else 6, GOLD))
            elif kind == 2:  # chest
                shape = ('<rect x="12" y="38" width="126" height="42" fill="%s" stroke="%s" stroke-width="3"/>'
                         '<path d="M12 %d q63 -30 126 0 v12 h-126 Z" fill="%s" stroke="%s" stroke-width="3"/>'
                         '<line x1="12" y1="58" x2="138" y2="58" stroke="%s" stroke-width="4"/>'
                         % (color, INK, 38 if not opened else 24, color, INK, GOLD))
            else:  # crate
                planks = "".join('<line x1="12" y1="%d" x2="138" y2="%d" stroke="%s" stroke-width="2"/>' % (y, y, INK)
                                 for y in (46, 62))
                shape = ('<rect x="12" y="30" width="126" height="50" fill="%s" stroke="%s" stroke-width="3"/>%s'
                         '<line x1="12" y1="30" x2="138" y2="80" stroke="%s" stroke-width="3"/>' % (color, INK, planks, INK))
            return lid + shape + inner

        name = "%d_%s" % (i + 1, NAMES[i])
        write("art/attic/containers/%s.svg" % name, 300, 84,
              '<g>%s</g><g transform="translate(150,0)">%s</g>' % (box(False), box(True)))
        # The outline lights round the box waiting for its key, and round a
        # place whose box is still ahead (hidden), where its lock shows with
        # it: a dashed line marks a place, not a box standing there.
        write("art/attic/containers/%s_OUTLINE.svg" % name, 160, 94,
              '<rect x="5" y="5" width="150" height="84" rx="14" fill="none" stroke="%s" stroke-width="4"'
              ' stroke-dasharray="12 8" stroke-linecap="round" opacity="0.9"/>'
              % LIGHT)
    write("art/attic/LOCK.svg", 30, 36,
          '<path d="M8 16 v-6 a7 7 0 0 1 14 0 v6" fill="none" stroke="%s" stroke-width="4"/>'
          '<rect x="3" y="15" width="24" height="19" rx="3" fill="%s" stroke="%s" stroke-width="2.5"/>'
          '<circle cx="15" cy="23" r="3" fill="%s"/><rect x="14" y="24" width="2" height="6" fill="%s"/>'
          % (GREY, GOLD, INK, INK, INK))
    write("art/attic/BONUS_KEY.svg", 80, 44,
          '<g transform="rotate(-15 40 22)"><circle cx="18" cy="22" r="13" fill="none" stroke="%s" stroke-width="7"/>'
          '<circle cx="18" cy="22" r="13" fill="none" stroke="%s" stroke-width="2" opacity="0.5"/>'
          '<rect x="30" y="18" width="44" height="8" rx="2" fill="%s" stroke="%s" stroke-width="2"/>'
          '<rect x="60" y="24" width="6" height="12" fill="%s" stroke="%s" stroke-width="2"/>'
          '<rect x="68" y="24" width="5" height="9" fill="%s" stroke="%s" stroke-width="2"/></g>'
          % (GOLD, INK, GOLD, INK, GOLD, INK, GOLD, INK))
    write("art/attic/CONTAINER_SPARKLE.svg", 48, 48,
          '<path d="M24 2 L28 20 L46 24 L28 28 L24 46 L20 28 L2 24 L20 20 Z" fill="%s" stroke="%s" stroke-width="1.5"/>'
          '<circle cx="24" cy="24" r="4" fill="#FFFFFF"/>' % (LIGHT, GOLD))
    write("art/attic/TITLE_SEPARATOR.svg", 140, 12,
          '<path d="M2 6 H60 M80 6 H138" stroke="%s" stroke-width="2"/><path d="M70 1 L76 6 L70 11 L64 6 Z" fill="%s"/>'
          % (GOLD, LIGHT))

    def back(size, ring):
        def draw(state):
            if ring:
                # The selected keepsake's ring: the picture shows through,
                # its medallion's rim (radius 38.5 at full size) just under
                # the ring's inner edge.
                color = {None: GOLD, "hover": LIGHT, "press": DARK, "off": GREY}[state]
                return ('<circle cx="%f" cy="%f" r="%f" fill="none" stroke="%s" stroke-width="5"/>'
                        '<circle cx="%f" cy="%f" r="%f" fill="none" stroke="%s" stroke-width="2"/>' % (
                            size / 2, size / 2, size / 2 - 3.5, color, size / 2, size / 2, size / 2 - 1, INK))
            face = {None: PARCH, "hover": "#FFF6DE", "press": SHADE, "off": GREY}[state]
            return '<circle cx="%f" cy="%f" r="%f" fill="%s" stroke="%s" stroke-width="3"/>' % (
                size / 2, size / 2, size / 2 - 3, face, EDGE)
        return button_frames(size, size, draw)
    write("art/attic/BUTTON_SMALL_KEEPSAKE_BACK.svg", 4 * 76, 78, back(76, False))
    # The selected keepsake stands at full size in this ring, which keeps
    # inside the console's tray (y 484-580 on the screen) round the slots'
    # middle (y 534).
    write("art/attic/BUTTON_BIG_KEEPSAKE_BACK.svg", 4 * 88, 90, back(88, True))

    def scrapbook(state):
        cover = {None: VELVET, "hover": "#A83A4A", "press": "#7A2432", "off": GREY}[state]
        return ('<rect x="14" y="10" width="110" height="132" rx="8" fill="%s" stroke="%s" stroke-width="3"/>'
                '<rect x="6" y="14" width="14" height="124" rx="4" fill="%s" stroke="%s" stroke-width="2"/>'
                '<rect x="26" y="40" width="88" height="44" rx="4" fill="%s" stroke="%s" stroke-width="2"/>'
                '<text x="70" y="67" font-family="DejaVu Serif" font-size="13" font-weight="bold" text-anchor="middle" fill="%s">Scrapbook</text>'
                '<circle cx="69" cy="112" r="9" fill="%s" stroke="%s" stroke-width="2"/>'
                % (cover, INK, DARK, INK, PARCH, INK, INK, GOLD, INK))
    write("art/attic/BUTTON_SCRAPBOOK.svg", 4 * 130, 150, button_frames(130, 150, scrapbook))

    # --- The attic's backdrop and its console.
    beams = "".join('<rect x="%d" y="0" width="18" height="400" fill="#4A2E1A" opacity="0.55"/>' % x for x in (190, 395, 600))
    shelves = "".join('<rect x="0" y="%d" width="800" height="10" fill="#5A3A20"/><rect x="0" y="%d" width="800" height="3" fill="%s" opacity="0.4"/>'
                      % (y, y, LIGHT) for y in (92, 190, 288, 386))
    write("art/attic/attic_backdrop.svg", 800, 600,
          '<defs><linearGradient id="wall" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#2A1A14"/>'
          '<stop offset="1" stop-color="#5A3A26"/></linearGradient>'
          '<radialGradient id="light" cx="0.5" cy="0.1" r="0.7"><stop offset="0" stop-color="%s" stop-opacity="0.35"/>'
          '<stop offset="1" stop-color="%s" stop-opacity="0"/></radialGradient></defs>'
          '<rect width="800" height="600" fill="url(#wall)"/>'
          '<path d="M0 0 L400 -60 L800 0 Z" fill="#1E120C"/>%s%s'
          '<rect width="800" height="400" fill="url(#light)"/>'
          # A small window in the gap between the top row's second and third
          # boxes (372-420), where no box covers it.
          '<path d="M382 10 h32 v48 h-32 Z M398 10 v48 M382 34 h32" fill="%s" opacity="0.25" stroke="#1E120C" stroke-width="4"/>'
          % (LIGHT, LIGHT, beams, shelves, "#9CC4E0"))
    write("art/attic/attic_console.svg", 800, 200,
          '<defs><linearGradient id="wood" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#6B4226"/>'
          '<stop offset="1" stop-color="#3B2414"/></linearGradient></defs>'
          '<rect x="0" y="0" width="800" height="200" fill="url(#wood)"/>'
          '<rect x="0" y="0" width="800" height="6" fill="%s"/>'
          '<rect x="170" y="10" width="400" height="178" rx="14" fill="%s" stroke="%s" stroke-width="3"/>'
          '<rect x="180" y="84" width="380" height="96" rx="10" fill="%s" opacity="0.5"/>'
          % (GOLD, PARCH, EDGE, SHADE))

    # --- Default section additions: star overlay, title card ornament, blitz watch, small buttons.
    stars = ""
    for f, (fill, rim) in enumerate([("#C58B4C", "#7A4E22"), ("#D8DDE2", "#7E8A96"), (LIGHT, DARK)]):
        pts = " ".join("%f,%f" % (f * 64 + 32 + (28 if k % 2 == 0 else 12) * math.cos(-math.pi / 2 + k * math.pi / 5),
                                  32 + (28 if k % 2 == 0 else 12) * math.sin(-math.pi / 2 + k * math.pi / 5)) for k in range(10))
        stars += '<polygon points="%s" fill="%s" stroke="%s" stroke-width="3"/>' % (pts, fill, rim)
    write("art/images/completed_star_overlay.svg", 192, 64, stars)
    write("art/images/transition_ornament.svg", 300, 30,
          '<path d="M4 15 H120 M180 15 H296" stroke="%s" stroke-width="2"/>'
          '<path d="M150 3 L162 15 L150 27 L138 15 Z" fill="%s" stroke="%s" stroke-width="2"/>'
          '<circle cx="128" cy="15" r="4" fill="%s"/><circle cx="172" cy="15" r="4" fill="%s"/>' % (GOLD, LIGHT, GOLD, GOLD, GOLD))
    write("art/images/blitz_watch.svg", 110, 120,
          '<rect x="47" y="2" width="16" height="14" rx="3" fill="%s" stroke="%s" stroke-width="2"/>'
          '<circle cx="55" cy="66" r="50" fill="%s" stroke="%s" stroke-width="4"/>'
          '<circle cx="55" cy="66" r="40" fill="%s" stroke="%s" stroke-width="2"/>'
          '<line x1="55" y1="66" x2="55" y2="36" stroke="%s" stroke-width="4"/><line x1="55" y1="66" x2="76" y2="74" stroke="%s" stroke-width="3"/>'
          % (GOLD, INK, GOLD, INK, PARCH, INK, INK, VELVET))

    # The scene puts the button at 692, 502: the arrow keeps to 702-762 by
    # 512-553, inside the vignette's inner border (768, 568).
    def arrow(state):
        face = {None: GOLD, "hover": LIGHT, "press": DARK, "off": GREY}[state]
        return ('<path d="M6 20 H56 V6 L90 35 L56 64 V50 H6 Z" fill="%s" stroke="%s" stroke-width="4" stroke-linejoin="round"'
                ' transform="translate(6 6) scale(0.7)"/>' % (face, INK))
    write("art/vignette/BUTTON_CONTINUE_VIGNETTE.svg", 4 * 96, 72, button_frames(96, 72, arrow))

    # --- Vignettes: the story in seven pictures.
    story = [
        ("OPENING_VIGNETTE_1", NIGHT, "Aunt Vella's letter",
         "Dear Tamsin, the old curiosity shop in Vellumore is yours now.", "letter"),
        ("OPENING_VIGNETTE_2", PLUM, "The dusty shop",
         "Customers are waiting – and the attic is full of locked boxes.", "shop"),
        ("OPENING_VIGNETTE_3", VELVET, "A feather duster and a key",
         "Open the boxes one by one and fill the scrapbook with keepsakes.", "key"),
        ("CLOSING_VIGNETTE_1", NIGHT, "The last box",
         "One locked box is left: the one Aunt Vella kept for herself.", "box"),
        ("CLOSING_VIGNETTE_2", PLUM, "Aunt Vella's secret",
         "Inside lies the shop's first ledger, signed by every owner.", "ledger"),
        ("CLOSING_VIGNETTE_3", TEAL, "A new name",
         "Tamsin adds her own name under Vella's, in gold ink.", "signature"),
        ("CLOSING_VIGNETTE_4", VELVET, "The shop lives on",
         "The bell rings. The next customer is already at the door.", "bell"),
    ]
    for name, sky, title, line, art in story:
        # The line box (102-698) stays narrower than the end question's
        # panel (x 94-706 on the screen), which covers the last picture's
        # box whole instead of leaving its ends beside the panel. It holds
        # about 60 characters of the 19-pixel serif, a longer line in 17
        # pixels, with at least 13 pixels to spare on each side. The
        # pictures stay between the title (down to 118) and the line box
        # (from 420).
        size = 19 if len(line) <= 60 else 17
        if art == "letter":
            pic = ('<rect x="250" y="150" width="300" height="220" rx="6" fill="%s" stroke="%s" stroke-width="4" transform="rotate(-4 400 260)"/>'
                   '<path d="M250 150 L400 270 L550 150" fill="none" stroke="%s" stroke-width="3" transform="rotate(-4 400 260)"/>'
                   '<circle cx="400" cy="290" r="22" fill="%s" stroke="%s" stroke-width="3"/>' % (PARCH, EDGE, EDGE, VELVET, INK))
        elif art == "shop":
            pic = ('<g transform="translate(60 66) scale(0.85)">'
                   '<rect x="220" y="170" width="360" height="210" fill="#6B4226" stroke="%s" stroke-width="4"/>'
                   '<path d="M200 170 L400 90 L600 170 Z" fill="%s" stroke="%s" stroke-width="4"/>'
                   '<rect x="260" y="220" width="110" height="90" fill="%s" stroke="%s" stroke-width="3"/>'
                   '<rect x="420" y="230" width="80" height="150" fill="%s" stroke="%s" stroke-width="3"/>'
                   '<circle cx="485" cy="310" r="5" fill="%s"/></g>' % (INK, VELVET, INK, LIGHT, INK, DARK, INK, GOLD))
        elif art in ("box", "ledger", "signature", "bell"):
            pic = closing_picture(art)
        else:
            pic = ('<g transform="translate(300 180) scale(2.5)"><circle cx="18" cy="22" r="13" fill="none" stroke="%s" stroke-width="7"/>'
                   '<rect x="30" y="18" width="44" height="8" rx="2" fill="%s" stroke="%s" stroke-width="2"/>'
                   '<rect x="60" y="24" width="6" height="12" fill="%s" stroke="%s" stroke-width="2"/></g>'
                   '<g transform="translate(0 44)"><path d="M470 330 l60 -140 l14 6 l-60 140 Z" fill="%s" stroke="%s" stroke-width="3"/>'
                   '<path d="M528 190 q30 -60 10 -90 q-20 40 -24 84 Z" fill="%s" stroke="%s" stroke-width="3"/></g>'
                   % (GOLD, GOLD, INK, GOLD, INK, DARK, INK, VELVET, INK))
        write("art/vignette/%s.svg" % name, 800, 600,
              '<defs><radialGradient id="glow" cx="0.5" cy="0.45" r="0.6"><stop offset="0" stop-color="%s"/>'
              '<stop offset="1" stop-color="%s"/></radialGradient></defs>'
              '<rect width="800" height="600" fill="url(#glow)"/>'
              '<rect x="20" y="20" width="760" height="560" rx="20" fill="none" stroke="%s" stroke-width="6"/>'
              '<rect x="32" y="32" width="736" height="536" rx="14" fill="none" stroke="%s" stroke-width="2"/>%s'
              '<text x="400" y="110" font-family="DejaVu Serif" font-size="38" font-weight="bold" text-anchor="middle" fill="%s" stroke="%s" stroke-width="1">%s</text>'
              '<rect x="102" y="420" width="596" height="70" rx="12" fill="%s" opacity="0.92" stroke="%s" stroke-width="3"/>'
              '<text x="400" y="462" font-family="DejaVu Serif" font-size="%d" text-anchor="middle" fill="%s">%s</text>'
              % ("#6A4A3A", sky, GOLD, DARK, pic, LIGHT, INK, title, PARCH, EDGE, size, INK, line))


if __name__ == "__main__":
    main()
