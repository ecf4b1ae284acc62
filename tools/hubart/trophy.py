# Writes the SVG sources of the trophy pictures into the folder given.
import os, sys, math
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icons import *
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def w(name, text):
    open(os.path.join(out, name + '.svg'), 'w').write(text)
METALS = {'gold': (LGOLD, GOLD, DGOLD), 'silver': ('#F2F2F2', '#C8C8C8', '#8C8C8C'), 'bronze': ('#E8A66A', '#C07A3A', '#7E4A1E'),
          'teal': ('#7CC4BC', LTEAL, TEAL), 'velvet': ('#C45A68', VEL, PLUM)}
def starpts(cx, cy, r1, r2):
    return ' '.join(f'{cx + (r1 if i % 2 == 0 else r2) * math.cos(-math.pi/2 + i*math.pi/5):.1f},{cy + (r1 if i % 2 == 0 else r2) * math.sin(-math.pi/2 + i*math.pi/5):.1f}' for i in range(10))
EMBLEMS = [
    f'<polygon points="{starpts(0,0,20,9)}" fill="{PARCH}" stroke="{INK}" stroke-width="2"/>',
    f'<ellipse rx="20" ry="12" fill="{PARCH}" stroke="{INK}" stroke-width="2.5"/><circle r="7" fill="{TEAL}" stroke="{INK}" stroke-width="2"/><circle r="3" fill="{INK}"/>',
    f'<polygon points="5,-22 -12,3 0,3 -5,22 12,-4 0,-4" fill="{LGOLD}" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/>',
    f'<g transform="translate(-24,-24)">{ICONS[5]}</g>',
    f'<circle r="19" fill="{PARCH}" stroke="{INK}" stroke-width="2.5"/><path d="M0 -13 V0 L9 6" stroke="{INK}" stroke-width="3" fill="none" stroke-linecap="round"/>',
    f'<rect x="-20" y="-12" width="40" height="26" rx="4" fill="{NIGHT}" stroke="{INK}" stroke-width="2"/><rect x="-8" y="-17" width="16" height="6" rx="2" fill="{NIGHT}"/><circle cy="1" r="8" fill="{LTEAL}" stroke="{PARCH}" stroke-width="2.5"/>',
    f'<rect x="-5" y="-22" width="10" height="32" rx="5" fill="{PARCH}" stroke="{INK}" stroke-width="2"/><circle cy="14" r="9" fill="{VEL}" stroke="{INK}" stroke-width="2"/><rect x="-2" y="-8" width="4" height="20" fill="{VEL}"/>',
    f'<rect x="-13" y="-18" width="26" height="36" rx="4" fill="{VEL}" stroke="{INK}" stroke-width="2"/><path d="M-13 -8 H13 M-13 8 H13" stroke="{LGOLD}" stroke-width="3"/><path d="M0 -18 Q4 -26 10 -24" stroke="{INK}" stroke-width="2" fill="none"/>',
    f'<rect x="-20" y="-16" width="40" height="32" fill="{DGOLD}" stroke="{INK}" stroke-width="2"/><rect x="-14" y="-10" width="28" height="20" fill="{LTEAL}"/><path d="M-14 10 L-4 -2 L4 6 L8 2 L14 10Z" fill="{TEAL}"/>',
    f'<path d="M-20 10 L-20 -12 L-10 -2 L0 -18 L10 -2 L20 -12 L20 10Z" fill="{LGOLD}" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/><circle cy="2" r="3" fill="{VEL}"/>',
    f'<rect x="-4" y="-6" width="8" height="28" rx="2" fill="{DGOLD}" stroke="{INK}" stroke-width="2"/><rect x="-18" y="-20" width="36" height="14" rx="3" fill="#8C8C8C" stroke="{INK}" stroke-width="2"/>',
    f'<path d="M-20 -2 L0 -20 L20 -2 V20 H-20Z" fill="{PARCH}" stroke="{INK}" stroke-width="2.5" stroke-linejoin="round"/><rect x="-6" y="6" width="12" height="14" fill="{VEL}"/><path d="M-22 -2 H22" stroke="{VEL}" stroke-width="4"/>',
]
KINDS = ['bronze', 'silver', 'gold', 'teal', 'silver', 'bronze', 'velvet', 'velvet', 'teal', 'gold', 'bronze', 'gold']
SHAPES = [0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 3]
def trophy(n):
    hi, mid, lo = METALS[KINDS[n]]
    grad = f'''<defs><linearGradient id="m" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="{lo}"/><stop offset="0.35" stop-color="{hi}"/><stop offset="0.7" stop-color="{mid}"/><stop offset="1" stop-color="{lo}"/></linearGradient></defs>'''
    base = f'<rect x="40" y="172" width="80" height="22" rx="4" fill="#4A2A18" stroke="{INK}" stroke-width="3"/><rect x="52" y="177" width="56" height="11" rx="2" fill="{LGOLD}" stroke="{DGOLD}" stroke-width="1.5"/>'
    shape = SHAPES[n]
    if shape == 0:  # a cup with handles
        body = f'''<path d="M36 40 Q26 40 22 56 Q20 74 44 84" fill="none" stroke="{INK}" stroke-width="9"/><path d="M36 40 Q26 40 22 56 Q20 74 44 84" fill="none" stroke="url(#m)" stroke-width="5"/>
<path d="M124 40 Q134 40 138 56 Q140 74 116 84" fill="none" stroke="{INK}" stroke-width="9"/><path d="M124 40 Q134 40 138 56 Q140 74 116 84" fill="none" stroke="url(#m)" stroke-width="5"/>
<path d="M34 26 H126 Q126 96 86 116 V150 L104 170 H56 L74 150 V116 Q34 96 34 26Z" fill="url(#m)" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>
<ellipse cx="80" cy="26" rx="46" ry="8" fill="{hi}" stroke="{INK}" stroke-width="3"/>'''
        cy = 66
    elif shape == 1:  # a medal on a column
        body = f'''<path d="M62 6 L80 60 L98 6" fill="none" stroke="{VEL}" stroke-width="14"/><path d="M66 4 L80 46 L94 4" fill="none" stroke="{PARCH}" stroke-width="3"/>
<rect x="70" y="118" width="20" height="40" fill="url(#m)" stroke="{INK}" stroke-width="3"/><path d="M56 170 L70 156 H90 L104 170Z" fill="url(#m)" stroke="{INK}" stroke-width="3"/>
<circle cx="80" cy="84" r="40" fill="url(#m)" stroke="{INK}" stroke-width="3"/><circle cx="80" cy="84" r="32" fill="none" stroke="{lo}" stroke-width="2"/>'''
        cy = 84
    elif shape == 2:  # a star on a stem
        body = f'''<rect x="72" y="100" width="16" height="56" fill="url(#m)" stroke="{INK}" stroke-width="3"/><path d="M52 170 L66 152 H94 L108 170Z" fill="url(#m)" stroke="{INK}" stroke-width="3"/>
<polygon points="{starpts(80, 66, 62, 28)}" fill="url(#m)" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>'''
        cy = 70
    else:  # the grand cup
        body = f'''<path d="M30 30 Q8 34 12 62 Q16 88 46 94" fill="none" stroke="{INK}" stroke-width="10"/><path d="M30 30 Q8 34 12 62 Q16 88 46 94" fill="none" stroke="url(#m)" stroke-width="6"/>
<path d="M130 30 Q152 34 148 62 Q144 88 114 94" fill="none" stroke="{INK}" stroke-width="10"/><path d="M130 30 Q152 34 148 62 Q144 88 114 94" fill="none" stroke="url(#m)" stroke-width="6"/>
<path d="M28 16 H132 Q132 104 88 122 V146 L110 170 H50 L72 146 V122 Q28 104 28 16Z" fill="url(#m)" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>
<ellipse cx="80" cy="16" rx="52" ry="9" fill="{hi}" stroke="{INK}" stroke-width="3"/><polygon points="{starpts(80, 6, 10, 4)}" fill="{VEL}" stroke="{INK}" stroke-width="1.5"/>'''
        cy = 62
    emblem = f'<g transform="translate(80,{cy}) scale(0.9)">{EMBLEMS[n]}</g>'
    shine = f'<path d="M48 {cy - 20} Q50 {cy + 10} 62 {cy + 28}" stroke="#FFFFFF" stroke-width="4" fill="none" opacity="0.35" stroke-linecap="round"/>'
    return svg(160, 200, grad + base + body + shine + emblem)
