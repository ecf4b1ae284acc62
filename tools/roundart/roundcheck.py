"""The check of the story locations' data (tools/make-rounds --check): reads
the written scene descriptions and pictures back, as the game draws them,
and prints per location and round the clutter and wanted items and how
much of each wanted item lies under something drawn after it, and per
location its own articles and the size of its wanted items. A round's
picture holds the items whose first round ("firstRound", 1 when absent) is
not later than the round."""
import hashlib
import os
import random
import statistics
import xml.etree.ElementTree as ElementTree

import numpy

import pictures

# The quota table of the story rounds: requests per quota class 0 to 4.
QUOTAS = {1: [0, 9, 7, 4, 0], 2: [0, 7, 9, 6, 3], 3: [3, 5, 8, 8, 6], 4: [4, 4, 5, 8, 7], 5: [4, 4, 5, 7, 8]}
REQUESTS = 15
# The floor every location keeps.
LEAST_CLUTTER = 30
LEAST_MEDIAN_BOX = 0.1
MOST_COVER = 0.5
# The least step from the first round to each later one, and the least
# rise from round 2 to round 5 (rounds 3 to 5 each at least the one before).
FIRST_ROUND_STEP = 0.02
LATER_ROUNDS_RISE = 0.04
ROUNDS = 5
# Players simulated per location for the figures per round.
PLAYERS = 60
# The least share of a wanted item in view where the hint's sparkle may
# land (the middle of its box), so a sparkle always falls on it.
LEAST_SPARKLE_VIEW = 0.4
# Each location asks for at least this many articles of its own trade once
# the trades' lists are filled (each of the twelve holds this many).
LEAST_OWN = 10
# The wanted items get smaller place by place: a location's median is at
# most SIZE_SLACK above the one before's, and the last location's at most
# LAST_SIZE of the first's.
SIZE_SLACK = 0.02
LAST_SIZE = 0.8
# How the story's rise bends (see progress): 1 would run evenly from the
# first location to the twelfth.
PROGRESS_BEND = 2.0


class Item:
    pass


def read_items(root, code):
    scenes = ElementTree.parse(os.path.join(root, "data/scenes/rounds.xml")).getroot()
    sections = ElementTree.parse(os.path.join(root, "data/properties/round_locations.xml")).getroot()
    files = {}
    for section in sections.iter("Section"):
        if section.get("name") == code:
            for image in section.iter("Image"):
                files[image.get("id")] = image.get("file")
            for mask in section.iter("Mask"):
                files[mask.get("id")] = mask.get("alphamask")
    scene = [s for s in scenes.iter("SceneGame") if s.get("id") == code][0]
    items = []
    for node in scene.iter("FindableItem"):
        values = {child.get("id"): child.text for child in node}
        item = Item()
        item.id = node.get("id")
        item.image = values["image"]
        item.kind = int(values.get("findableItemType", "0"))
        item.group = int(values.get("groupIDnum", "-1"))
        item.visible = values.get("visible", "true") != "false"
        item.first = max(1, int(values.get("firstRound", "1")))
        rgba = pictures.read_png(os.path.join(root, "data", files[item.image]))
        height, width = rgba.shape[:2]
        scale = float(values.get("scale", "1"))
        degrees = float(values.get("rotation", "0")) * 180.0 / numpy.pi
        item.st = pictures.Stamp(rgba, scale, degrees)
        item.cx = int(values["x"]) + width / 2.0
        item.cy = int(values["y"]) + height / 2.0
        # The length of a side of a square of the item's drawn area.
        item.size = float(numpy.sqrt(item.st.area))
        items.append(item)
    return items, scene.find("String[@id='background']").text


def coverage(items):
    """Per item and round (item.shares[r], item.box_shares[r], r 1 to 5):
    the share of its silhouette and of its box that something drawn after
    it in that round's picture hides."""
    for item in items:
        item.shares, item.box_shares, item.sparkle_views = {}, {}, {}
    for r in range(1, ROUNDS + 1):
        coverage_in([i for i in items if i.first <= r])
        for item in items:
            if item.first <= r:
                item.shares[r], item.box_shares[r] = item.share, item.box_share
                item.sparkle_views[r] = item.sparkle_view


