# Writes the SVG sources of the scrapbook pictures into the folder given.
import os, sys, math
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icons import *
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def w(name, text):
    open(os.path.join(out, name + '.svg'), 'w').write(text)
defs = f'''<defs><linearGradient id="leftpage" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="{SHADE}"/><stop offset="0.12" stop-color="{PARCH}"/><stop offset="0.9" stop-color="{PARCH}"/><stop offset="1" stop-color="#D6BE8E"/></linearGradient>
<linearGradient id="rightpage" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#D6BE8E"/><stop offset="0.1" stop-color="{PARCH}"/><stop offset="0.88" stop-color="{PARCH}"/><stop offset="1" stop-color="{SHADE}"/></linearGradient>
<linearGradient id="leather" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{VEL}"/><stop offset="1" stop-color="{PLUM}"/></linearGradient>
<linearGradient id="gold" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{LGOLD}"/><stop offset="1" stop-color="{GOLD}"/></linearGradient></defs>'''
# Special item glyphs for the counter rows (hints, thermometers, cameras, cans, frames), 32 x 32.
ITEMS = [
 f'<circle cx="16" cy="13" r="9" fill="{LGOLD}" stroke="{INK}" stroke-width="2"/><rect x="12" y="21" width="8" height="6" fill="{EDGE}" stroke="{INK}" stroke-width="1.5"/><path d="M16 6 V9 M10 13 H12" stroke="#FFF" stroke-width="2"/>',
 f'<rect x="13" y="3" width="6" height="20" rx="3" fill="{PARCH}" stroke="{INK}" stroke-width="1.8"/><circle cx="16" cy="25" r="5.5" fill="{VEL}" stroke="{INK}" stroke-width="1.8"/><rect x="15" y="12" width="2" height="12" fill="{VEL}"/>',
 f'<rect x="4" y="9" width="24" height="17" rx="3" fill="{NIGHT}" stroke="{INK}" stroke-width="1.8"/><rect x="11" y="5" width="10" height="5" rx="1" fill="{NIGHT}"/><circle cx="16" cy="17" r="5.5" fill="{LTEAL}" stroke="{PARCH}" stroke-width="2"/>',
 f'<rect x="8" y="6" width="16" height="22" rx="3" fill="{VEL}" stroke="{INK}" stroke-width="1.8"/><path d="M8 12 H24 M8 22 H24" stroke="{LGOLD}" stroke-width="2.5"/><path d="M16 6 Q19 1 23 2" stroke="{INK}" stroke-width="1.5" fill="none"/>',
 f'<rect x="3" y="6" width="26" height="21" fill="{DGOLD}" stroke="{INK}" stroke-width="1.8"/><rect x="7" y="10" width="18" height="13" fill="{LTEAL}"/><path d="M7 23 L13 15 L18 20 L21 17 L25 23Z" fill="{TEAL}"/>',
]
rows_y = [352, 392, 432, 472, 512]
counters = ''.join(f'<g transform="translate(352,{y - 8})">{ITEMS[k]}</g>' for k, y in enumerate(rows_y))
# The book: cover 24..644, left page 34..300, right page 300..634; the pages
# run from PAGE_TOP to 572. The cover shows less above the pages than beside
# them, so that the page title (its letters from y 14) stands on the page,
# clear of the cover.
PAGE_TOP = 8
w('scrapbook_book', svg(664, 596, defs + f'''<rect x="22" y="6" width="624" height="586" rx="14" fill="#000" opacity="0.25"/>
<rect x="24" y="2" width="620" height="584" rx="14" fill="url(#leather)" stroke="{INK}" stroke-width="3"/>
<rect x="30" y="5" width="608" height="575" rx="10" fill="none" stroke="{GOLD}" stroke-width="2" stroke-dasharray="6 4" opacity="0.8"/>
<path d="M34 {PAGE_TOP} H300 V572 H34 Z" fill="url(#leftpage)" stroke="{EDGE}" stroke-width="1"/>
<path d="M300 {PAGE_TOP} H634 V572 H300 Z" fill="url(#rightpage)" stroke="{EDGE}" stroke-width="1"/>
<rect x="296" y="{PAGE_TOP}" width="8" height="{572 - PAGE_TOP}" fill="#000" opacity="0.12"/>
{counters}'''))
# Tabs: 4 frames of 40 x 38 (normal, hovered, pressed, disabled); right ones round to the right.
def tab(x, state, right, short=False):
    fill = {0: 'url(#gold)', 1: LGOLD, 2: DGOLD, 3: GREY}[state]
    h = 30 if short else 36
    if right:
        path = f'M0 1 H28 Q39 1 39 12 V{h - 10} Q39 {h} 28 {h} H0 Z'
    else:
        path = f'M40 1 H12 Q1 1 1 12 V{h - 10} Q1 {h} 12 {h} H40 Z'
    return f'<g transform="translate({x},0)"><path d="{path}" fill="{fill}" stroke="{INK}" stroke-width="2"/></g>'
