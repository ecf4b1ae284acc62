// Where to click the items of a story location's round in the real game:
// the requested items' points worked out from the round's scene
// description (data/scenes/rounds.xml), its item pictures and the items'
// clickable areas, for the end-to-end tests that play rounds with an input
// file. Items are placed as the game places them: scaled and turned about
// their centre when the description says "pivotpoint" "center", and drawn
// in the description's order, so a later item hides what lies under it.
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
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
    int item = -1; // the item's place among the scene's FindableItems
};

// A part of the screen (left, top, right, bottom; right and bottom outside).
struct Area {
    int left, top, right, bottom;
    bool holds(int x, int y) const { return x >= left && y >= top && x < right && y < bottom; }
};

// A picture's pixels (ARGB), read once per file.
struct Picture {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    int alpha(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height ? static_cast<int>(pixels[static_cast<size_t>(y) * width + x] >> 24)
                                                             : 0;
    }
    // The first channel of a grey mask (red of the ARGB read).
    int level(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height
                   ? static_cast<int>((pixels[static_cast<size_t>(y) * width + x] >> 16) & 0xFF)
                   : 0;
    }
};

// One FindableItem of a round scene, placed.
struct Placed {
    std::string name; // the node's name ("item_3", "clutter_12", "hint_1")
    int type = 0;
    int group = -1;
    bool visible = true;
    double left = 0, top = 0, scale = 1, angle = 0, pivotX = 0, pivotY = 0;
    const Picture* picture = nullptr;
    const Picture* mask = nullptr;

    // Screen point of the picture's point (x, y).
    void toScreen(double x, double y, double& sx, double& sy) const
    {
        const double dx = (x - pivotX) * scale, dy = (y - pivotY) * scale;
        sx = left + pivotX + std::cos(angle) * dx - std::sin(angle) * dy;
        sy = top + pivotY + std::sin(angle) * dx + std::cos(angle) * dy;
    }
    // The picture's pixel under a screen point.
    void toPicture(double sx, double sy, int& x, int& y) const
    {
        const double dx = sx - left - pivotX, dy = sy - top - pivotY;
        const double px = (std::cos(angle) * dx + std::sin(angle) * dy) / scale + pivotX;
        const double py = (-std::sin(angle) * dx + std::cos(angle) * dy) / scale + pivotY;
        x = static_cast<int>(std::floor(px));
        y = static_cast<int>(std::floor(py));
    }
    // Whether a click at the screen point could land on this item: any
    // visible pixel of its picture, or its clickable area.
    bool mayTake(double sx, double sy) const
    {
        int x = 0, y = 0;
        toPicture(sx, sy, x, y);
        return visible && picture && (picture->alpha(x, y) > 2 || (mask && mask->level(x, y) >= 128));
    }
};

// The FindableItems of a location's round scene, in drawing order; the
// pictures they name are read into `pictures`.
inline std::vector<Placed> placedItems(const std::string& code, std::map<std::string, Picture>& pictures)
{
    const std::string scene = block(dataFile("scenes/rounds.xml"), "<SceneGame id=\"" + code + "\">", "</SceneGame>");
    const std::string section =
        block(dataFile("properties/round_locations.xml"), "<Section name=\"" + code + "\">", "</Section>");
    const auto load = [&](const std::string& entry) -> const Picture* {
        const size_t file = section.find(entry);
        if (file == std::string::npos)
            return nullptr;
        const size_t from = file + entry.size();
        const std::string path = std::string(KB2_SOURCE_DIR) + "/data/" + section.substr(from, section.find('"', from) - from);
        auto found = pictures.find(path);
        if (found == pictures.end()) {
            Picture picture;
            if (!PngTest::readPng(path, picture.pixels, picture.width, picture.height))
                return nullptr;
            found = pictures.emplace(path, picture).first;
        }
        return &found->second;
    };
    std::vector<Placed> items;
    size_t at = 0;
    while ((at = scene.find("<FindableItem ", at)) != std::string::npos) {
        const std::string item = scene.substr(at, scene.find("</FindableItem>", at) - at);
        at += item.size();
        Placed placed;
        const size_t id = item.find("id=\"") + 4;
        placed.name = item.substr(id, item.find('"', id) - id);
        placed.type = std::atoi(value(item, "findableItemType").c_str());
        placed.group = std::atoi(value(item, "groupIDnum").c_str());
        placed.visible = value(item, "visible") != "false";
        placed.left = std::atoi(value(item, "x").c_str());
        placed.top = std::atoi(value(item, "y").c_str());
        const std::string scale = value(item, "scale");
        placed.scale = scale.empty() ? 1.0 : std::atof(scale.c_str());
        placed.angle = std::atof(value(item, "rotation").c_str());
        placed.picture = load("<Image id=\"" + value(item, "image") + "\" file=\"");
        if (!value(item, "hitmask").empty())
            placed.mask = load("<Mask id=\"" + value(item, "hitmask") + "\" alphamask=\"");
        if (placed.picture && value(item, "pivotpoint") == "center") {
            placed.pivotX = placed.picture->width / 2.0;
            placed.pivotY = placed.picture->height / 2.0;
        }
        items.push_back(placed);
    }
    return items;
}