def coverage_in(items):
    cover = numpy.zeros((600, 800), dtype=bool)
    for item in reversed(items):
        if not item.visible:
            item.share = item.box_share = 0.0
            item.sparkle_view = 1.0
            continue
        screen, own = item.st.window(item.cx, item.cy)
        solid = item.st.solid[own]
        under = cover[screen]
        item.share = float((solid & under).sum()) / max(1.0, float(solid.sum()))
        # A hint's sparkle lands in the middle of the item's box: 15% of its
        # width and height off each side.
        h, w = solid.shape
        middle = (slice(int(h * 0.15), int(round(h * 0.85))), slice(int(w * 0.15), int(round(w * 0.85))))
        inside = solid[middle]
        item.sparkle_view = float((inside & ~under[middle]).sum()) / max(1.0, float(inside.sum()))
        rows = numpy.nonzero(solid.any(axis=1))[0]
        cols = numpy.nonzero(solid.any(axis=0))[0]
        if len(rows) and len(cols):
            box = under[rows[0]:rows[-1] + 1, cols[0]:cols[-1] + 1]
            item.box_share = float(box.sum()) / box.size
        else:
            item.box_share = 0.0
        cover[screen] |= solid


def quota_classes(root, number):
    names = ElementTree.parse(os.path.join(root, "data/properties/round_itemnames.xml")).getroot()
    classes = {}
    prefix = "ITEMNAME_%d_" % number
    for entry in names.iter("String"):
        key = entry.get("id")
        if key.startswith(prefix) and "@" in entry.text:
            classes[int(key[len(prefix):])] = int(entry.text.split("@")[1][:1])
    return classes


def simulate(items, classes, seed):
    """A player who plays the five rounds in turn and serves every request:
    per round the fifteen groups asked for, chosen the way the round
    chooses them (quotas per class, groups not asked for lately first),
    and of each group's items still in the picture the ones a customer
    asks for, the player taking the least hidden first. Returns per round
    the items the player had to find (a group's items that a round does
    not show yet are not offered in it)."""
    rng = random.Random(seed)
    groups = {}
    for number, item in enumerate([i for i in items if i.kind == 2]):
        item.number = number
        groups.setdefault(item.group, []).append(item)
    last_asked = {}
    found = set()
    rounds = []
    for r in range(1, ROUNDS + 1):
        quota = list(QUOTAS[r])
        queue = list(groups)
        rng.shuffle(queue)
        held = {"S": [], "P": [], "E": [], "Q": []}
        kept = []
        for g in queue:
            asked = last_asked.get(g, -1)
            test = False
            if len(groups[g]) == 1:
                test = asked == -1
                if not test:
                    held["S"].append(g)
            elif asked == r - 1:
                held["P"].append(g)
            elif asked != -1:
                if quota[0] == 0:
                    held["E"].append(g)
                else:
                    quota[0] -= 1
                    test = True
            else:
                test = True
            if test:
                c = classes.get(g, 1)
                if quota[c] == 0:
                    held["Q"].append(g)
                else:
                    quota[c] -= 1
                    kept.append(g)
        for name in ("Q", "E", "P", "S"):
            rng.shuffle(held[name])
            kept += held[name][:max(0, REQUESTS - len(kept))]
        wanted = []
        for g in kept[:REQUESTS]:
            last_asked[g] = r
            offered = sorted((i for i in groups[g] if i.number not in found and i.first <= r),
                             key=lambda i: (i.shares[r], i.number))
            asked = 1 if len(offered) < 2 else 2 if len(offered) < 5 else 2 + rng.randrange(2)
            wanted += offered[:asked]
            if len(groups[g]) > 1:
                found.update(i.number for i in offered[:asked])
                if all(i.number in found for i in groups[g]):
                    found.difference_update(i.number for i in groups[g])
        rounds.append(wanted)
    return rounds


