# Writes the SVG sources of the blitz pictures into the folder given.
import os, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icons import *
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def w(name, text):
    open(os.path.join(out, name + '.svg'), 'w').write(text)

defs = f'''<defs><linearGradient id="wall" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{PLUM}"/><stop offset="1" stop-color="#2A0E18"/></linearGradient>
<linearGradient id="paper" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{PARCH}"/><stop offset="1" stop-color="{SHADE}"/></linearGradient>
<linearGradient id="gold" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{LGOLD}"/><stop offset="1" stop-color="{GOLD}"/></linearGradient></defs>'''

# Blitz menu backdrop: velvet wall, a clock motif, a framed board behind the windows.
stripes = ''.join(f'<rect x="{x}" y="0" width="18" height="600" fill="#000" opacity="0.08"/>' for x in range(0, 800, 40))
w('blitz_backdrop', svg(800, 600, defs + f'''<rect width="800" height="600" fill="url(#wall)"/>{stripes}
<rect x="40" y="84" width="720" height="446" rx="16" fill="{NIGHT}" stroke="{DGOLD}" stroke-width="5" opacity="0.9"/>
<rect x="48" y="92" width="704" height="430" rx="12" fill="none" stroke="{GOLD}" stroke-width="1.5" opacity="0.7"/>
<g transform="translate(400,44)"><circle r="30" fill="url(#paper)" stroke="{DGOLD}" stroke-width="4"/>
<path d="M0 -20 V0 L13 8" stroke="{INK}" stroke-width="4" stroke-linecap="round" fill="none"/><circle r="3" fill="{VEL}"/></g>
<path d="M60 44 H340 M460 44 H740" stroke="{GOLD}" stroke-width="2" opacity="0.6"/>'''))

# A window: parchment card in a gold frame (150 x 130).
w('blitz_window', svg(160, 132, defs + f'''<rect x="2" y="2" width="156" height="128" rx="10" fill="url(#paper)" stroke="{DGOLD}" stroke-width="4"/>
<rect x="7" y="7" width="146" height="118" rx="7" fill="none" stroke="{EDGE}" stroke-width="1"/>
<rect x="6" y="99" width="148" height="28" rx="6" fill="{SHADE}" stroke="{EDGE}" stroke-width="1"/>'''))

# The best-time plate: frame 0 locked (grey), frame 1 open (gold), 135 x 16
# each. It stands at (20, 5) in its window; the time is drawn from x 86 and
# y 5 of the window at half height, so it covers the plate's rows 1 to 13
# from its x 66 on (up to 127 for a time of minutes and seconds): the plate
# is as high as that and reaches to the window's frame, and the clock and
# the word "BEST" stand left of x 66 on the same middle line.
def plate(x, open_):
    fill = 'url(#gold)' if open_ else GREY
    clock = INK if open_ else '#7A705C'
    return f'''<g transform="translate({x},0)"><rect x="0.75" y="0.75" width="133.5" height="14.5" rx="7.25" fill="{fill}" stroke="{INK}" stroke-width="1.5"/>
<circle cx="9" cy="8" r="5.25" fill="{PARCH}" stroke="{clock}" stroke-width="1.5"/><path d="M9 4.6 V8 L11.3 9.5" stroke="{clock}" stroke-width="1.4" fill="none"/>
<text x="18" y="11.5" font-family="DejaVu Sans" font-weight="bold" font-size="9" fill="{clock}">BEST</text></g>'''
w('blitz_window_besttime', svg(270, 16, defs + plate(0, False) + plate(135, True)))

