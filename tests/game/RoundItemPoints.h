// Where to click the items of a story location's round in the real game:
// the requested items' points worked out from the round's scene
// description (data/scenes/rounds.xml) and its item pictures, for the
// end-to-end tests that play rounds with an input file.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/GameProgram.h"
#include "tests/game/ItemPoints.h"
#include "tests/support/PngPictures.h"

namespace RoundItemPoints {

using ItemPoints::block;
using ItemPoints::dataFile;
using ItemPoints::value;

struct Point {
    int x, y;
    int group;
};

// A part of the screen (left, top, right, bottom; right and bottom outside).
struct Area {
    int left, top, right, bottom;
    bool holds(int x, int y) const { return x >= left && y >= top && x < right && y < bottom; }
};

// A point of each requested item ("findableItemType" 2) of the location:
// the opaque pixel of its picture nearest the picture's middle, placed as
// the scene puts the picture (top left at x, y, scaled). With an area to
// avoid, the points lie outside it; an item wholly inside has none.
inline std::vector<Point> requestedItemPoints(const std::string& code, const Area& avoid = Area{0, 0, 0, 0})
{
    const std::string scene = block(dataFile("scenes/rounds.xml"), "<SceneGame id=\"" + code + "\">", "</SceneGame>");
    const std::string section =
        block(dataFile("properties/round_locations.xml"), "<Section name=\"" + code + "\">", "</Section>");
    std::vector<Point> points;
    size_t at = 0;
    while ((at = scene.find("<FindableItem ", at)) != std::string::npos) {
        const std::string item = scene.substr(at, scene.find("</FindableItem>", at) - at);
        at += item.size();
        if (value(item, "findableItemType") != "2")
            continue;
        const std::string image = value(item, "image");
        const std::string entry = "<Image id=\"" + image + "\" file=\"";
        const size_t file = section.find(entry);
        if (file == std::string::npos)
            continue;
        const size_t from = file + entry.size();
        const std::string path = std::string(KB2_SOURCE_DIR) + "/data/" + section.substr(from, section.find('"', from) - from);
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!PngTest::readPng(path, pixels, width, height))
            continue;
        // The opaque pixel deepest inside the picture (the largest square
        // around it all opaque), the nearest to the middle among those.
        auto opaque = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < width && y < height &&
                   (pixels[static_cast<size_t>(y) * width + x] >> 24) >= 200;
        };
        const std::string scaleText = value(item, "scale");
        const double scale = scaleText.empty() ? 1.0 : std::atof(scaleText.c_str());
        const int left = std::atoi(value(item, "x").c_str());
        const int top = std::atoi(value(item, "y").c_str());
        auto screenX = [&](int x) { return static_cast<int>(left + x * scale + 0.5); };
        auto screenY = [&](int y) { return static_cast<int>(top + y * scale + 0.5); };
        int bestX = -1, bestY = -1, bestDepth = -1;
        double best = 1e9;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!opaque(x, y) || avoid.holds(screenX(x), screenY(y)))
                    continue;
                int depth = -1;
                while (depth < width) {
                    const int k = depth + 1;
                    bool solid = true;
                    for (int dy = -k; dy <= k && solid; ++dy)
                        for (int dx = -k; dx <= k && solid; ++dx)
                            solid = opaque(x + dx, y + dy);
                    if (!solid)
                        break;
                    depth = k;
                }
                const double d = std::hypot(x - width / 2.0, y - height / 2.0);
                if (depth > bestDepth || (depth == bestDepth && d < best)) {
                    bestDepth = depth;
                    best = d;
                    bestX = x;
                    bestY = y;
                }
            }
        if (bestX < 0)
            continue;
        points.push_back(Point{screenX(bestX), screenY(bestY), std::atoi(value(item, "groupIDnum").c_str())});
    }
    return points;
}

} // namespace RoundItemPoints