for name, right, short in (('TAB_RIGHT', True, False), ('TAB_LEFT', False, False), ('TAB_RIGHT_SHORT', True, True), ('TAB_LEFT_SHORT', False, True)):
    w(name, svg(160, 38, defs + ''.join(tab(40 * s, s, right, short) for s in range(4))))
# Page icons (12 locations, 13 the appendix's book mark): a 24 x 24 glyph at
# the left of a 29 x 26 picture. The page title follows the picture straight
# on, so its transparent right edge is the gap between icon and title; 29
# keeps the picture 10 narrower than a tab, as the tabs' icons need.
book = f'<rect x="8" y="6" width="32" height="38" rx="3" fill="{VEL}" stroke="{INK}" stroke-width="3"/><rect x="13" y="11" width="22" height="10" fill="{PARCH}"/><path d="M24 30 L24 46 L29 41 L34 46 L34 30" fill="{LGOLD}" stroke="{INK}" stroke-width="2"/>'
for n in range(1, 14):
    body = ICONS[n] if n <= 12 else book
    w(f'ICON_{n}', svg(29, 26, f'<g transform="translate(0,1) scale(0.5)">{body}</g>'))
# Edges of the page stacks drawn over the tabs' inner ends.
# The page edges stand on the pages' top (the description puts them there).
EDGE_HEIGHT = 574 - PAGE_TOP
w('PAGE_EDGE_LEFT', svg(14, EDGE_HEIGHT, f'<rect x="0" y="0" width="14" height="{EDGE_HEIGHT}" fill="{SHADE}" stroke="{EDGE}"/>' + ''.join(f'<path d="M{2 + 3 * k} 0 V{EDGE_HEIGHT}" stroke="{EDGE}" stroke-width="0.8"/>' for k in range(4))))
w('PAGE_EDGE_RIGHT', svg(14, EDGE_HEIGHT, f'<rect x="0" y="0" width="14" height="{EDGE_HEIGHT}" fill="{SHADE}" stroke="{EDGE}"/>' + ''.join(f'<path d="M{3 + 3 * k} 0 V{EDGE_HEIGHT}" stroke="{EDGE}" stroke-width="0.8"/>' for k in range(4))))
w('PAGE_SEPARATOR', svg(230, 14, f'<path d="M6 7 H100 M130 7 H224" stroke="{EDGE}" stroke-width="2"/><polygon points="115,1 121,7 115,13 109,7" fill="{GOLD}" stroke="{INK}" stroke-width="1"/><circle cx="6" cy="7" r="2.5" fill="{GOLD}"/><circle cx="224" cy="7" r="2.5" fill="{GOLD}"/>'))
w('OF', svg(26, 16, f'<text x="13" y="12" font-family="DejaVu Serif" font-style="italic" font-weight="bold" font-size="12" text-anchor="middle" fill="{EDGE}">of</text>'))
def star(x, fill):
    pts = ' '.join(f'{15 + (13 if i % 2 == 0 else 5.5) * math.cos(-math.pi/2 + i*math.pi/5):.1f},{16 + (13 if i % 2 == 0 else 5.5) * math.sin(-math.pi/2 + i*math.pi/5):.1f}' for i in range(10))
    return f'<g transform="translate({x},0)"><polygon points="{pts}" fill="{fill}" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/></g>'