// A point of each requested item ("findableItemType" 2) of the location:
// of the opaque pixels of its picture that no item drawn after it can take
// a click from, the one deepest inside that visible part (the largest
// square around it visible), the nearest to the picture's middle among
// those. With an area to avoid, the points lie outside it; an item with no
// such pixel has none.
inline std::vector<Point> requestedItemPoints(const std::string& code, const Area& avoid = Area{0, 0, 0, 0})
{
    std::map<std::string, Picture> pictures;
    const std::vector<Placed> items = placedItems(code, pictures);
    std::vector<Point> points;
    for (size_t i = 0; i < items.size(); ++i) {
        const Placed& item = items[i];
        if (item.type != 2 || !item.picture)
            continue;
        const Picture& picture = *item.picture;
        const int width = picture.width, height = picture.height;
        // The pixels a click at their screen point would find this item by.
        std::vector<int> click(static_cast<size_t>(width) * height, 0);
        std::vector<Point> screen(click.size(), Point{0, 0, item.group});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (picture.alpha(x, y) < 200)
                    continue;
                double sx = 0, sy = 0;
                item.toScreen(x + 0.5, y + 0.5, sx, sy);
                const int cx = static_cast<int>(std::floor(sx)), cy = static_cast<int>(std::floor(sy));
                int back = 0, backY = 0;
                item.toPicture(cx + 0.5, cy + 0.5, back, backY);
                bool free = picture.alpha(back, backY) >= 200 && !avoid.holds(cx, cy);
                for (size_t j = i + 1; j < items.size() && free; ++j)
                    free = !items[j].mayTake(cx + 0.5, cy + 0.5);
                click[static_cast<size_t>(y) * width + x] = free ? 1 : 0;
                screen[static_cast<size_t>(y) * width + x] = Point{cx, cy, item.group};
            }
        // Each pixel's chessboard distance to the nearest one that is not
        // clickable, in two passes.
        const auto at = [&](int x, int y) { return static_cast<size_t>(y) * width + x; };
        const auto get = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height ? click[at(x, y)] : 0; };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (click[at(x, y)] > 0)
                    click[at(x, y)] = 1 + std::min(std::min(get(x - 1, y), get(x - 1, y - 1)), std::min(get(x, y - 1), get(x + 1, y - 1)));
        for (int y = height - 1; y >= 0; --y)
            for (int x = width - 1; x >= 0; --x)
                if (click[at(x, y)] > 0)
                    click[at(x, y)] = std::min(
                        click[at(x, y)],
                        1 + std::min(std::min(get(x + 1, y), get(x + 1, y + 1)), std::min(get(x, y + 1), get(x - 1, y + 1))));
        int best = -1, bestDepth = 0;
        double nearest = 1e9;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int depth = click[at(x, y)];
                const double d = std::hypot(x - width / 2.0, y - height / 2.0);
                if (depth > bestDepth || (depth == bestDepth && depth > 0 && d < nearest)) {
                    bestDepth = depth;
                    nearest = d;
                    best = static_cast<int>(at(x, y));
                }
            }
        if (best >= 0) {
            points.push_back(screen[static_cast<size_t>(best)]);
            points.back().item = static_cast<int>(i);
        }
    }
    return points;
}

} // namespace RoundItemPoints
