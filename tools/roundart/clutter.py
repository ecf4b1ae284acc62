"""The clutter pictures no customer asks for (art/rounds/clutter/<name>.svg):
the everyday odds and ends that pile up in every location, drawn like the
item pictures (64 x 64 view, ink outlines, the palette), most of them large
enough to hide part of what stands behind them."""

STYLE = '<g stroke="#3B2414" stroke-width="2.2" stroke-linejoin="round" stroke-linecap="round">%s</g>'

CLUTTER = {
    "box": '<path d="M6 22 L32 14 L58 22 V54 L32 62 L6 54 Z" fill="#C9A46A"/><path d="M6 22 L32 30 L58 22 M32 30 V62" fill="none"/>'
           '<path d="M18 18 L44 26" fill="none" stroke="#E3CFA3" stroke-width="4"/>',
    "hamper": '<path d="M6 28 H58 L52 58 H12 Z" fill="#B07A3A"/><path d="M12 36 H52 M14 46 H50 M22 28 L24 58 M32 28 V58 M42 28 L40 58" '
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
    "bookstack": '<rect x="8" y="44" width="50" height="12" rx="2" fill="#2E6E6A"/><rect x="12" y="32" width="42" height="12" rx="2" fill="#8E2C3A"/>'
                 '<rect x="6" y="20" width="46" height="12" rx="2" fill="#D9A441"/><path d="M14 50 H52 M18 38 H48 M12 26 H46" fill="none" '
                 'stroke="#F4E6C8" stroke-width="1.6"/>',
    "crate": '<rect x="6" y="18" width="52" height="40" fill="#B07A3A"/><path d="M6 31 H58 M6 44 H58" fill="none" stroke="#6B4226" stroke-width="1.8"/>'
             '<path d="M6 18 L58 58 M58 18 L6 58" fill="none" stroke="#6B4226" stroke-width="1.4" opacity="0.6"/><rect x="6" y="14" width="52" height="6" fill="#A8741F"/>',
    "sack": '<path d="M16 20 C10 30 8 46 12 56 C20 62 44 62 52 56 C56 46 54 30 48 20 Z" fill="#D8B98A"/>'
            '<path d="M18 20 C24 14 40 14 46 20 L42 12 C36 16 28 16 22 12 Z" fill="#C9A46A"/><path d="M16 20 H48" stroke="#8E2C3A" stroke-width="3"/>'
            '<path d="M22 36 C28 40 36 40 42 36" fill="none" stroke="#A8741F" stroke-width="1.6"/>',
    "hatbox": '<ellipse cx="32" cy="48" rx="26" ry="10" fill="#4C9A92"/><path d="M6 26 V48 C6 60 58 60 58 48 V26 Z" fill="#4C9A92"/>'
              '<ellipse cx="32" cy="26" rx="27" ry="10" fill="#F4E6C8"/><path d="M8 40 C18 48 46 48 56 40" fill="none" stroke="#8E2C3A" stroke-width="4"/>'
              '<path d="M26 18 C30 10 34 10 38 18" fill="none" stroke="#8E2C3A" stroke-width="3"/>',
    "suitcase": '<rect x="6" y="22" width="52" height="34" rx="5" fill="#8E2C3A"/><path d="M24 22 V14 H40 V22" fill="none" stroke-width="3.5"/>'
                '<path d="M18 22 V56 M46 22 V56" stroke="#D9A441" stroke-width="3"/><rect x="28" y="34" width="8" height="6" rx="1" fill="#D9A441"/>',
    "tray": '<path d="M4 44 L10 56 H54 L60 44 Z" fill="#B8AE98"/><path d="M4 44 H60" stroke-width="2.4"/>'
            '<path d="M14 50 H50" stroke="#FFFFFF" stroke-width="2" opacity="0.7"/><path d="M2 44 C0 38 6 36 8 42 M62 44 C64 38 58 36 56 42" fill="none"/>',
    "towel": '<rect x="8" y="22" width="48" height="34" rx="4" fill="#F4E6C8"/><path d="M8 30 H56 M8 48 H56" fill="none" stroke="#8E2C3A" stroke-width="3"/>'
             '<rect x="8" y="16" width="48" height="10" rx="3" fill="#E3CFA3"/>',
}


def svg(name):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="72" height="72" '
            'viewBox="0 0 64 64">\n' + STYLE % CLUTTER[name] + '\n</svg>\n')
