# Writes the SVG source of the trophy room's backdrop into the folder given.
# The trophies themselves are the award dialog's pictures (tools/make-rounds).
import os, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from icons import *
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def w(name, text):
    open(os.path.join(out, name + '.svg'), 'w').write(text)
# The room: a cabinet of three shelves in a velvet wall; on the cabinet's
# arc a plaque for the player's name (the label "LABEL_Player_Name", 280
# wide from x 260, at y 56).
shelves = ''.join(f'''<rect x="70" y="{y}" width="660" height="16" fill="#6E4424" stroke="{INK}" stroke-width="2"/><rect x="70" y="{y + 16}" width="660" height="6" fill="#3A2212"/>''' for y in (212, 352, 492))
slots = ''.join(f'<ellipse cx="{x}" cy="{y}" rx="44" ry="6" fill="#000" opacity="0.18"/>' for x in (170, 323, 477, 630) for y in (210, 350, 490))
w('trophy_backdrop', svg(800, 600, f'''<defs><linearGradient id="wall" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{PLUM}"/><stop offset="1" stop-color="#2A0E18"/></linearGradient>
<linearGradient id="back" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{SHADE}"/><stop offset="1" stop-color="{EDGE}"/></linearGradient></defs>
<rect width="800" height="600" fill="url(#wall)"/>{''.join(f'<rect x="{x}" y="0" width="18" height="600" fill="#000" opacity="0.08"/>' for x in range(0, 800, 40))}
<rect x="56" y="82" width="688" height="440" rx="10" fill="#5A341C" stroke="{INK}" stroke-width="4"/>
<rect x="70" y="94" width="660" height="420" fill="url(#back)"/>{slots}{shelves}
<path d="M56 82 Q400 52 744 82" fill="none" stroke="{DGOLD}" stroke-width="5"/>
<rect x="250" y="49" width="300" height="32" rx="9" fill="#3A2212" stroke="{DGOLD}" stroke-width="3"/>'''))
