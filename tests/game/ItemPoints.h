// Where a player would click the items of a round, worked out from the
// game's own data: the FindableItems of a scene description (position,
// scale, picture, group) and the item pictures themselves (the point
// deepest inside the picture's opaque part). End-to-end runs click these
// points, so they follow the data when the art or the layout changes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/GameProgram.h"
#include "tests/support/PngPictures.h"

namespace ItemPoints {

// A file of the repository's data folder, as text.
inline std::string dataFile(const std::string& name)
{
    return GameProgram::readFile(std::string(KB2_SOURCE_DIR) + "/data/" + name);
}

// The text of the first block that starts with the opening text and runs
// to the closing text, or "".
inline std::string block(const std::string& text, const std::string& opening, const std::string& closing)
{
    const size_t start = text.find(opening);
    if (start == std::string::npos)
        return std::string();
    const size_t end = text.find(closing, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The value of a "<Type id="key">value<" entry in the text, or "".
inline std::string value(const std::string& text, const std::string& key)
{
    const std::string marker = "id=\"" + key + "\">";
    const size_t at = text.find(marker);
    if (at == std::string::npos)
        return std::string();
    const size_t from = at + marker.size();
    return text.substr(from, text.find('<', from) - from);
}

struct Item {
    std::string id; // "item_3", "pocket_0", ...
    std::string image;
    int x = 0, y = 0;
    double scale = 1.0;
    int type = -1;
    int group = -1;
};

// The FindableItems of a scene description (the block of the scene's
// element, e.g. "<SceneGameBonus id=\"COR\">"), in the description's order.
inline std::vector<Item> itemsOf(const std::string& scene)
{
    std::vector<Item> items;
    size_t at = 0;
    while ((at = scene.find("<FindableItem ", at)) != std::string::npos) {
        const std::string text = scene.substr(at, scene.find("</FindableItem>", at) - at);
        at += text.size();
        Item item;
        const size_t id = text.find("id=\"") + 4;
        item.id = text.substr(id, text.find('"', id) - id);
        item.image = value(text, "image");
        item.x = std::atoi(value(text, "x").c_str());
        item.y = std::atoi(value(text, "y").c_str());
        const std::string scale = value(text, "scale");
        item.scale = scale.empty() ? 1.0 : std::atof(scale.c_str());
        item.type = std::atoi(value(text, "findableItemType").c_str());
        item.group = std::atoi(value(text, "groupIDnum").c_str());
        items.push_back(item);
    }
    return items;
}

// The picture file (a full path) of an image of a resource section block,
// or "".
inline std::string pictureOf(const std::string& section, const std::string& image)
{
    const std::string entry = "<Image id=\"" + image + "\" file=\"";
    const size_t file = section.find(entry);
    if (file == std::string::npos)
        return std::string();
    const size_t from = file + entry.size();
    return std::string(KB2_SOURCE_DIR) + "/data/" + section.substr(from, section.find('"', from) - from);
}

struct Point {
    int x = 0, y = 0;
};

// Pixels whose alpha is at least this count as opaque by default: a click
// lands on the solid part of a picture.
const int SOLID = 200;

// The point of the placed picture (top left at the item's x, y, scaled)
// to click: the opaque pixel (alpha at least `opaque`) deepest inside the
// picture (the largest square around it all opaque), the nearest to the
// middle among those. False when the picture cannot be read.
inline bool clickPoint(const Item& item, const std::string& picture, Point& point, int opaque = SOLID)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!PngTest::readPng(picture, pixels, width, height))
        return false;
    // Each pixel's chessboard distance to the nearest pixel that is not
    // opaque (outside the picture counts as not opaque), in two passes; a
    // distance d means the square of half-size d - 1 around it is opaque.
    const auto at = [&](int x, int y) { return static_cast<size_t>(y) * width + x; };
    std::vector<int> distance(pixels.size(), 0);
    const auto get = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height ? distance[at(x, y)] : 0; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (static_cast<int>(pixels[at(x, y)] >> 24) >= opaque)
                distance[at(x, y)] =
                    1 + std::min(std::min(get(x - 1, y), get(x - 1, y - 1)), std::min(get(x, y - 1), get(x + 1, y - 1)));
    for (int y = height - 1; y >= 0; --y)
        for (int x = width - 1; x >= 0; --x)
            if (distance[at(x, y)] > 0)
                distance[at(x, y)] = std::min(
                    distance[at(x, y)],
                    1 + std::min(std::min(get(x + 1, y), get(x + 1, y + 1)), std::min(get(x, y + 1), get(x - 1, y + 1))));
    int bestX = width / 2, bestY = height / 2, bestDepth = -1;
    double best = 1e9;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int depth = distance[at(x, y)];
            const double d = std::hypot(x - width / 2.0, y - height / 2.0);
            if (depth > bestDepth || (depth == bestDepth && d < best)) {
                bestDepth = depth;
                best = d;
                bestX = x;
                bestY = y;
            }
        }
    point.x = static_cast<int>(item.x + bestX * item.scale + 0.5);
    point.y = static_cast<int>(item.y + bestY * item.scale + 0.5);
    return true;
}

// Whether the placed picture is opaque (alpha at least `opaque`) at the
// point.
inline bool covers(const Item& item, const std::string& picture, const Point& point, int opaque = SOLID)
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!PngTest::readPng(picture, pixels, width, height) || item.scale <= 0.0)
        return false;
    const int x = static_cast<int>(std::floor((point.x - item.x) / item.scale));
    const int y = static_cast<int>(std::floor((point.y - item.y) / item.scale));
    return x >= 0 && y >= 0 && x < width && y < height &&
           static_cast<int>(pixels[static_cast<size_t>(y) * width + x] >> 24) >= opaque;
}

} // namespace ItemPoints
