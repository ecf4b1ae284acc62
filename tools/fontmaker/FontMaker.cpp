// fontmaker: draws a bitmap font for the engine from a TrueType font.
//
//   fontmaker --font FILE.ttf --size PIXELS --out FOLDER/NAME
//             [--outline PIXELS] [--chars TEXT] [--width ATLAS_WIDTH]
//             [--narrow PERCENT] [--wide TEXT] [--figure TEXT]
//             [--spacing PIXELS]
//
// Writes FOLDER/NAME.xml (the font description: glyph metrics under "font",
// kerning pairs under "newkerning", and the "layers" list) and one picture
// per layer: FOLDER/NAME_fill.png (white glyphs, coverage as alpha) and,
// with --outline, FOLDER/NAME_outline.png (the glyphs grown by the outline
// width, drawn black under the fill). File names are written in lower case.
// --narrow draws the glyphs, their advances and kerning at that share of
// their width (100, the default, keeps the face's own): a font that is
// shown squeezed in height keeps the proportions of its face. --wide names
// characters that keep their whole width in a narrowed font (a dash that
// stands for a missing figure, drawn too thin to read when narrowed).
// --figure names characters drawn as wide as a figure: each advances as
// far as the figure zero, drawn in the middle of that room at the largest
// share of its width (its whole width at most) that leaves a pixel free on
// either side; so a placeholder such as "--:--" takes the room of a time,
// no more.
// --spacing sets the font's own letter spacing ("charspacing"), the pixels
// every label of the font leaves after each letter (0 by default).
//
// Glyph cells: every glyph has its cell (column ix, row iy) in a grid that
// is the same in every layer; a layer of padding p holds the cell at
// (sx + 2p*ix, sy + 2p*iy) with size (sw + 2p, sh + 2p), where sx, sy are the
// positions in the unpadded layer.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include "engine/core/StringConversion.h"
#include "engine/core/UTF8Iterator.h"

namespace {

struct Glyph {
    uint32_t codePoint = 0;
    int width = 0;   // bitmap size
    int height = 0;
    int advance = 0; // pixels
    int bearingX = 0;
    int bearingY = 0; // from the line top
    std::vector<uint8_t> coverage;
    int sx = 0, sy = 0, ix = 0, iy = 0;
};

struct Options {
    std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    int size = 20;
    int outline = 0;
    int atlasWidth = 512;
    int narrow = 100;
    int spacing = 0;
    std::string out;
    std::string extraChars;
    std::string wideChars;
    std::string figureChars;
};

// One gap pixel between cells keeps bilinear sampling from bleeding.
const int GAP = 1;

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& alpha)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &row[static_cast<std::size_t>(x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = alpha[static_cast<std::size_t>(y) * width + x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// The coverage grown by radius pixels (a disc), in a picture larger by
// radius on each side.
std::vector<uint8_t> grow(const Glyph& g, int radius)
{
    int w = g.width + 2 * radius, h = g.height + 2 * radius;
    std::vector<uint8_t> out(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int best = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    if (dx * dx + dy * dy > radius * radius + radius)
                        continue;
                    int sx = x - radius + dx, sy = y - radius + dy;
                    if (sx < 0 || sy < 0 || sx >= g.width || sy >= g.height)
                        continue;
                    best = std::max<int>(best, g.coverage[static_cast<std::size_t>(sy) * g.width + sx]);
                }
            }
            out[static_cast<std::size_t>(y) * w + x] = static_cast<uint8_t>(best);
        }
    }
    return out;
}

