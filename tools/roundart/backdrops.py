"""The twelve story locations' backdrops (800 x 600), each drawn for its own
trade. A backdrop function returns the SVG parts, the surfaces things can
stand on (x0, x1, y0, y1: the base line of a standing thing runs from x0 to
x1 anywhere between y0 and y1), the ambient animation it shows (light
through its window, or birds in its sky) and the scene's parts that stand
in front of what is put in it (each a list of SVG parts in the backdrop's
coordinates: a shelf's board, a counter's edge, a post, a tuft of grass).
A thing stands behind such a part only when its foot is above the part's
lowest point (or, for a part given as (foot, parts), above that line: an
awning hangs before what stands on the counter under it); the surfaces
behind a board run a little below its top edge, so the board hides the
feet of what stands there."""
import math

from kit import (BRICK, DARK, EDGE, GOLD, GREY, INK, LIGHT, MINT, NIGHT, PARCHMENT, PLUM, ROSE, SHADE, SKY, TEAL,
                 TEAL_LIGHT, VELVET, WHITE, WOOD, WOOD_DARK, awning, boards, bricks, circle, cloud, diamonds, dots,
                 ellipse, flat, frame_picture, group, lamp, line, path, plant, rect, shelf, sign, sky, stripes, table,
                 text, tiles, window, f)


def lip(x0, x1, y, wood):
    """A shelf's board again, in front of what stands on it."""
    return shelf(x0, x1, y, wood, False)


def tufts(x0, x1, y, n, colour="#7FA86A", seed=0, tall=1.0):
    """Tufts of grass (or reeds) whose roots run along y."""
    out = []
    for k in range(n):
        x = x0 + (x1 - x0) * (k + 0.5) / n + ((k * 37 + seed * 11) % 21 - 10)
        h = (16 + (k * 53 + seed * 7) % 12) * tall
        blades = "".join("M%s %s q%s %s %s %s q%s %s %s %s Z" % (
            f(x + dx - 3), f(y), f(dx * 0.4), f(-h * 0.6), f(dx * 1.2 + 1), f(-h - abs(dx)), f(-dx * 0.5 + 3), f(h * 0.5),
            f(-dx * 0.7 + 5), f(h + abs(dx))) for dx in (-9, -3, 3, 9))
        out.append(path(blades, colour, 1.8))
    return out


def barrel(x, y, w, h):
    """A wooden barrel standing with its top at y."""
    return [rect(x, y, w, h, WOOD, rx=w * 0.16, sw=2.5), ellipse(x + w / 2.0, y + 5, w / 2.0 - 3, 5, DARK, 2),
            line(x + w * 0.34, y + 10, x + w * 0.34, y + h - 4, INK, 1.5, 0.4),
            line(x + w * 0.66, y + 10, x + w * 0.66, y + h - 4, INK, 1.5, 0.4),
            line(x + 2, y + h * 0.3, x + w - 2, y + h * 0.3, INK, 3.5), line(x + 2, y + h * 0.74, x + w - 2, y + h * 0.74, INK, 3.5)]


def bench(x, y, w, legs=34, wood=WOOD):
    """A plain bench whose seat's top is at y."""
    return [rect(x + 10, y + 10, 10, legs, WOOD_DARK, sw=2), rect(x + w - 20, y + 10, 10, legs, WOOD_DARK, sw=2),
            rect(x, y, w, 12, wood, rx=3, sw=2.5)]


def beam(x, y):
    return ("AMBIENT_BEAM", "ambient_beam", x, y, 0.8)


BIRDS = ("AMBIENT_BIRDS", "ambient_bird", -80, 40, 1.0)