# Icons: 13 frames of 48 x 48 (the last for a location not reached).
w('blitz_window_icon', svg(48 * 13, 48, ''.join(icon(n, 48 * (n - 1), 0) for n in range(1, 14))))
# The lock over the icon: a plate that hides every icon frame, the padlock on it.
w('blitz_window_lock', svg(48, 48, f'''<rect x="1" y="1" width="46" height="46" rx="3" fill="{PARCH}" stroke="{EDGE}" stroke-width="2"/>
<rect x="8" y="20" width="32" height="24" rx="4" fill="{DGOLD}" stroke="{INK}" stroke-width="2.5"/>
<path d="M15 20 V14 Q15 5 24 5 Q33 5 33 14 V20" fill="none" stroke="{INK}" stroke-width="4"/><circle cx="24" cy="30" r="3.5" fill="{INK}"/><rect x="22.5" y="31" width="3" height="8" fill="{INK}"/>'''))
# Stars: 4 frames of 26 x 26: none, bronze, silver, gold.
def star(x, fill, stroke, opacity=1.0):
    pts = []
    import math
    for i in range(10):
        r = 11 if i % 2 == 0 else 4.8
        a = -math.pi / 2 + i * math.pi / 5
        pts.append(f'{13 + r * math.cos(a):.2f},{13.5 + r * math.sin(a):.2f}')
    return f'<g transform="translate({x},0)" opacity="{opacity}"><polygon points="{" ".join(pts)}" fill="{fill}" stroke="{stroke}" stroke-width="1.8" stroke-linejoin="round"/></g>'
w('blitz_window_star', svg(104, 26, star(0, 'none', EDGE, 0.9) + star(26, '#C07A3A', INK) + star(52, '#D8D8D8', INK) + star(78, LGOLD, INK)))

# Level buttons: 4 frames (normal, hovered, pressed, disabled) of 130 x 28 with the location's name.
def levelframe(x, n, state):
    fills = {0: 'url(#gold)', 1: LGOLD, 2: DGOLD, 3: GREY}
    dy = 2 if state == 2 else 0
    col = '#6E6656' if state == 3 else INK
    name = NAMES[n]
    size = 10 if len(name) > 14 else 11.5
    return f'''<g transform="translate({x},{dy})"><rect x="1.5" y="1.5" width="137" height="23" rx="9" fill="{fills[state]}" stroke="{col}" stroke-width="2.5"/>
<polygon points="9,8 9,18 17,13" fill="{VEL if state != 3 else '#8A8270'}"/>
<text x="78" y="17.5" font-family="DejaVu Sans" font-weight="bold" font-size="{size}" text-anchor="middle" fill="{col}">{name.replace("'", "&#39;")}</text></g>'''
for n in range(1, 13):
    w(f'btn_level_{n}', svg(560, 28, defs + ''.join(levelframe(140 * s, n, s) for s in range(4))))

# Best-times scene.
w('blitz_times_backdrop', svg(800, 600, defs + f'''<rect width="800" height="600" fill="url(#wall)"/>{stripes}
<rect x="36" y="84" width="370" height="446" rx="14" fill="{NIGHT}" stroke="{DGOLD}" stroke-width="4" opacity="0.92"/>
<rect x="420" y="50" width="344" height="480" rx="14" fill="{NIGHT}" stroke="{DGOLD}" stroke-width="4" opacity="0.92"/>
<path d="M436 176 H748" stroke="{GOLD}" stroke-width="1.5" opacity="0.7"/>'''))
# Level switches: 8 frames of 156 x 44: normal, hovered, pressed, disabled, then checked ones.
def levelswitch(x, n, state, checked):
    base = {0: 'url(#paper)', 1: PARCH, 2: SHADE, 3: GREY}[state]
    if checked:
        base = {0: 'url(#gold)', 1: LGOLD, 2: DGOLD, 3: 'url(#gold)'}[state]
    col = '#6E6656' if state == 3 and not checked else INK
    name = NAMES[n]
    size = 10 if len(name) > 14 else 11 if len(name) == 14 else 12
    return f'''<g transform="translate({x},0)"><rect x="2" y="2" width="152" height="40" rx="9" fill="{base}" stroke="{col}" stroke-width="2.5"/>
<g opacity="{0.45 if state == 3 and not checked else 1}">{icon(n, 6, 6, 32)}</g>
<text x="96" y="27" font-family="DejaVu Sans" font-weight="bold" font-size="{size}" text-anchor="middle" fill="{col}">{name.replace("'", "&#39;")}</text></g>'''
for n in range(1, 13):
    w(f'btn_hiscore_{n}', svg(156 * 8, 44, defs + ''.join(levelswitch(156 * (k), n, k % 4, k >= 4) for k in range(8))))
