/*
 * Works out, pixel by pixel over one item's box, how much of the item the player sees and whether
 * a click finds it. The constructor sizes the box and walks the scene tree once through gather,
 * which records the item's own picture in m_own and each sprite drawn after it whose box meets the
 * item's box in m_over. ownAt, throughAt and finds then fill their per-pixel caches lazily, and
 * seen and sound combine them. The frames' alpha is copied while their textures are locked in the
 * constructor, so later queries never touch the image data.
 */
#include "game/round/ItemView.h"

#include <algorithm>
#include <cmath>

#include "engine/media/ImageData.h"
#include "engine/media/ImageFrame.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Sprite.h"

namespace {

// Blend modes that add light to what lies beneath.
bool addsLight(int32_t blendMode)
{
    return blendMode == 1 || blendMode == 2;
}

} // namespace

ItemView::ItemView(Kb2::Sprite* item, Kb2::GameNode* root, const std::vector<const Kb2::GameNode*>& leftOut,
                   ClickTest finds)
    : m_item(item), m_finds(std::move(finds)), m_box{}
{
    // Without an item or an outline, columns and rows stay 0 and the caches empty, so inBox is
    // false everywhere and every query gives its outside-the-box answer.
    if (!item || !worldBox(item, m_box))
        return;
    m_left = static_cast<int32_t>(std::floor(m_box.x));
    m_top = static_cast<int32_t>(std::floor(m_box.y));
    // One column and row past the ceiling: a box from x 2.3 with width 3.4 gives left 2 and
    // ceil(5.7) = 6, so 6 - 2 + 1 = 5 columns (pixels 2 to 6).
    m_columns = static_cast<int32_t>(std::ceil(m_box.x + m_box.width)) - m_left + 1;
    m_rows = static_cast<int32_t>(std::ceil(m_box.y + m_box.height)) - m_top + 1;
    const size_t pixels = static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows);
    // A negative entry means the pixel has not been worked out yet; ownAt, throughAt and finds
    // fill it on first use.
    m_ownAt.assign(pixels, -1.0f);
    m_throughAt.assign(pixels, -1.0f);
    m_found.assign(pixels, -1);
    // Turns true once the walk reaches the item, so only sprites drawn later go into m_over.
    bool after = false;
    if (root)
        gather(root, 1.0f, leftOut, after);
}

ItemView::~ItemView() = default;

ItemView::Drawn::Drawn(Kb2::Sprite* drawnSprite, Kb2::ImageFrame* frame, float drawnOpacity,
                       const Kb2::PolygonF::Rect& box)
    : sprite(drawnSprite), opacity(drawnOpacity)
{
    // Mapping the world origin and the two unit points gives the affine map into the sprite's own
    // coordinates: local = origin + x * stepX + y * stepY.
    origin = sprite->worldToLocal(0.0f, 0.0f);
    const Kb2::Point_t<float> x = sprite->worldToLocal(1.0f, 0.0f);
    const Kb2::Point_t<float> y = sprite->worldToLocal(0.0f, 1.0f);
    stepX = Kb2::Point_t<float>(x.x - origin.x, x.y - origin.y);
    stepY = Kb2::Point_t<float>(y.x - origin.x, y.y - origin.y);
    // A null frame stands for an untextured sprite: alpha is 255 everywhere and no pixels are
    // read.
    if (!frame) {
        fill = true;
        return;
    }
    width = frame->width;
    height = frame->height;
    // The frame's pixels under the box, one more all round.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    // The box's four corners mapped into the frame bound the frame region that can matter; the map
    // may rotate, so minimum and maximum are taken over all four.
    for (const float cx : {box.x, box.x + box.width})
        for (const float cy : {box.y, box.y + box.height}) {
            const float lx = origin.x + cx * stepX.x + cy * stepY.x, ly = origin.y + cx * stepX.y + cy * stepY.y;
            minX = std::min(minX, lx);
            minY = std::min(minY, ly);
            maxX = std::max(maxX, lx);
            maxY = std::max(maxY, ly);
        }
    // Widened by one pixel left and top and two right and bottom, because opacityAt reads the 2x2
    // pixels from floor(p - 0.5), then clamped to the frame; the 1e6 bounds keep the float-to-int
    // casts in range.
    left = std::max(0, static_cast<int32_t>(std::floor(std::max(minX, -1e6f))) - 1);
    top = std::max(0, static_cast<int32_t>(std::floor(std::max(minY, -1e6f))) - 1);
    columns = std::min(width, static_cast<int32_t>(std::ceil(std::min(maxX, 1e6f))) + 2) - left;
    rows = std::min(height, static_cast<int32_t>(std::ceil(std::min(maxY, 1e6f))) + 2) - top;
    Kb2::ImageData* data = frame->imageData.get();
    // Nothing is read when the region is empty, the frame lies outside its texture, or the lock
    // fails; alphas then stays empty and alpha() answers 0.
    if (columns <= 0 || rows <= 0 || !data || frame->x < 0 || frame->y < 0 || frame->x + width > data->textureWidth ||
        frame->y + height > data->textureHeight || !data->lock(true))
        return;
    if (const uint8_t* bits = static_cast<const uint8_t*>(data->bits())) {
        alphas.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
        for (int32_t row = 0; row < rows; ++row) {
            // Rows lie pitch bytes apart and the frame starts at (frame->x, frame->y) in the
            // texture; each texel is 32 bits with the alpha in its top byte.
            const uint32_t* from =
                reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(frame->y + top + row) * data->pitch) +
                frame->x + left;
            for (int32_t column = 0; column < columns; ++column)
                alphas[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)] =
                    static_cast<uint8_t>(from[column] >> 24);
        }
    }
    // Unlocks after a successful lock even when bits() gave null.
    data->unlock();
}

