// A trophy of the trophy room: a sprite named "Trophy_<n>" (n 0 to 11) that
// tells the room when the pointer enters or leaves it, zooms on a click
// while fully shown, and remembers where it stands on its shelf.
//
// The object factory knows it as "SpriteTrophy".
#pragma once

#include <cstdint>

#include "engine/core/ClassInfo.h"
#include "engine/media/iHitMask.h"
#include "engine/scene/DialogListener.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {
class AbstractProperty;
class ImageFrame;
class PropertyNode;
} // namespace Kb2

class SpriteTrophy : public Kb2::Sprite, public Kb2::DialogListener, public Kb2::iHitMask {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int TROPHIES = 12;
    // A zoom in or back takes this long (milliseconds).
    static constexpr int32_t ZOOM_TIME = 300;

    explicit SpriteTrophy(const Kb2::PropertyNode* description);
    ~SpriteTrophy() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    Kb2::Interface* getInterface(const Kb2::ClassInfo* interfaceRecord) override;
    Kb2::BaseObject* interfaceOwner() override { return this; }

    // In the picture's box and, with a threshold, on its opaque part.
    bool isInside(float x, float y) const override;
    // Entering or leaving tells the room; never consumed.
    bool onMouseMove(Kb2::MouseMessageData* data) override;
    // A fully shown trophy zooms (or zooms back); consumed then.
    bool onMouseDown(Kb2::MouseMessageData* data) override;
    Kb2::ImageFrame* maskSource(float threshold) override;

    // Zooms the trophy to the middle of the scene over the veil, or back to
    // its place behind it.
    static void grow(SpriteTrophy* trophy, bool grow, Kb2::Sprite* veil);

    // The number from the name; -1 when it names none of the twelve.
    int32_t index() const { return m_Index; }
    bool isHovered() const { return m_Hovered; }
    bool isGrown() const { return m_Grown; }
    float homeX() const { return m_HomeX; }
    float homeY() const { return m_HomeY; }

private:
    int32_t m_Index;
    bool m_Hovered;
    bool m_Grown;
    float m_HomeX;
    float m_HomeY;
};