def percent(value):
    return "%3d%%" % int(round(100 * value))


def pct(value):
    return "%.1f%%" % (100 * value)


def progress(number):
    """How far the location lies along the story's rise, 0 for the first,
    1 for the twelfth: quick from the first places through the middle ones
    and flattening towards the last (1 - (1 - d)^PROGRESS_BEND of the even
    d = (number - 1) / 11), so a middle place is nearer the late ones than
    the first."""
    d = (number - 1) / 11.0
    return 1.0 - (1.0 - d) ** PROGRESS_BEND


def least_cover(number):
    """The share of its silhouette every wanted item of the location keeps
    hidden: 8% in the first, growing with its progress to 14% in the
    twelfth."""
    return 0.08 + 0.06 * progress(number)


def players_rounds(items, classes, number):
    """The simulated players of the location: per player the items each
    round asked for."""
    return [simulate(items, classes, number * 1000 + player) for player in range(PLAYERS)]


def rounds_of(items, classes, number):
    """Per round of the location, over many players: the median count of
    items to find, the median of the round's median share hidden and the
    median of its least."""
    figures = [([], [], []) for _ in range(ROUNDS)]
    for rounds in players_rounds(items, classes, number):
        for r, asked in enumerate(rounds):
            shares = [i.shares[r + 1] for i in asked]
            figures[r][0].append(len(asked))
            figures[r][1].append(statistics.median(shares))
            figures[r][2].append(min(shares))
    return [tuple(statistics.median(column) for column in round_figures) for round_figures in figures]