int32_t ItemView::Drawn::alpha(int32_t x, int32_t y) const
{
    if (fill)
        return 255;
    // Coordinates are frame pixels; outside the copied region, or for a frame never read, the
    // answer is 0.
    x -= left;
    y -= top;
    if (x < 0 || y < 0 || x >= columns || y >= rows || alphas.empty())
        return 0;
    return alphas[static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x)];
}

float ItemView::Drawn::opacityAt(int32_t x, int32_t y, bool most) const
{
    Kb2::PolygonF* outline = sprite->clipPolygon();
    // The pixel's middle, mapped into the sprite's coordinates, decides both the outline test and
    // which frame pixels blend there.
    const float wx = static_cast<float>(x) + 0.5f, wy = static_cast<float>(y) + 0.5f;
    const Kb2::Point_t<float> local(origin.x + wx * stepX.x + wy * stepY.x, origin.y + wx * stepX.y + wy * stepY.y);
    // A pixel whose middle lies outside the outline is not drawn.
    if (!outline || !outline->isInside(local))
        return 0.0f;
    if (fill)
        return opacity;
    // The picture's pixels whose middles lie nearest the point, as a
    // filtered draw blends them; kept inside the picture.
    const int32_t u0 = static_cast<int32_t>(std::floor(local.x - 0.5f));
    const int32_t v0 = static_cast<int32_t>(std::floor(local.y - 0.5f));
    // most starts at 0 and keeps the largest alpha (for covering pictures), otherwise it starts at
    // 255 and keeps the smallest (for the item), so both sides lean towards the item being hidden.
    int32_t chosen = most ? 0 : 255;
    for (int32_t dv = 0; dv <= 1; ++dv)
        for (int32_t du = 0; du <= 1; ++du) {
            const int32_t a =
                alpha(std::min(std::max(u0 + du, 0), width - 1), std::min(std::max(v0 + dv, 0), height - 1));
            chosen = most ? std::max(chosen, a) : std::min(chosen, a);
        }
    return opacity * static_cast<float>(chosen) / 255.0f;
}

bool ItemView::worldBox(const Kb2::GameNode* node, Kb2::PolygonF::Rect& box)
{
    // Only a Sprite has a clip polygon; any other node, or a sprite without one, has no box.
    const Kb2::Sprite* sprite = dynamic_cast<const Kb2::Sprite*>(node);
    Kb2::PolygonF* clip = sprite ? sprite->clipPolygon() : nullptr;
    if (!clip)
        return false;
    // The transform is affine: three corners give the fourth.
    const Kb2::PolygonF::Rect r = clip->getBounds();
    const Kb2::Point_t<float> a = node->localToWorld(r.x, r.y);
    const Kb2::Point_t<float> b = node->localToWorld(r.x + r.width, r.y);
    const Kb2::Point_t<float> c = node->localToWorld(r.x, r.y + r.height);
    // The fourth corner is b + c - a; for example a (0,0), b (4,1) and c (-1,3) give (3,4).
    const float dx = b.x + c.x - a.x, dy = b.y + c.y - a.y;
    const float minX = std::min(std::min(a.x, b.x), std::min(c.x, dx));
    const float minY = std::min(std::min(a.y, b.y), std::min(c.y, dy));
    const float maxX = std::max(std::max(a.x, b.x), std::max(c.x, dx));
    const float maxY = std::max(std::max(a.y, b.y), std::max(c.y, dy));
    box = Kb2::PolygonF::Rect{minX, minY, maxX - minX, maxY - minY};
    return true;
}

