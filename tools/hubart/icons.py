# The location glyphs and the palette shared by the hub's pictures (blitz mode,
# the trophy room, the scrapbook).
# 48x48 location glyphs, palette colours only.
INK="#3B2414"; PLUM="#4A1C2C"; VEL="#8E2C3A"; NIGHT="#1E2A44"; PARCH="#F4E6C8"; SHADE="#E3CFA3"; EDGE="#B89868"
GOLD="#D9A441"; LGOLD="#F2CF73"; DGOLD="#A8741F"; TEAL="#2E6E6A"; LTEAL="#4C9A92"; GREY="#B8AE98"
ICONS = {
1: f'<ellipse cx="24" cy="26" rx="17" ry="13" fill="{LGOLD}" stroke="{INK}" stroke-width="2.5"/><path d="M9 26 Q24 17 39 26" fill="none" stroke="{DGOLD}" stroke-width="2"/><path d="M24 13 Q30 4 38 6 Q33 13 24 13Z" fill="{TEAL}" stroke="{INK}" stroke-width="2"/>',
2: f'<circle cx="13" cy="30" r="9" fill="none" stroke="{INK}" stroke-width="3"/><circle cx="35" cy="30" r="9" fill="none" stroke="{INK}" stroke-width="3"/><path d="M13 30 L21 17 L33 17 L35 30 M21 17 L24 30 L33 17 M19 12 L25 12" fill="none" stroke="{VEL}" stroke-width="3" stroke-linejoin="round"/>',
3: f'<path d="M15 22 L24 44 L33 22Z" fill="{GOLD}" stroke="{INK}" stroke-width="2.5" stroke-linejoin="round"/><circle cx="24" cy="17" r="10" fill="#F2B8C6" stroke="{INK}" stroke-width="2.5"/><circle cx="24" cy="7" r="3" fill="{VEL}"/>',
4: f'<circle cx="24" cy="24" r="19" fill="{NIGHT}" stroke="{INK}" stroke-width="2"/><circle cx="24" cy="24" r="13" fill="none" stroke="#3A4A6A" stroke-width="1.5"/><circle cx="24" cy="24" r="7" fill="{VEL}"/><circle cx="24" cy="24" r="2" fill="{PARCH}"/>',
5: f'<circle cx="15" cy="17" r="9" fill="{GOLD}" stroke="{INK}" stroke-width="2.5"/><circle cx="15" cy="17" r="3.5" fill="{PARCH}" stroke="{INK}" stroke-width="1.5"/><path d="M22 23 L40 41 M33 34 L37 30 M37 38 L41 34" stroke="{INK}" stroke-width="4" stroke-linecap="round"/>',
6: f'<rect x="9" y="8" width="30" height="34" rx="2" fill="{PARCH}" stroke="{INK}" stroke-width="2.5"/><rect x="13" y="12" width="22" height="7" fill="{INK}"/><path d="M13 24 H35 M13 29 H35 M13 34 H28" stroke="{EDGE}" stroke-width="2.5"/>',
7: f'<path d="M8 27 Q8 16 24 16 Q40 16 40 27Z" fill="{GOLD}" stroke="{INK}" stroke-width="2.5"/><rect x="7" y="28" width="34" height="5" rx="2" fill="{VEL}" stroke="{INK}" stroke-width="2"/><path d="M8 35 H40 Q40 42 24 42 Q8 42 8 35Z" fill="{DGOLD}" stroke="{INK}" stroke-width="2.5"/>',
8: f'<rect x="5" y="12" width="7" height="30" rx="2" fill="{DGOLD}" stroke="{INK}" stroke-width="2.5"/><rect x="12" y="26" width="31" height="10" rx="2" fill="{PARCH}" stroke="{INK}" stroke-width="2.5"/><rect x="14" y="19" width="11" height="7" rx="3" fill="{PARCH}" stroke="{INK}" stroke-width="2"/><path d="M23 25 H43 V36 H23 Z" fill="{VEL}" stroke="{INK}" stroke-width="2.5" stroke-linejoin="round"/><path d="M27 29 H39" stroke="{PLUM}" stroke-width="1.5"/><path d="M40 36 V43 M12 36 V43" stroke="{INK}" stroke-width="3"/>',
9: f'<path d="M24 9 V3" stroke="{INK}" stroke-width="2"/><path d="M24 2.5 L33 5.5 L24 8.5 Z" fill="{VEL}" stroke="{INK}" stroke-width="1"/><path d="M5 41 L24 9 L43 41 Z" fill="{TEAL}" stroke="{INK}" stroke-width="2.5" stroke-linejoin="round"/><path d="M24 9 L17 41 H31 Z" fill="{LTEAL}" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/><path d="M24 24 V41" stroke="{INK}" stroke-width="1.5"/><path d="M2 42 H46" stroke="{INK}" stroke-width="2.5" stroke-linecap="round"/>',
10: f'<path d="M17 8 H31 L29 16 Q38 22 35 34 Q32 44 24 44 Q16 44 13 34 Q10 22 19 16Z" fill="{LTEAL}" stroke="{INK}" stroke-width="2.5" stroke-linejoin="round"/><path d="M16 28 Q24 33 32 28" fill="none" stroke="{PARCH}" stroke-width="2.5"/>',
11: f'<rect x="17" y="6" width="14" height="36" rx="6" fill="{PARCH}" stroke="{INK}" stroke-width="2.5"/><path d="M18 12 L30 18 M18 20 L30 26 M18 28 L30 34" stroke="{VEL}" stroke-width="3.5"/><rect x="14" y="3" width="20" height="5" rx="2" fill="{GOLD}" stroke="{INK}" stroke-width="2"/><rect x="14" y="41" width="20" height="5" rx="2" fill="{GOLD}" stroke="{INK}" stroke-width="2"/>',
12: f'<rect x="7" y="5" width="34" height="6" rx="1.5" fill="{DGOLD}" stroke="{INK}" stroke-width="2"/><rect x="9" y="11" width="30" height="29" fill="{GOLD}" stroke="{INK}" stroke-width="2.5"/><path d="M24 11 V40" stroke="{INK}" stroke-width="2"/><rect x="12" y="14" width="9" height="23" rx="1" fill="none" stroke="{DGOLD}" stroke-width="1.5"/><rect x="27" y="14" width="9" height="23" rx="1" fill="none" stroke="{DGOLD}" stroke-width="1.5"/><circle cx="21" cy="26" r="1.8" fill="{INK}"/><circle cx="27" cy="26" r="1.8" fill="{INK}"/><path d="M11 40 V45 M37 40 V45" stroke="{INK}" stroke-width="3"/>',
13: f'<circle cx="24" cy="24" r="18" fill="{GREY}" stroke="{INK}" stroke-width="2.5"/><text x="24" y="33" font-family="DejaVu Serif" font-weight="bold" font-size="26" text-anchor="middle" fill="{PARCH}">?</text>',
}
NAMES = {1:"Lemonade Stand",2:"Bicycle Shop",3:"Ice-Cream Parlour",4:"Record Shop",5:"Locksmith's",6:"Newsstand",7:"Drive-In Diner",8:"Dormitory",9:"Summer Camp",10:"Curio Cabinet",11:"Barber Shop",12:"Cupboard"}
def icon(n, x, y, size=48):
    s = size/48.0
    return f'<g transform="translate({x},{y}) scale({s})">{ICONS[n]}</g>'
def svg(w, h, body):
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n{body}\n</svg>\n'