// Draws every glyph of the layer of padding p into one picture.
bool writeLayer(const std::string& path, const std::vector<Glyph>& glyphs, int padding, int unpaddedWidth,
                int unpaddedHeight, int columns, int rows)
{
    int width = unpaddedWidth + 2 * padding * columns;
    int height = unpaddedHeight + 2 * padding * rows;
    std::vector<uint8_t> alpha(static_cast<std::size_t>(width) * height, 0);
    for (const Glyph& g : glyphs) {
        std::vector<uint8_t> cell = padding > 0 ? grow(g, padding) : g.coverage;
        int cw = g.width + 2 * padding, ch = g.height + 2 * padding;
        int ox = g.sx + 2 * padding * g.ix, oy = g.sy + 2 * padding * g.iy;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                alpha[static_cast<std::size_t>(oy + y) * width + ox + x] = cell[static_cast<std::size_t>(y) * cw + x];
    }
    return writePng(path, width, height, alpha);
}

// The glyph just rendered into the face's slot, measured from the line top.
Glyph renderedGlyph(FT_Face face, uint32_t codePoint, int ascender)
{
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    Glyph g;
    g.codePoint = codePoint;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    g.bearingX = face->glyph->bitmap_left;
    g.bearingY = ascender - face->glyph->bitmap_top;
    g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
        std::memcpy(&g.coverage[static_cast<std::size_t>(y) * g.width], bitmap.buffer + y * bitmap.pitch,
                    static_cast<std::size_t>(g.width));
    return g;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: fontmaker --out FOLDER/NAME [--font FILE.ttf] [--size PIXELS] [--outline PIXELS]\n"
                 "                 [--chars TEXT] [--width ATLAS_WIDTH] [--narrow PERCENT] [--wide TEXT]\n"
                 "                 [--figure TEXT] [--spacing PIXELS]\n");
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        std::string value = argv[++i];
        if (arg == "--font")
            options.fontFile = value;
        else if (arg == "--size")
            options.size = std::atoi(value.c_str());
        else if (arg == "--outline")
            options.outline = std::atoi(value.c_str());
        else if (arg == "--chars")
            options.extraChars = value;
        else if (arg == "--width")
            options.atlasWidth = std::atoi(value.c_str());
        else if (arg == "--narrow")
            options.narrow = std::atoi(value.c_str());
        else if (arg == "--wide")
            options.wideChars = value;
        else if (arg == "--figure")
            options.figureChars = value;
        else if (arg == "--spacing")
            options.spacing = std::atoi(value.c_str());
        else if (arg == "--out")
            options.out = value;
        else {
            usage();
            return 2;
        }
    }
    if (options.out.empty() || options.size < 4 || options.size > 256 || options.outline < 0 ||
        options.outline > 16 || options.atlasWidth < 64 || options.narrow < 10 || options.narrow > 100 ||
        options.spacing < 0 || options.spacing > 16) {
        usage();
        return 2;
    }
    std::string folder, name = options.out;
    std::size_t slash = options.out.find_last_of('/');
    if (slash != std::string::npos) {
        folder = options.out.substr(0, slash + 1);
        name = options.out.substr(slash + 1);
    }
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });

    // Printable ASCII (the space becomes "spacewidth"), the printable
    // characters of Latin-1 (accented letters, signs and punctuation; not
    // the no-break space or the soft hyphen), the euro sign, the ellipsis,
    // typographic quotes and whatever --chars adds.
    std::vector<uint32_t> wanted;
    for (uint32_t c = 0x21; c < 0x7F; ++c)
        wanted.push_back(c);
    for (uint32_t c = 0xA1; c <= 0xFF; ++c) {
        if (c != 0xAD)
            wanted.push_back(c);
    }
    for (uint32_t c : {0x20ACu, 0x2026u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du})
        wanted.push_back(c);
    for (Kb2::UTF8Iterator it(options.extraChars); !it.atEnd(); it.next()) {
        uint32_t c = it.codePoint();
        if (c > 0x20 && std::find(wanted.begin(), wanted.end(), c) == wanted.end())
            wanted.push_back(c);
    }

    const FT_UInt narrowWidth = static_cast<FT_UInt>(std::max(1, (options.size * options.narrow + 50) / 100));
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "fontmaker: FreeType could not start\n");
        return 1;
    }
    if (FT_New_Face(library, options.fontFile.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, narrowWidth, static_cast<FT_UInt>(options.size)) != 0) {
        std::fprintf(stderr, "fontmaker: cannot read %s\n", options.fontFile.c_str());
        return 1;
    }
    int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    int descender = static_cast<int>(face->size->metrics.descender >> 6);
    int lineHeight = static_cast<int>((face->size->metrics.height + 32) >> 6);

    int spaceWidth = options.size / 3;
    if (FT_Load_Char(face, ' ', FT_LOAD_DEFAULT) == 0)
        spaceWidth = static_cast<int>((face->glyph->advance.x + 32) >> 6);

    std::vector<uint32_t> wide, figure;
    for (Kb2::UTF8Iterator it(options.wideChars); !it.atEnd(); it.next())
        wide.push_back(it.codePoint());
    for (Kb2::UTF8Iterator it(options.figureChars); !it.atEnd(); it.next())
        figure.push_back(it.codePoint());
    // The advance of the figure zero in the font as drawn (-1 without one).
    int figureAdvance = -1;
    if (!figure.empty()) {
        FT_UInt zero = FT_Get_Char_Index(face, '0');
        if (zero == 0 || FT_Load_Glyph(face, zero, FT_LOAD_DEFAULT) != 0) {
            std::fprintf(stderr, "fontmaker: --figure needs the figure zero in %s\n", options.fontFile.c_str());
            return 1;
        }
        figureAdvance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    // The pixel width at which the glyph's ink leaves a pixel free on
    // either side of a figure's advance: the largest from the whole width
    // down.
    const auto figureWidth = [&](FT_UInt index) {
        for (int width = options.size; width > 1; --width) {
            if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(options.size)) == 0 &&
                FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0 &&
                static_cast<int>(face->glyph->bitmap.width) + 2 <= figureAdvance)
                return static_cast<FT_UInt>(width);
        }
        return static_cast<FT_UInt>(1);
    };
    std::vector<Glyph> glyphs;
    for (uint32_t c : wanted) {
        FT_UInt index = FT_Get_Char_Index(face, c);
        const bool asFigure = index != 0 && std::find(figure.begin(), figure.end(), c) != figure.end();
        const bool whole = !asFigure && std::find(wide.begin(), wide.end(), c) != wide.end();
        if (asFigure)
            FT_Set_Pixel_Sizes(face, figureWidth(index), static_cast<FT_UInt>(options.size));
        else if (whole)
            FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(options.size), static_cast<FT_UInt>(options.size));
        const bool loaded = index != 0 && FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0;
        if (loaded)
            glyphs.push_back(renderedGlyph(face, c, ascender));
        if (loaded && asFigure) {
            // A figure's advance, the ink in its middle.
            Glyph& g = glyphs.back();
            g.advance = figureAdvance;
            g.bearingX = (figureAdvance - g.width) / 2;
        }
        if (asFigure || whole)
            FT_Set_Pixel_Sizes(face, narrowWidth, static_cast<FT_UInt>(options.size));
    }

    // Rows of cells, left to right; a row ends where the widest (outlined)
    // layer would pass the atlas width.
    int x = 0, y = 0, rowHeight = 0, column = 0, row = 0, columns = 0, usedWidth = 0;
    for (Glyph& g : glyphs) {
        int paddedRight = x + g.width + 2 * options.outline * (column + 1);
        if (column > 0 && paddedRight > options.atlasWidth) {
            y += rowHeight + GAP;
            x = 0;
            rowHeight = 0;
            column = 0;
            ++row;
        }
        g.sx = x;
        g.sy = y;
        g.ix = column;
        g.iy = row;
        x += g.width + GAP;
        usedWidth = std::max(usedWidth, x);
        rowHeight = std::max(rowHeight, g.height);
        ++column;
        columns = std::max(columns, column);
    }
    int usedHeight = y + rowHeight;
    int rows = row + 1;

    std::string fillName = name + "_fill.png", outlineName = name + "_outline.png";
    if (!writeLayer(folder + fillName, glyphs, 0, usedWidth, usedHeight, columns, rows) ||
        (options.outline > 0 &&
         !writeLayer(folder + outlineName, glyphs, options.outline, usedWidth, usedHeight, columns, rows))) {
        std::fprintf(stderr, "fontmaker: cannot write the layer pictures in '%s'\n", folder.c_str());
        return 1;
    }

    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    xml += "<!-- Made by tools/fontmaker from " + options.fontFile.substr(options.fontFile.find_last_of('/') + 1) +
           " at " + std::to_string(options.size) + " pixels" +
           (options.narrow != 100 ? ", " + std::to_string(options.narrow) + " per cent of its width" : std::string()) +
           (options.narrow != 100 && !options.wideChars.empty() ? " (" + options.wideChars + " whole)"
                                                                : std::string()) +
           (!options.figureChars.empty() ? " (" + options.figureChars + " as wide as a figure)" : std::string()) +
           ". -->\n<root>\n";
    xml += "  <Node id=\"font\" lineheight=\"" + std::to_string(lineHeight) + "\" baseline=\"" +
           std::to_string(ascender) + "\" spacewidth=\"" + std::to_string(spaceWidth) + "\" charspacing=\"" +
           std::to_string(options.spacing) + "\">\n";
    xml += "    <Vector id=\"chars\">\n";
    for (const Glyph& g : glyphs) {
        xml += "      <Glyph c=\"#" + Kb2::intToHexString(g.codePoint, 0) + "\" sx=\"" + std::to_string(g.sx) + "\" sy=\"" +
               std::to_string(g.sy) + "\" sw=\"" + std::to_string(g.width) + "\" sh=\"" + std::to_string(g.height) +
               "\" width=\"" + std::to_string(g.advance) + "\" ix=\"" + std::to_string(g.ix) + "\" iy=\"" +
               std::to_string(g.iy) + "\" bx=\"" + std::to_string(g.bearingX) + "\" by=\"" +
               std::to_string(g.bearingY) + "\"/>\n";
    }
    xml += "    </Vector>\n";
    if (FT_HAS_KERNING(face)) {
        // One entry per left character and amount: "#41;#56;#57;".
        std::map<std::pair<int, uint32_t>, std::string> groups;
        for (const Glyph& left : glyphs) {
            for (const Glyph& right : glyphs) {
                FT_Vector kerning;
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left.codePoint),
                                   FT_Get_Char_Index(face, right.codePoint), FT_KERNING_DEFAULT, &kerning) != 0)
                    continue;
                int amount = static_cast<int>(std::lround(kerning.x / 64.0));
                if (amount != 0)
                    groups[{amount, left.codePoint}] += "#" + Kb2::intToHexString(right.codePoint, 0) + ";";
            }
        }
        if (!groups.empty()) {
            xml += "    <Vector id=\"newkerning\">\n";
            for (const auto& entry : groups)
                xml += "      <Pair width=\"" + std::to_string(entry.first.first) + "\" chars=\"#" +
                       Kb2::intToHexString(entry.first.second, 0) + ";" + entry.second + "\"/>\n";
            xml += "    </Vector>\n";
        }
    }
    xml += "  </Node>\n  <Vector id=\"layers\">\n";
    xml += "    <Layer image=\"" + fillName + "\" color=\"#ffffffff\" padding=\"0\"/>\n";
    if (options.outline > 0)
        xml += "    <Layer image=\"" + outlineName + "\" color=\"#ff000000\" padding=\"" +
               std::to_string(options.outline) + "\"/>\n";
    xml += "  </Vector>\n</root>\n";
    (void)descender;

    std::string xmlPath = folder + name + ".xml";
    FILE* file = std::fopen(xmlPath.c_str(), "wb");
    if (!file || std::fwrite(xml.data(), 1, xml.size(), file) != xml.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "fontmaker: cannot write %s\n", xmlPath.c_str());
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    std::printf("fontmaker: %zu glyphs, %s\n", glyphs.size(), xmlPath.c_str());
    return 0;
}