w('COMPLETION_STARS', svg(90, 30, star(0, '#C07A3A') + star(30, '#D8D8D8') + star(60, LGOLD)))
w('BUTTON_TROPHY_SCRAPBOOK', svg(100, 110, defs + f'''<rect x="4" y="4" width="92" height="102" rx="10" fill="{PARCH}" stroke="{DGOLD}" stroke-width="3"/>
<path d="M30 20 H70 Q70 56 54 64 V76 L62 84 H38 L46 76 V64 Q30 56 30 20Z" fill="url(#gold)" stroke="{INK}" stroke-width="2.5" stroke-linejoin="round"/>
<path d="M30 26 Q18 28 22 40 Q25 48 36 50 M70 26 Q82 28 78 40 Q75 48 64 50" fill="none" stroke="{INK}" stroke-width="3"/>
<rect x="34" y="84" width="32" height="8" rx="2" fill="{PLUM}"/>'''))
# Photo corners over the collectable grid (transparent in the middle).
def corners(wd, ht):
    c = lambda x, y, rot: f'<g transform="translate({x},{y}) rotate({rot})"><polygon points="0,0 22,0 0,22" fill="{INK}" opacity="0.85"/></g>'
    return c(0, 0, 0) + c(wd, 0, 90) + c(wd, ht, 180) + c(0, ht, 270)
w('COLLECTABLES_FRAME', svg(262, 206, f'<rect x="1" y="1" width="260" height="204" fill="none" stroke="{EDGE}" stroke-width="2" stroke-dasharray="4 3"/>' + corners(262, 206)))
w('COLLECTABLES_TAPE', svg(90, 24, f'<rect x="2" y="2" width="86" height="20" fill="{LGOLD}" opacity="0.55" transform="rotate(-4 45 12)"/>'))
# The turning leaf: 5 frames of 680 x 596 (the sprite stands 40 left of the book).
def leaf(k):
    spine = 340
    t = (k + 0.5) / 5.0
    ang = math.pi * t
    width = 330 * abs(math.cos(ang))
    tip = spine + width if ang < math.pi / 2 else spine - width
    bend = 30 * math.sin(ang)
    fill = 'url(#rightpage)' if ang < math.pi / 2 else 'url(#leftpage)'
    return f'''<g transform="translate({680 * k},0)"><path d="M{spine} {PAGE_TOP} Q{(spine + tip) / 2} {PAGE_TOP - bend} {tip} {PAGE_TOP - bend * 0.6} L{tip} {572 + bend * 0.6} Q{(spine + tip) / 2} {572 + bend} {spine} 572 Z" fill="{fill}" stroke="{EDGE}" stroke-width="1.5"/>
<path d="M{spine} {PAGE_TOP} L{spine} 572" stroke="#000" stroke-width="3" opacity="0.1"/></g>'''
w('PAGE_FLIP', svg(3400, 596, defs + ''.join(leaf(k) for k in range(5))))
def closeb(x, state):
    fill = {0: 'url(#gold)', 1: LGOLD, 2: DGOLD, 3: GREY}[state]
    return f'<g transform="translate({x},0)"><circle cx="17" cy="17" r="15" fill="{fill}" stroke="{INK}" stroke-width="2.5"/><path d="M11 11 L23 23 M23 11 L11 23" stroke="{INK}" stroke-width="3.5" stroke-linecap="round"/></g>'
w('BUTTON_CLOSE_SCRAPBOOK', svg(136, 34, defs + ''.join(closeb(34 * s, s) for s in range(4))))