for n in range(12):
    w(f'trophy_{n}', trophy(n))
# The room: a cabinet of three shelves in a velvet wall.
shelves = ''.join(f'''<rect x="70" y="{y}" width="660" height="16" fill="#6E4424" stroke="{INK}" stroke-width="2"/><rect x="70" y="{y + 16}" width="660" height="6" fill="#3A2212"/>''' for y in (212, 352, 492))
slots = ''.join(f'<ellipse cx="{x}" cy="{y}" rx="44" ry="6" fill="#000" opacity="0.18"/>' for x in (170, 323, 477, 630) for y in (210, 350, 490))
w('trophy_backdrop', svg(800, 600, f'''<defs><linearGradient id="wall" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{PLUM}"/><stop offset="1" stop-color="#2A0E18"/></linearGradient>
<linearGradient id="back" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{SHADE}"/><stop offset="1" stop-color="{EDGE}"/></linearGradient></defs>
<rect width="800" height="600" fill="url(#wall)"/>{''.join(f'<rect x="{x}" y="0" width="18" height="600" fill="#000" opacity="0.08"/>' for x in range(0, 800, 40))}
<rect x="56" y="82" width="688" height="440" rx="10" fill="#5A341C" stroke="{INK}" stroke-width="4"/>
<rect x="70" y="94" width="660" height="420" fill="url(#back)"/>{slots}{shelves}
<path d="M56 82 Q400 52 744 82" fill="none" stroke="{DGOLD}" stroke-width="5"/>'''))