def main(root, locations, home):
    """`home` names the location each own article belongs to."""
    failures = []
    digests = set()
    rows = []
    filled = all(sum(1 for code in home.values() if code == entry[1]) >= LEAST_OWN for entry in locations)
    print("location           round  clutter  parts  wanted  covered: median  least   box median  sparkle least")
    for number, code, title, _, _ in locations:
        items, backdrop = read_items(root, code)
        coverage(items)
        with open(os.path.join(root, "data/rounds/backdrops/%s.png" % code), "rb") as picture:
            digests.add(hashlib.sha1(picture.read()).hexdigest())
        per_round = rounds_of(items, quota_classes(root, number), number)
        counts = []
        for r in range(1, ROUNDS + 1):
            clutter = [i for i in items if i.kind == 0 and i.first <= r]
            parts = [i for i in items if i.kind == 1 and i.first <= r]
            wanted = [i for i in items if i.kind == 2 and i.first <= r]
            counts.append(len(clutter))
            shares = [i.shares[r] for i in wanted]
            boxes = [i.box_shares[r] for i in wanted]
            sparkle = min(i.sparkle_views[r] for i in wanted)
            # The whole picture of the round, then what its players were asked for.
            print("%-17s   %3d   %7d  %5d  %6d          %s   %s      %s        %s" % (
                title if r == 1 else "", r, len(clutter), len(parts), len(wanted), percent(statistics.median(shares)),
                percent(min(shares)), percent(statistics.median(boxes)), percent(sparkle)))
            count, median, least = per_round[r - 1]
            print("%-17s   %3s   %7s  %5s  %6d          %s   %s" % ("", "", "asked", "", count, percent(median),
                                                                    percent(least)))
            if len(clutter) < LEAST_CLUTTER:
                failures.append("%s: round %d shows %d clutter items, fewer than %d" % (
                    title, r, len(clutter), LEAST_CLUTTER))
            if statistics.median(boxes) < LEAST_MEDIAN_BOX:
                failures.append("%s: round %d's median wanted item has %s of its box covered" % (
                    title, r, percent(statistics.median(boxes))))
            for item in wanted:
                if item.shares[r] < least_cover(number) - 0.005:
                    failures.append("%s: %s stands in plain view in round %d (%s hidden, at least %s)" % (
                        title, item.id, r, percent(item.shares[r]), percent(least_cover(number))))
                if item.shares[r] > MOST_COVER:
                    failures.append("%s: %s is hidden past recognition in round %d (%s)" % (
                        title, item.id, r, percent(item.shares[r])))
                if item.sparkle_views[r] < LEAST_SPARKLE_VIEW:
                    failures.append("%s: a hint's sparkle may miss %s in round %d (%s of its middle in view)" % (
                        title, item.id, r, percent(item.sparkle_views[r])))
        failures += progression(title, per_round)
        # The articles it asks for: its own trade's, none of another's.
        wanted = [i for i in items if i.kind == 2]
        own = {i.image for i in wanted if home.get(i.image) == code}
        for picture in sorted({i.image for i in wanted if home.get(i.image) not in (None, code)}):
            failures.append("%s asks for %s, an article of %s" % (title, picture, home[picture]))
        trade = sum(1 for c in home.values() if c == code)
        if len(own) < trade or (filled and len(own) < LEAST_OWN):
            failures.append("%s asks for %d articles of its own (its trade has %d, at least %d)" % (
                title, len(own), trade, LEAST_OWN if filled else trade))
        groups = {i.group for i in wanted}
        size = statistics.median(i.size for i in wanted)
        rows.append((title, counts, [median for _, median, _ in per_round], min(least for _, _, least in per_round),
                     len(own), len(groups), size))
    print("distinct backdrops: %d of %d" % (len(digests), len(locations)))
    print()
    print("location           clutter, rounds 1-5       asked items' median cover, rounds 1-5   least")
    for title, counts, medians, least, _, _, _ in rows:
        print("%-17s   %-24s  %-38s  %s" % (title, ", ".join("%d" % c for c in counts),
                                             " -> ".join(percent(m).strip() for m in medians), percent(least).strip()))
    print()
    print("location           own articles  of groups   median wanted item: size  against the first")
    first = rows[0][6]
    previous = None
    for title, _, _, _, own, groups, size in rows:
        print("%-17s   %12d  %9d   %24s  %s" % (title, own, groups, "%.1f px" % size, percent(size / first)))
        if previous is not None and size > previous * (1.0 + SIZE_SLACK):
            failures.append("%s: its median wanted item is larger than the place before's (%.1f px against %.1f)" % (
                title, size, previous))
        previous = size
    if rows[-1][6] > first * LAST_SIZE:
        failures.append("%s: its median wanted item is %s of the first place's, more than %s" % (
            rows[-1][0], percent(rows[-1][6] / first).strip(), percent(LAST_SIZE).strip()))
    print("own articles: at least %d per location %s" % (
        LEAST_OWN, "(the trades' lists are filled)" if filled else "once every trade's list holds as many"))
    for failure in failures:
        print("below the floor: " + failure)
    return 1 if failures else 0


def progression(title, per_round):
    """The location's rounds get harder: the first asks for the plainest
    items, by a clear step; from the second on each round hides what it
    asks for at least as well as the one before, and the fifth clearly
    better than the second."""
    medians = [median for _, median, _ in per_round]
    failures = []
    for r in range(1, ROUNDS):
        if medians[r] < medians[0] + FIRST_ROUND_STEP:
            failures.append("%s: round %d hides its items no better than round 1 (%s against %s)" % (
                title, r + 1, pct(medians[r]), pct(medians[0])))
    for r in range(2, ROUNDS):
        if medians[r] < medians[r - 1] - 0.005:
            failures.append("%s: round %d hides its items less well than round %d (%s against %s)" % (
                title, r + 1, r, pct(medians[r]), pct(medians[r - 1])))
    if medians[ROUNDS - 1] < medians[1] + LATER_ROUNDS_RISE:
        failures.append("%s: round %d hides its items hardly better than round 2 (%s against %s)" % (
            title, ROUNDS, pct(medians[ROUNDS - 1]), pct(medians[1])))
    return failures
