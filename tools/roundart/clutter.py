"""The clutter pictures no customer asks for (art/rounds/clutter/<name>.svg):
the everyday odds and ends that pile up in every location, drawn like the
item pictures (64 x 64 view, ink outlines, the palette), most of them large
enough to hide part of what stands behind them."""

STYLE = '<g stroke="#3B2414" stroke-width="2.2" stroke-linejoin="round" stroke-linecap="round">%s</g>'

CLUTTER = {
    "box": '<path d="M6 22 L32 14 L58 22 V54 L32 62 L6 54 Z" fill="#C9A46A"/><path d="M6 22 L32 30 L58 22 M32 30 V62" fill="none"/>'
           '<path d="M18 18 L44 26" fill="none" stroke="#E3CFA3" stroke-width="4"/>',
    "basket": '<path d="M6 28 H58 L52 58 H12 Z" fill="#B07A3A"/><path d="M12 36 H52 M14 46 H50 M22 28 L24 58 M32 28 V58 M42 28 L40 58" '
              'fill="none" stroke="#6B4226" stroke-width="1.6"/><path d="M14 28 C14 6 50 6 50 28" fill="none" stroke-width="4"/>',
    "paperbag": '<path d="M12 16 H52 L56 60 H8 Z" fill="#D8B98A"/><path d="M12 16 L18 10 H46 L52 16" fill="#C9A46A"/>'
                '<path d="M20 26 V34 M44 26 V34" fill="none" stroke="#8A6A3A"/>',
    "jar": '<rect x="14" y="16" width="36" height="44" rx="8" fill="#CFE3E8"/><rect x="16" y="30" width="32" height="28" rx="6" fill="#8E2C3A" opacity="0.85"/>'
           '<rect x="12" y="8" width="40" height="10" rx="3" fill="#D9A441"/><rect x="20" y="36" width="24" height="12" fill="#F4E6C8"/>',
    "cloth": '<path d="M4 40 C12 30 24 34 32 28 C42 22 52 28 60 24 V52 C50 58 40 50 30 56 C20 62 10 54 4 58 Z" fill="#4C9A92"/>'
             '<path d="M10 46 C20 40 30 48 40 42 M14 52 C26 46 38 54 54 46" fill="none" stroke="#2E6E6A"/>',
    "tin": '<ellipse cx="32" cy="18" rx="24" ry="8" fill="#B8AE98"/><path d="M8 18 V50 C8 60 56 60 56 50 V18" fill="#1E2A44"/>'
           '<ellipse cx="32" cy="18" rx="24" ry="8" fill="#B8AE98"/><path d="M10 34 C20 40 44 40 54 34" fill="none" stroke="#D9A441" stroke-width="3"/>',
    "plantpot": '<path d="M16 38 H48 L44 60 H20 Z" fill="#A0523A"/><rect x="14" y="34" width="36" height="8" rx="2" fill="#A0523A"/>'
                '<path d="M32 36 C24 24 14 24 8 16 C18 14 28 20 32 34 C34 20 40 8 52 6 C50 18 42 28 32 36 Z" fill="#2E6E6A"/>',
    "cushion": '<path d="M6 22 C14 18 50 18 58 22 C62 32 62 44 58 52 C50 56 14 56 6 52 C2 44 2 32 6 22 Z" fill="#8E2C3A"/>'
               '<circle cx="32" cy="37" r="3" fill="#F2CF73"/><path d="M12 30 C24 34 40 34 52 30" fill="none" stroke="#4A1C2C"/>',
    "plates": '<ellipse cx="32" cy="48" rx="28" ry="9" fill="#F4E6C8"/><ellipse cx="32" cy="42" rx="28" ry="9" fill="#FFFFFF"/>'
              '<ellipse cx="32" cy="36" rx="28" ry="9" fill="#F4E6C8"/><ellipse cx="32" cy="36" rx="16" ry="4.5" fill="none" stroke="#4C9A92"/>',
    "bowl": '<path d="M4 30 H60 C60 48 48 58 32 58 C16 58 4 48 4 30 Z" fill="#2E6E6A"/><ellipse cx="32" cy="30" rx="28" ry="6" fill="#4C9A92"/>'
            '<path d="M14 42 C22 46 42 46 50 42" fill="none" stroke="#F2CF73" stroke-width="3"/>',
    "rope": '<ellipse cx="32" cy="44" rx="26" ry="14" fill="#D9A441"/><ellipse cx="32" cy="40" rx="18" ry="9" fill="none" stroke="#A8741F" stroke-width="3"/>'
            '<ellipse cx="32" cy="38" rx="9" ry="4" fill="#A8741F"/><path d="M56 46 C62 52 58 60 50 60" fill="none" stroke="#A8741F" stroke-width="3"/>',
    "towel": '<rect x="8" y="22" width="48" height="34" rx="4" fill="#F4E6C8"/><path d="M8 30 H56 M8 48 H56" fill="none" stroke="#8E2C3A" stroke-width="3"/>'
             '<rect x="8" y="16" width="48" height="10" rx="3" fill="#E3CFA3"/>',
}


def svg(name):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="72" height="72" '
            'viewBox="0 0 64 64">\n' + STYLE % CLUTTER[name] + '\n</svg>\n')