def lemonade(title):
    p = sky(0, 0, 800, 600, SKY, PARCHMENT)
    p += [circle(90, 110, 34, LIGHT, 0), cloud(260, 96, 1.0), cloud(520, 80, 0.8)]
    p.append(path("M0 300 C150 250 300 270 420 300 C560 250 700 260 800 290 V600 H0 Z", MINT, 0))
    # A tree on the right, its crown over the stand's corner.
    p += [rect(700, 160, 34, 300, WOOD_DARK, sw=3), circle(716, 150, 86, TEAL, 3), circle(660, 196, 50, TEAL_LIGHT, 3)]
    p += boards(0, 430, 800, 170, "#9DBF7A", step=44)
    p.append(line(0, 430, 800, 430, INK, 3))
    # The stand: posts, a yellow counter with a hand-painted front, a striped roof.
    p += [rect(70, 140, 16, 300, WOOD, sw=2.5), rect(560, 140, 16, 300, WOOD, sw=2.5)]
    p += awning(50, 600, 110, 34, LIGHT, PARCHMENT, 9)
    p += sign(180, 76, 290, title, DARK)
    p += shelf(90, 556, 190, WOOD, False) + shelf(90, 556, 240, WOOD)
    p += [rect(50, 330, 550, 24, GOLD), rect(60, 354, 530, 110, LIGHT)]
    for i in range(6):
        cx = 110 + i * 90
        p += [ellipse(cx, 410, 26, 18, GOLD, 2.5), path("M%d 410 q8 -10 16 0" % (cx - 8), "none", 2)]
    # Two barrels and a bench on the grass.
    p += barrel(632, 404, 86, 86) + barrel(46, 458, 78, 66) + bench(300, 476, 130)
    surfaces = [(100, 550, 241, 249), (100, 550, 190, 192), (60, 590, 331, 344), (642, 708, 404, 405),
                (54, 116, 458, 459), (306, 424, 476, 477), (140, 780, 470, 524), (440, 800, 440, 470)]
    # The posts, the awning's scallops, the counter's edge, the shelf's
    # board, the barrels, the bench and the grass stand before the goods.
    fronts = [[rect(70, 140, 16, 300, WOOD, sw=2.5)], [rect(560, 140, 16, 300, WOOD, sw=2.5)],
              (330, awning(50, 600, 110, 34, LIGHT, PARCHMENT, 9)), [rect(50, 330, 550, 24, GOLD)], lip(90, 556, 240, WOOD),
              bench(300, 476, 130), barrel(632, 404, 86, 86), barrel(46, 458, 78, 66),
              tufts(140, 290, 526, 3, seed=1), tufts(440, 610, 526, 3, seed=2), tufts(620, 790, 492, 3, seed=3)]
    return p, surfaces, BIRDS, fronts


def bicycle_shop(title):
    p = bricks(0, 0, 800, 470, BRICK, "#7A3A28")
    p += sign(40, 52, 300, title, TEAL)
    p += window(560, 60, 200, 140, SKY)
    # A pegboard of tools' outlines and two tyres hung on hooks.
    p += [rect(40, 120, 300, 170, EDGE, sw=3)] + dots(44, 124, 292, 162, INK, step=16, r=2, opacity=0.35)
    for x, y in ((80, 150), (160, 150), (240, 150)):
        p.append(path("M%d %d l40 40" % (x, y), "none", 6, stroke=INK, extra=' opacity="0.3"'))
    p += [line(400, 60, 400, 110, INK, 3), line(520, 60, 520, 110, INK, 3)]
    for cx in (400, 520):
        p += [circle(cx, 160, 46, "none", 14, stroke=INK), circle(cx, 160, 46, "none", 10, stroke=NIGHT),
              circle(cx, 160, 46, "none", 1.5, stroke="#4A4A52")]
    p += shelf(360, 780, 250, WOOD)
    # A workbench with a vice, tyres stacked on the floor.
    p += boards(0, 470, 800, 130, "#8C7256", step=60)
    p += [rect(20, 340, 520, 20, WOOD, sw=3), rect(40, 360, 20, 120, WOOD_DARK, sw=2), rect(500, 360, 20, 120, WOOD_DARK, sw=2),
          rect(60, 420, 440, 14, WOOD, sw=2), rect(60, 300, 56, 40, GREY, rx=4)]
    for i in range(3):
        p += [ellipse(660, 480 - i * 34, 80, 22, NIGHT, 4), ellipse(660, 480 - i * 34, 50, 12, "#4A4A52", 2)]
    p += shelf(360, 780, 330, WOOD)
    surfaces = [(60, 330, 290, 290), (60, 320, 168, 270), (370, 770, 251, 259), (370, 770, 331, 339), (30, 530, 341, 352),
                (70, 490, 421, 430), (590, 730, 400, 402), (20, 580, 470, 524), (580, 790, 500, 524), (560, 790, 472, 480)]
    # The bench's top and shelf, the vice, the shelves' boards and the
    # tyres stand before the goods.
    tyres = []
    for i in range(3):
        tyres += [ellipse(660, 480 - i * 34, 80, 22, NIGHT, 4), ellipse(660, 480 - i * 34, 50, 12, "#4A4A52", 2)]
    fronts = [[rect(20, 340, 520, 20, WOOD, sw=3)], [rect(60, 420, 440, 14, WOOD, sw=2)], [rect(60, 300, 56, 40, GREY, rx=4)],
              lip(360, 780, 250, WOOD), lip(360, 780, 330, WOOD), tyres]
    return p, surfaces, beam(560, 90), fronts