void ItemView::gather(Kb2::GameNode* node, float alpha, const std::vector<const Kb2::GameNode*>& leftOut, bool& after)
{
    // The render pass's walk: hidden and obsolete subtrees are not drawn, a
    // node is drawn before its children.
    if (node->isObsolete() || !node->isVisible() ||
        std::find(leftOut.begin(), leftOut.end(), node) != leftOut.end())
        return;
    // The alpha handed down times a sprite's own alpha; a node that is no sprite draws nothing but
    // still passes alpha on.
    Kb2::Sprite* sprite = dynamic_cast<Kb2::Sprite*>(node);
    const float opacity = sprite ? alpha * sprite->alpha() : alpha;
    // Reaching the item turns after on whether or not it has a frame; without one m_own.sprite
    // stays null and ownAt answers 0 everywhere.
    if (node == m_item) {
        after = true;
        if (Kb2::ImageFrame* frame = sprite->frame())
            m_own = Drawn(sprite, frame, opacity, m_box);
    } else if (after && sprite && opacity > 0.0f && !addsLight(sprite->blendMode())) {
        Kb2::PolygonF::Rect box{};
        Kb2::ImageFrame* frame = sprite->frame();
        if ((frame || sprite->untextured()) && worldBox(sprite, box) &&
            box.overlaps(m_box.x, m_box.y, m_box.width, m_box.height))
            m_over.emplace_back(sprite, sprite->untextured() ? nullptr : frame, opacity, m_box);
    }
    // What a node passes on to its children: its alpha, unless it passes
    // its colour's red, green and blue only.
    const float passed =
        sprite && (sprite->colorUse() & Kb2::GraphicsSettings::COLOR_USE_RGB) == 0 ? alpha * sprite->alpha() : alpha;
    // Children come after their node in the walk, so anything nested under the item counts as
    // drawn after it.
    for (Kb2::GameNode* child = node->firstChild(); child; child = child->nextSibling())
        gather(child, passed, leftOut, after);
}

float ItemView::ownAt(int32_t x, int32_t y) const
{
    if (!inBox(x, y) || !m_own.sprite)
        return 0.0f;
    float& known = m_ownAt[at(x, y)];
    if (known < 0.0f)
        known = m_own.opacityAt(x, y, false);
    return known;
}

float ItemView::throughAt(int32_t x, int32_t y) const
{
    if (!inBox(x, y))
        return 1.0f;
    // Outside the box nothing covers the item: all of it passes.
    float& known = m_throughAt[at(x, y)];
    if (known < 0.0f) {
        known = 1.0f;
        // Each later picture lets through one less its most opaque blend there; pictures at 0.3
        // and 0.5 leave 0.7 * 0.5 = 0.35.
        for (const Drawn& drawn : m_over)
            known *= 1.0f - drawn.opacityAt(x, y, true);
    }
    return known;
}

bool ItemView::shows(int32_t x, int32_t y) const
{
    return ownAt(x, y) >= SEEN_SHARE;
}

bool ItemView::covered(int32_t x, int32_t y) const
{
    return throughAt(x, y) < SEEN_SHARE;
}

bool ItemView::seen(int32_t x, int32_t y) const
{
    // Own 0.9 and through 0.6 give 0.54, seen; own 0.9 and through 0.5 give 0.45, not seen, though
    // the item shows and is not covered.
    return ownAt(x, y) * throughAt(x, y) >= SEEN_SHARE;
}

bool ItemView::finds(int32_t x, int32_t y) const
{
    if (!inBox(x, y) || !m_finds)
        return false;
    // The scene's click test runs at most once per pixel; its answer is kept as 1 or 0.
    int8_t& known = m_found[at(x, y)];
    if (known < 0)
        known = m_finds(x, y) ? 1 : 0;
    return known == 1;
}

bool ItemView::anySound() const
{
    // Scans row by row and stops at the first sound pixel; the kept 1 or 0 means the scan runs
    // only once.
    if (m_anySound < 0) {
        m_anySound = 0;
        for (int32_t y = m_top; y < bottom() && !m_anySound; ++y)
            for (int32_t x = m_left; x < right() && !m_anySound; ++x)
                if (sound(x, y))
                    m_anySound = 1;
    }
    return m_anySound == 1;
}