w('hiscores_window_icon', svg(48 * 12, 48, ''.join(icon(n, 48 * (n - 1), 0) for n in range(1, 13))))
def nameplate(x, n):
    return f'''<g transform="translate({x},0)"><rect x="2" y="2" width="266" height="36" rx="8" fill="url(#paper)" stroke="{DGOLD}" stroke-width="3"/>
<text x="135" y="27" font-family="DejaVu Serif" font-weight="bold" font-size="19" text-anchor="middle" fill="{INK}">{NAMES[n].replace("'", "&#39;")}</text></g>'''
w('hiscore_window_lvlname', svg(270 * 12, 40, defs + ''.join(nameplate(270 * (n - 1), n) for n in range(1, 13))))
def strip(x, n):
    return f'''<g transform="translate({x},0)"><text x="156" y="19" font-family="DejaVu Sans" font-weight="bold" font-size="14" text-anchor="middle" fill="{LGOLD}">{NAMES[n].replace("'", "&#39;")}</text></g>'''
w('glo_loc_lvl_name', svg(312 * 12, 26, ''.join(strip(312 * (n - 1), n) for n in range(1, 13))))
def title(x, text):
    return f'''<g transform="translate({x},0)"><text x="156" y="30" font-family="DejaVu Serif" font-weight="bold" font-size="26" text-anchor="middle" fill="{LGOLD}" stroke="{INK}" stroke-width="1">{text}</text></g>'''
# The title spans the table: its words at the top, the rest clear, so that
# the status of the world's list, which stands centred on the title, shows
# in the middle of the empty table (the picture's middle, 196 below its top).
w('global_local_title', svg(624, 392, title(0, 'Local Best Times') + title(312, 'World Best Times')))
# Local / world switches: 8 frames of 150 x 34.
def modeswitch(x, state, checked, text):
    base = {0: 'url(#paper)', 1: PARCH, 2: SHADE, 3: GREY}[state]
    if checked:
        base = {0: 'url(#gold)', 1: LGOLD, 2: DGOLD, 3: 'url(#gold)'}[state]
    col = '#6E6656' if state == 3 and not checked else INK
    return f'''<g transform="translate({x},0)"><rect x="2" y="2" width="146" height="30" rx="12" fill="{base}" stroke="{col}" stroke-width="2.5"/>
<text x="75" y="23" font-family="DejaVu Sans" font-weight="bold" font-size="14" text-anchor="middle" fill="{col}">{text}</text></g>'''
w('btn_times_local', svg(1200, 34, defs + ''.join(modeswitch(150 * k, k % 4, k >= 4, 'Local') for k in range(8))))
w('btn_times_global', svg(1200, 34, defs + ''.join(modeswitch(150 * k, k % 4, k >= 4, 'World') for k in range(8))))
def arrow(x, state, up):
    fill = {0: 'url(#gold)', 1: LGOLD, 2: DGOLD, 3: GREY}[state]
    pts = '16,8 26,22 6,22' if up else '16,24 26,10 6,10'
    return f'<g transform="translate({x},0)"><circle cx="16" cy="16" r="14" fill="{fill}" stroke="{INK}" stroke-width="2.5"/><polygon points="{pts}" fill="{INK}"/></g>'
w('btn_scroll_up', svg(128, 32, defs + ''.join(arrow(32 * s, s, True) for s in range(4))))
w('btn_scroll_down', svg(128, 32, defs + ''.join(arrow(32 * s, s, False) for s in range(4))))