def ice_cream(title):
    p = stripes(0, 0, 800, 460, ROSE, 48, 24, 0.45)
    p.insert(0, flat(0, 0, 800, 460, "#F7DCDC"))
    p += [rect(0, 60, 800, 8, WHITE, sw=2)]
    p += sign(250, 80, 300, title, VELVET)
    # A menu board of scoops and a round mirror.
    p += [rect(30, 90, 190, 150, NIGHT, rx=6)]
    for i, c in enumerate((ROSE, MINT, LIGHT, "#8A5A30")):
        p += [circle(60 + (i % 2) * 90, 130 + (i // 2) * 60, 16, c, 2), line(86 + (i % 2) * 90, 130 + (i // 2) * 60,
                                                                              140 + (i % 2) * 90, 130 + (i // 2) * 60, PARCHMENT, 3)]
    p += window(600, 84, 170, 120, SKY)
    p += shelf(260, 780, 250, WHITE)
    # The glass freezer counter with its tubs.
    p += tiles(0, 460, 800, 140, WHITE, "#2E2E3A", 40)
    p += [rect(20, 330, 560, 150, MINT, rx=6)]
    for i, c in enumerate((ROSE, LIGHT, "#8A5A30", MINT, PARCHMENT, VELVET)):
        p += [rect(48 + i * 86, 330, 76, 24, c, rx=4, sw=2)]
    p += [rect(36, 300, 528, 60, "#D8EFF2", sw=2, extra=' opacity="0.85"')]
    p += [line(36, 300, 564, 300, WHITE, 4)]
    # A bistro table and a chair.
    p += [ellipse(680, 370, 90, 16, WHITE), rect(672, 380, 16, 100, GREY, sw=2), ellipse(680, 480, 40, 8, GREY, 2)]
    p += [path("M580 470 v-90 q0 -30 30 -30 q30 0 30 30 v20", "none", 5, stroke=INK)]
    surfaces = [(270, 770, 251, 259), (36, 564, 298, 300), (600, 760, 366, 368), (20, 580, 332, 344),
                (20, 780, 482, 524), (40, 200, 236, 236), (590, 780, 462, 474)]
    # The shelf's board, the freezer's edge, the bistro table and the
    # chair stand before the goods.
    fronts = [lip(260, 780, 250, WHITE), [rect(20, 330, 560, 16, MINT, rx=6)],
              [ellipse(680, 370, 90, 16, WHITE), rect(672, 380, 16, 100, GREY, sw=2), ellipse(680, 480, 40, 8, GREY, 2)],
              [path("M580 470 v-90 q0 -30 30 -30 q30 0 30 30 v20", "none", 5, stroke=INK)]]
    return p, surfaces, beam(600, 100), fronts


def record_shop(title):
    p = [flat(0, 0, 800, 470, PLUM)] + diamonds(0, 0, 800, 470, VELVET, 40, 0.5)
    p += sign(460, 48, 300, title, GOLD)
    # Posters and records on the wall.
    for i, (x, c) in enumerate(((30, TEAL), (170, VELVET), (310, GOLD))):
        p += frame_picture(x, 60, 120, 150, c, PARCHMENT)
        p += [ellipse(x + 48, 164, 16, 11, NIGHT, 2), path("M%d 164 V96 l30 10 V124 l-30 -10" % (x + 62), "none", 5, stroke=NIGHT)]
    p += window(470, 120, 290, 100, NIGHT)
    p += shelf(440, 790, 250, WOOD_DARK)
    # Record bins full of sleeves, a counter with the till.
    p += boards(0, 470, 800, 130, "#5A3A2A", step=50, slant=0.3)
    for x in (20, 200):
        p += [rect(x, 360, 170, 110, WOOD, sw=3)]
        for i in range(8):
            p.append(rect(x + 12 + i * 19, 334 - (i % 3) * 5, 9, 36, ("#2A3B3A", "#4A1C2C", "#5A3520", NIGHT)[i % 4], sw=1.5))
    p += [rect(410, 350, 370, 120, WOOD_DARK, sw=3), rect(410, 340, 370, 16, WOOD, sw=3)]
    till = [rect(620, 292, 110, 50, GREY, rx=6), rect(638, 272, 74, 22, NIGHT, rx=3), rect(648, 277, 54, 10, LIGHT, sw=1.5),
            rect(632, 318, 86, 16, EDGE, rx=2, sw=1.5)]
    p += till
    surfaces = [(450, 780, 251, 259), (20, 380, 332, 336), (30, 180, 362, 376), (210, 360, 362, 376),
                (410, 590, 342, 352), (410, 780, 341, 350), (10, 790, 480, 524), (30, 400, 470, 471)]
    # The bins' fronts, the counter's top, the till and the shelf's board
    # stand before the goods.
    fronts = [[rect(20, 360, 170, 110, WOOD, sw=3)], [rect(200, 360, 170, 110, WOOD, sw=3)],
              [rect(410, 340, 370, 16, WOOD, sw=3)], till, lip(440, 790, 250, WOOD_DARK)]
    return p, surfaces, beam(500, 110), fronts


def locksmith(title):
    p = [flat(0, 0, 800, 470, TEAL)] + stripes(0, 0, 800, 470, TEAL_LIGHT, 30, 6, 0.5)
    p += sign(40, 46, 280, title, VELVET)
    # A board of hooks for the wares.
    p += [rect(30, 110, 330, 190, WOOD, sw=3), rect(42, 122, 306, 166, SHADE, sw=2)]
    for row in range(4):
        for col in range(8):
            x, y = 58 + col * 37, 136 + row * 40
            p += [circle(x, y, 3, GREY, 1.5), path("M%d %d v7 q0 4 -4 4" % (x, y + 2), "none", 2, stroke=GREY)]
    # A tall cabinet of drawers, a barred window, a key-cutting machine on
    # the counter.
    p += window(420, 60, 150, 120, SKY)
    p += [rect(610, 150, 170, 320, WOOD_DARK, rx=4)]
    for row in range(6):
        for col in range(2):
            x, y = 622 + col * 76, 162 + row * 50
            p += [rect(x, y, 70, 42, WOOD, rx=2, sw=2), rect(x + 27, y + 17, 16, 7, GOLD, rx=3, sw=1.5)]
    p += shelf(380, 600, 230, WOOD)
    p += boards(0, 470, 800, 130, "#7D6046", step=30)
    p += [rect(10, 340, 590, 130, WOOD_DARK, sw=3), rect(0, 330, 610, 18, WOOD, sw=3)]
    for x in range(30, 600, 95):
        p.append(rect(x, 370, 70, 80, "none", rx=3, sw=2, extra=' opacity="0.5"'))
    p += [rect(420, 280, 120, 50, GREY, rx=6), circle(450, 290, 16, EDGE, 2), line(480, 300, 530, 280, INK, 4)]
    surfaces = [(390, 590, 231, 239), (10, 600, 332, 344), (620, 790, 150, 150), (10, 790, 480, 524),
                (50, 350, 300, 300), (60, 340, 170, 280), (380, 600, 290, 300), (600, 790, 472, 478), (430, 560, 180, 181)]
    # The counter's top, the key-cutting machine and the shelf's board
    # stand before the goods.
    fronts = [[rect(0, 330, 610, 18, WOOD, sw=3)],
              [rect(420, 280, 120, 50, GREY, rx=6), circle(450, 290, 16, EDGE, 2), line(480, 300, 530, 280, INK, 4)],
              lip(380, 600, 230, WOOD)]
    return p, surfaces, beam(420, 90), fronts


def newsstand(title):
    p = sky(0, 0, 800, 600, SKY, PARCHMENT)
    # Town houses behind.
    for i, (x, w, h, c) in enumerate(((0, 180, 260, EDGE), (180, 160, 300, "#C9B48A"), (340, 200, 240, GREY),
                                      (540, 140, 320, "#C0A070"), (680, 120, 270, EDGE))):
        p += [rect(x, 430 - h, w, h, c, sw=2)]
        for wx in range(x + 16, x + w - 30, 44):
            for wy in range(430 - h + 20, 400, 56):
                p.append(rect(wx, wy, 24, 32, NIGHT, sw=1.5, extra=' opacity="0.7"'))
    p += tiles(0, 430, 800, 170, GREY, "#A89E88", 50)
    p.append(line(0, 430, 800, 430, INK, 3))
    # The kiosk: green roof, racks of magazines, a counter.
    p += [rect(40, 130, 600, 330, TEAL, sw=3), rect(60, 150, 560, 290, PARCHMENT, sw=2)]
    p += awning(20, 660, 100, 30, TEAL, PARCHMENT, 10)
    p += sign(190, 66, 300, title, VELVET)
    for y in (150, 250):
        for i in range(9):
            p.append(rect(72 + i * 60, y + 6, 48, 66, (VELVET, GOLD, TEAL_LIGHT, NIGHT, ROSE)[(i + y) % 5], sw=2))
    p += [flat(60, 150, 560, 250, INK, 0.4)]
    p += shelf(60, 620, 230, WOOD, False) + shelf(60, 620, 330, WOOD, False)
    p += [rect(30, 400, 620, 30, GOLD)]
    # A lamp post and a bundle of papers.
    p += [rect(700, 150, 14, 330, NIGHT, sw=2), path("M688 150 h38 l-8 -40 h-22 Z", LIGHT, 3)]
    p += [rect(680, 450, 100, 40, PARCHMENT, sw=2), line(680, 470, 780, 470, INK, 2)]
    surfaces = [(70, 610, 231, 239), (70, 610, 331, 339), (40, 640, 402, 414), (10, 790, 470, 524),
                (680, 780, 450, 451), (70, 610, 150, 150)]
    # The racks' boards, the counter, the lamp post and the bundle of
    # papers stand before the goods.
    fronts = [lip(60, 620, 230, WOOD), lip(60, 620, 330, WOOD), [rect(30, 400, 620, 30, GOLD)],
              [rect(700, 150, 14, 330, NIGHT, sw=2), path("M688 150 h38 l-8 -40 h-22 Z", LIGHT, 3)],
              [rect(680, 450, 100, 40, PARCHMENT, sw=2), line(680, 470, 780, 470, INK, 2)]]
    return p, surfaces, BIRDS, fronts


def diner(title):
    p = [flat(0, 0, 800, 480, "#F2E0C0")] + stripes(0, 200, 800, 40, VELVET, 800, 800, 1.0)
    p += tiles(0, 480, 800, 120, WHITE, NIGHT, 40)
    p += [rect(0, 236, 800, 8, GREY, sw=2)]
    p += sign(250, 46, 300, title, VELVET)
    # The window shows the drive-in's screen and a car.
    p += [rect(40, 70, 200, 130, NIGHT, sw=6), rect(70, 86, 140, 64, PARCHMENT, sw=2),
          path("M80 190 q10 -26 40 -26 h40 q30 0 40 26 Z", TEAL, 2)]
    # Shelves behind the counter, a jukebox, the chrome counter and stools.
    p += shelf(300, 760, 150, GREY) + shelf(300, 760, 250, GREY)
    p += [path("M620 470 V330 q0 -60 70 -60 q70 0 70 60 V470 Z", VELVET, 3),
          path("M640 470 V336 q0 -44 50 -44 q50 0 50 44 V470", LIGHT, 2.5), rect(660, 380, 60, 40, NIGHT, rx=4, sw=2)]
    p += [rect(20, 340, 580, 20, GREY, sw=3), rect(30, 360, 560, 120, VELVET, sw=3)]
    for x in range(60, 600, 110):
        p += [rect(x - 4, 478, 8, 44, GREY, sw=2), ellipse(x, 474, 28, 8, TEAL, 2)]
    surfaces = [(310, 750, 151, 159), (310, 750, 251, 259), (20, 600, 341, 352), (10, 790, 490, 524),
                (640, 740, 292, 300), (40, 240, 200, 200)]
    # The shelves' boards, the counter's chrome edge and the stools stand
    # before the goods.
    stools = []
    for x in range(60, 600, 110):
        stools += [rect(x - 4, 478, 8, 44, GREY, sw=2), ellipse(x, 474, 28, 8, TEAL, 2)]
    fronts = [lip(300, 760, 150, GREY), lip(300, 760, 250, GREY), [rect(20, 340, 580, 20, GREY, sw=3)], stools]
    return p, surfaces, beam(60, 80), fronts


def dormitory(title):
    p = [flat(0, 0, 800, 430, "#C9D8CF")] + dots(0, 0, 800, 430, TEAL, 28, 3, 0.3)
    p += boards(0, 430, 800, 170, "#9A7A56", step=60, slant=0.4)
    p.append(line(0, 430, 800, 430, INK, 4))
    p += sign(460, 44, 280, title, TEAL)
    # A corkboard of pinned notes and a window.
    p += [rect(40, 40, 320, 92, "#C9A46A", rx=4, sw=3)] + dots(44, 44, 312, 84, WOOD, 10, 1.2, 0.35)
    for i, (x, y, c, turn) in enumerate(((58, 54, PARCHMENT, -6), (118, 62, "#F7DCDC", 4), (186, 52, SKY, -3),
                                          (252, 60, PARCHMENT, 7), (310, 54, LIGHT, -5))):
        p += [group([rect(x, y, 40, 52, c, sw=1.5), line(x + 6, y + 16, x + 34, y + 16, INK, 1.2, 0.5),
                     line(x + 6, y + 26, x + 30, y + 26, INK, 1.2, 0.5), line(x + 6, y + 36, x + 32, y + 36, INK, 1.2, 0.5),
                     circle(x + 20, y + 6, 3, VELVET, 1.2)], "rotate(%d %d %d)" % (turn, x + 20, y + 26))]
    p += window(480, 110, 160, 110, SKY)
    # A bunk bed on the left, a desk, a bookshelf on the right.
    p += [rect(20, 150, 20, 330, WOOD, sw=2), rect(360, 150, 20, 330, WOOD, sw=2),
          rect(30, 230, 340, 30, NIGHT, sw=2), rect(30, 210, 340, 24, PARCHMENT, rx=8, sw=2),
          rect(30, 400, 340, 30, NIGHT, sw=2), rect(30, 372, 340, 30, "#E8D6B0", rx=8, sw=2),
          rect(40, 376, 300, 26, VELVET, rx=6, sw=2)]
    p += [rect(420, 320, 220, 16, WOOD, sw=3), rect(430, 336, 14, 140, WOOD_DARK, sw=2), rect(616, 336, 14, 140, WOOD_DARK, sw=2)]
    p += [rect(660, 150, 130, 330, WOOD, sw=3)] + shelf(668, 782, 240, WOOD_DARK, False) + shelf(668, 782, 330, WOOD_DARK, False)
    p += [ellipse(300, 530, 250, 44, VELVET, 3), ellipse(300, 530, 210, 30, "none", 2)]
    surfaces = [(40, 360, 212, 222), (40, 360, 374, 382), (430, 640, 321, 330), (670, 780, 241, 249),
                (670, 780, 331, 339), (10, 790, 470, 524), (670, 780, 150, 150), (486, 634, 221, 223)]
    # The bunk's posts and the top bunk's guard rail, a rolled blanket,
    # the desk's edge and the bookshelf's boards stand before the things.
    fronts = [[rect(20, 150, 20, 330, WOOD, sw=2)], [rect(360, 150, 20, 330, WOOD, sw=2)],
              [rect(150, 186, 200, 10, WOOD, rx=4, sw=2), rect(160, 196, 8, 18, WOOD, sw=2), rect(332, 196, 8, 18, WOOD, sw=2)],
              [rect(48, 356, 96, 26, TEAL, rx=12, sw=2.5), line(74, 357, 74, 381, TEAL_LIGHT, 4), line(118, 357, 118, 381, TEAL_LIGHT, 4)],
              [rect(420, 320, 220, 16, WOOD, sw=3)], lip(668, 782, 240, WOOD_DARK), lip(668, 782, 330, WOOD_DARK)]
    return p, surfaces, beam(480, 110), fronts


def summer_camp(title):
    p = sky(0, 0, 800, 600, SKY, PARCHMENT)
    # A low afternoon sun with its glow, clouds, far hills and a treeline
    # along the horizon, a few birds.
    p += [circle(470, 214, 58, LIGHT, 0, extra=' opacity="0.35"'), circle(470, 214, 36, LIGHT, 2.5, stroke=DARK)]
    p += [cloud(160, 90, 0.9), cloud(600, 70, 1.1), cloud(330, 190, 0.7), cloud(560, 250, 0.6), cloud(250, 262, 0.5)]
    p.append(path("M0 300 C90 250 180 262 260 288 C340 240 440 246 520 284 C600 236 700 246 800 280 V330 H0 Z",
                  MINT, 0))
    for i in range(30):
        x = -10 + i * 28 + (7 if i % 2 else 0)
        h = 34 + (i * 37) % 26
        p.append(path("M%d %d l14 %d h-28 Z" % (x, 330 - h, h), TEAL_LIGHT, 2))
    for x, y, s in ((290, 172, 1.0), (316, 160, 0.8), (344, 176, 0.9), (566, 150, 0.8), (590, 160, 0.7)):
        p.append(path("M%s %s q%s %s %s 0 q%s %s %s 0" % (f(x), f(y), f(6 * s), f(-7 * s), f(12 * s), f(6 * s),
                                                         f(-7 * s), f(12 * s)), "none", 2.2))
    # Pines, a lake with a dock, a log cabin.
    for x, h in ((30, 200), (110, 240), (650, 230), (740, 190)):
        p += [path("M%d %d l40 %d h-80 Z" % (x, 330 - h, h), TEAL, 2.5), rect(x - 6, 330, 12, 30, WOOD_DARK, sw=2)]
    p.append(path("M0 330 H800 V600 H0 Z", "#8DB07A", 0))
    p.append(ellipse(560, 360, 260, 40, "#7FB4C8", 3))
    p += [rect(560, 350, 200, 14, WOOD, sw=2)]
    p += [rect(130, 330, 200, 110, WOOD, sw=3)] + [line(132, y, 328, y, WOOD_DARK, 2, 0.8) for y in range(346, 440, 16)]
    p += [path("M116 336 L230 280 L344 336 Z", WOOD_DARK, 3), rect(206, 370, 40, 70, WOOD_DARK, sw=2.5),
          circle(238, 406, 3, GOLD, 1.2), rect(146, 356, 40, 30, SKY, sw=2.5), rect(270, 356, 40, 30, SKY, sw=2.5)]
    p += sign(250, 90, 300, title, TEAL)
    # A picnic table and benches, a pile of firewood.
    p += table(380, 420, 300, 500, WOOD, WOOD_DARK) + [rect(360, 470, 340, 12, WOOD, sw=2)]
    logs = []
    for x, y in ((70, 490), (110, 490), (150, 490), (90, 472), (130, 472), (110, 454)):
        logs += [rect(x - 30, y - 9, 40, 18, WOOD_DARK, rx=4, sw=2), ellipse(x + 10, y, 9, 9, EDGE, 2), circle(x + 10, y, 3, WOOD, 1)]
    p += logs
    p += [rect(560, 300, 200, 14, "none", sw=0)]
    surfaces = [(390, 670, 421, 430), (370, 690, 471, 478), (560, 760, 350, 352), (10, 790, 470, 524),
                (10, 340, 440, 460), (340, 560, 400, 410), (96, 124, 445, 446)]
    # The picnic table's top and the bench, the firewood and the reeds on
    # the lake's shore stand before the things.
    fronts = [[rect(380, 420, 300, 14, WOOD, rx=3)], [rect(360, 470, 340, 12, WOOD, sw=2)], logs,
              tufts(340, 560, 414, 5, "#5E8C5A", seed=4, tall=1.4)]
    return p, surfaces, BIRDS, fronts


def curio_cabinet(title):
    p = [flat(0, 0, 800, 460, PLUM)] + diamonds(0, 0, 800, 460, GOLD, 36, 0.18)
    p += boards(0, 460, 800, 140, "#4E3426", step=40)
    p += sign(30, 46, 240, title, GOLD)
    p += frame_picture(40, 110, 220, 150, "#D8C8A0") + [path("M70 200 q40 -40 80 -10 t80 -20", "none", 2, stroke=TEAL)]
    # The cabinet: a grid of little compartments behind glass.
    p += [rect(320, 50, 460, 420, WOOD_DARK, sw=4), rect(334, 64, 432, 392, "#5B3A2C", sw=2)]
    for row in range(4):
        y = 160 + row * 100
        p += shelf(334, 766, y - 4, WOOD, False)
    for x in (478, 622):
        p.append(rect(x, 64, 10, 392, WOOD, sw=2))
    p.append(rect(334, 64, 432, 392, "#CFE3E8", sw=0, extra=' opacity="0.12"'))
    # A fern on a side table.
    fern = plant(230, 380, 1.1, VELVET)
    p += table(30, 380, 260, 470, WOOD, WOOD_DARK) + fern
    p += lamp(298, 64, GOLD)
    surfaces = [(340, 760, 157, 164), (340, 760, 257, 264), (340, 760, 357, 364), (340, 760, 452, 454),
                (30, 290, 381, 388), (10, 790, 480, 524)]
    # The compartments' walls and boards, the side table's top and the fern
    # stand before the curios.
    fronts = [[rect(478, 64, 10, 392, WOOD, sw=2)], [rect(622, 64, 10, 392, WOOD, sw=2)]]
    fronts += [lip(334, 766, 160 + row * 100 - 4, WOOD) for row in range(3)]
    fronts += [[rect(30, 380, 260, 14, WOOD, rx=3)], fern]
    return p, surfaces, beam(193, 90), fronts


def barber_shop(title):
    p = tiles(0, 0, 800, 470, WHITE, "#DDE8E6", 30)
    p += [rect(0, 280, 800, 14, TEAL, sw=2)]
    p += sign(250, 44, 300, title, NIGHT)
    # A hat stand, the big mirror, a sofa for those who wait.
    p += [rect(56, 96, 8, 246, WOOD_DARK, sw=2), ellipse(60, 344, 30, 7, WOOD_DARK, 2),
          path("M60 110 q-26 0 -30 14 M60 110 q26 0 30 14 M60 132 q-20 2 -24 14 M60 132 q20 2 24 14", "none", 4, stroke=INK),
          circle(60, 94, 7, GOLD, 2)]
    p += [rect(160, 100, 480, 170, GOLD, rx=10, sw=4), rect(176, 116, 448, 138, "#CFE3E8", rx=6, sw=2),
          path("M200 240 l60 -110 M240 250 l40 -80", "none", 6, stroke=WHITE, extra=' opacity="0.6"')]
    p += shelf(150, 650, 280, WOOD_DARK)
    p += tiles(0, 470, 800, 130, PARCHMENT, NIGHT, 50)
    p += [rect(20, 350, 520, 18, WOOD, sw=3), rect(30, 368, 500, 100, WOOD_DARK, sw=3)]
    p += [rect(598, 380, 10, 90, WOOD_DARK, sw=2), rect(722, 380, 10, 90, WOOD_DARK, sw=2),
          rect(596, 262, 138, 80, VELVET, rx=16), rect(590, 330, 150, 56, VELVET, rx=12),
          path("M600 300 q65 14 130 0", "none", 2, stroke=PLUM), rect(584, 318, 26, 62, VELVET, rx=8), rect(720, 318, 26, 62, VELVET, rx=8)]
    p += [rect(680, 60, 100, 160, WOOD, sw=3), line(690, 110, 770, 110, INK, 3), line(690, 160, 770, 160, INK, 3)]
    p += lamp(655, 40, TEAL)
    surfaces = [(160, 640, 281, 289), (20, 540, 351, 362), (600, 740, 330, 332), (10, 790, 480, 524),
                (690, 770, 110, 114), (690, 770, 160, 164), (690, 770, 216, 216)]
    # The counter's edge, the mirror's shelf, the sofa's arms and the
    # wall cabinet's boards stand before the things.
    fronts = [[rect(20, 350, 520, 18, WOOD, sw=3)], lip(150, 650, 280, WOOD_DARK),
              [rect(584, 318, 26, 62, VELVET, rx=8)], [rect(720, 318, 26, 62, VELVET, rx=8)],
              [rect(684, 106, 92, 8, WOOD, sw=2)], [rect(684, 156, 92, 8, WOOD, sw=2)]]
    return p, surfaces, beam(550, 66), fronts


def cupboard(title):
    p = [flat(0, 0, 800, 600, "#E9D8B4")] + diamonds(0, 0, 800, 600, EDGE, 40, 0.35)
    # The cupboard: open doors at both sides, four shelves with scalloped paper.
    p += [rect(110, 30, 580, 520, WOOD, sw=4), rect(126, 46, 548, 488, "#F3E4C4", sw=2)]
    p += [path("M110 40 L20 70 V520 L110 540 Z", WOOD_DARK, 3), path("M690 40 L780 70 V520 L690 540 Z", WOOD_DARK, 3),
          circle(96, 300, 6, GOLD, 2), circle(704, 300, 6, GOLD, 2)]
    p += sign(270, 54, 260, title, TEAL, 22, 40)
    for y in (190, 300, 410):
        p += shelf(126, 674, y, WOOD, False)
        p += [path("".join("M%d %d q10 12 20 0" % (x, y + 12) for x in range(126, 674, 20)), VELVET, 1.5)]
    # Plates standing at the back, a drawer at the bottom.
    for i in range(5):
        p.append(circle(200 + i * 100, 160, 26, WHITE, 2.5, extra=' opacity="0.9"'))
    p += [rect(126, 470, 548, 64, WOOD, sw=3), rect(360, 490, 80, 18, GOLD, rx=8, sw=2)]
    for y in (120, 300):
        p += [rect(30, y, 70, 12, WOOD, sw=2), rect(700, y, 70, 12, WOOD, sw=2)]
    surfaces = [(136, 664, 191, 199), (136, 664, 301, 309), (136, 664, 411, 419), (136, 664, 471, 480),
                (30, 100, 121, 126), (700, 770, 121, 126), (30, 100, 301, 306), (700, 770, 301, 306)]
    # The shelves' boards with their paper, the drawer and the doors'
    # little shelves stand before the things.
    fronts = [lip(126, 674, y, WOOD) + [path("".join("M%d %d q10 12 20 0" % (x, y + 12) for x in range(126, 674, 20)), VELVET, 1.5)]
              for y in (190, 300, 410)]
    fronts += [[rect(126, 470, 548, 64, WOOD, sw=3), rect(360, 490, 80, 18, GOLD, rx=8, sw=2)]]
    fronts += [[rect(x, y, 70, 12, WOOD, sw=2)] for y in (120, 300) for x in (30, 700)]
    return p, surfaces, beam(420, 50), fronts


BACKDROPS = {"LEM": lemonade, "BIK": bicycle_shop, "ICE": ice_cream, "REC": record_shop, "LOC": locksmith,
             "NEW": newsstand, "DRI": diner, "DOR": dormitory, "SUM": summer_camp, "CUR": curio_cabinet,
             "BAR": barber_shop, "CUB": cupboard}
