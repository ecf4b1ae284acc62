// What the player sees of one item of a round's picture and where a click
// finds it, whole pixel by whole pixel of the item's box (the game's
// coordinates), as the picture stands when the view is made.
//
// A pixel shows what the renderer blends at its middle from the nearest
// pixels (up to four) of each picture drawn there, each picture over what
// was drawn before it by its opacity: its pixels' alpha times its own alpha
// and the alpha its parents pass on. The item's share of the pixel is its
// own opacity there times what every picture drawn after it (later in the
// drawing order under the root, shown) lets through (one less its
// opacity), reckoned from the least opaque of the item's pixels blended
// there and the most opaque of each later picture's. The item itself is
// seen at the pixel when its share is at least SEEN_SHARE: more than half
// of what the player sees there is the item. A picture that adds light
// (blend modes 1 and 2) hides nothing; a sprite drawn as a plain fill is
// as opaque as its alpha all over its outline. A click names a pixel by
// its whole coordinates; whether one there finds the item is the scene's
// answer, asked once per pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Point_t.h"
#include "engine/media/PolygonF.h"

namespace Kb2 {
class GameNode;
class ImageFrame;
class Sprite;
} // namespace Kb2

class ItemView {
public:
    static constexpr float SEEN_SHARE = 0.5f;
    // Whether a click at the whole pixel (x, y) finds the item.
    typedef std::function<bool(int32_t x, int32_t y)> ClickTest;

    // The view of the item among the nodes under the root; the nodes left
    // out (and what hangs under them) count as not drawn.
    ItemView(Kb2::Sprite* item, Kb2::GameNode* root, const std::vector<const Kb2::GameNode*>& leftOut,
             ClickTest finds);
    ItemView(const ItemView&) = delete;
    ItemView& operator=(const ItemView&) = delete;
    ~ItemView();

    // The box of a sprite's outline in the game's coordinates; false for a
    // node without an outline.
    static bool worldBox(const Kb2::GameNode* node, Kb2::PolygonF::Rect& box);

    // The whole pixels of the item's box: left to right - 1, top to
    // bottom - 1. Empty for an item without an outline.
    int32_t left() const { return m_left; }
    int32_t top() const { return m_top; }
    int32_t right() const { return m_left + m_columns; }
    int32_t bottom() const { return m_top + m_rows; }
    bool inBox(int32_t x, int32_t y) const
    {
        return x >= m_left && y >= m_top && x < m_left + m_columns && y < m_top + m_rows;
    }

    // The item's own picture is at least SEEN_SHARE opaque at the pixel.
    bool shows(int32_t x, int32_t y) const;
    // What is drawn after the item lets less than SEEN_SHARE of it through
    // there.
    bool covered(int32_t x, int32_t y) const;
    // The item itself is what the pixel shows (its share, see above).
    bool seen(int32_t x, int32_t y) const;
    // A click at the pixel finds the item (outside the box: no).
    bool finds(int32_t x, int32_t y) const;
    // Seen there, and a click there finds it.
    bool sound(int32_t x, int32_t y) const { return seen(x, y) && finds(x, y); }
    // Whether any pixel of the box is sound (looked over once).
    bool anySound() const;

private:
    // A picture as drawn: its opacity, the alpha of its pixels over the
    // item's box (none for a plain fill), and the way from the game's
    // coordinates into its own (affine: where the origin and the two unit
    // steps land).
    struct Drawn {
        Drawn() = default;
        // Reads the frame's alpha over the box (the game's coordinates); a
        // null frame is a plain fill.
        Drawn(Kb2::Sprite* sprite, Kb2::ImageFrame* frame, float opacity, const Kb2::PolygonF::Rect& box);
        // The alpha (0 to 255) of the frame's pixel.
        int32_t alpha(int32_t x, int32_t y) const;
        // The opacity drawn at the middle of the whole pixel (x, y): the
        // least or the most of the picture's pixels blended there.
        float opacityAt(int32_t x, int32_t y, bool most) const;
        Kb2::Sprite* sprite = nullptr;
        float opacity = 0.0f;
        bool fill = false;
        int32_t width = 0, height = 0;
        int32_t left = 0, top = 0, columns = 0, rows = 0;
        std::vector<uint8_t> alphas;
        Kb2::Point_t<float> origin, stepX, stepY;
    };
    // The sprites drawn after the item whose boxes meet its box.
    void gather(Kb2::GameNode* node, float alpha, const std::vector<const Kb2::GameNode*>& leftOut, bool& after);
    size_t at(int32_t x, int32_t y) const
    {
        return static_cast<size_t>(y - m_top) * static_cast<size_t>(m_columns) + static_cast<size_t>(x - m_left);
    }
    // The item's opacity at the pixel, and what the later pictures let
    // through there (worked out once).
    float ownAt(int32_t x, int32_t y) const;
    float throughAt(int32_t x, int32_t y) const;

    Kb2::Sprite* m_item;
    ClickTest m_finds;
    Kb2::PolygonF::Rect m_box;
    int32_t m_left = 0, m_top = 0, m_columns = 0, m_rows = 0;
    Drawn m_own;
    std::vector<Drawn> m_over;
    mutable std::vector<float> m_ownAt, m_throughAt;
    mutable std::vector<int8_t> m_found;
    mutable int8_t m_anySound = -1;
};
