// The picture of one keepsake (one won story round) in the attic and the
// scrapbook. It remembers its keepsake code and round number, can be drawn
// with a hover tint and a dark blue selection pass, and, while its shown mark
// is set, reports the pointer entering and leaving it to the attic on screen.
// It never consumes an event.
//
// The object factory knows it as "Keepsake".
#pragma once

#include <cstdint>

#include "engine/core/ClassInfo.h"
#include "engine/core/UTF8String.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/iInputListener.h"

namespace Kb2 {
class AbstractProperty;
class Graphics;
class Image;
class MouseMessageData;
class PropertyNode;
} // namespace Kb2

class Keepsake : public Kb2::Sprite, public Kb2::iInputListener {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    // The packed colours of the hover tint, its first two points and the
    // selection pass.
    static constexpr uint32_t HOVER_COLOR = 0x00BB55FF;
    static constexpr uint32_t HOVER_EDGE_COLOR = 0x00DD99FF;
    static constexpr uint32_t SELECTED_COLOR = 0x00003A7C;
    // The blend mode of the selection pass.
    static constexpr int32_t SELECTED_BLEND_MODE = 1;

    explicit Keepsake(const Kb2::PropertyNode* description);
    // A sprite at (0, 0) of size 0 x 0.
    Keepsake();
    Keepsake(float x, float y, Kb2::Image* image);
    ~Keepsake() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    Kb2::Interface* getInterface(const Kb2::ClassInfo* interfaceRecord) override;
    Kb2::BaseObject* interfaceOwner() override { return this; }

    // Copies the record (its text, stale flag and character count).
    void setContainer(Kb2::UTF8String container);
    // A copy of the record.
    Kb2::UTF8String container() const;

    // While shown: reports each crossing of the outline to the attic on
    // screen (the target of a running transition). Always false.
    bool onMouseMove(Kb2::MouseMessageData* data) override;
    // The hover tint or the plain picture, then the selection pass.
    void render(Kb2::Graphics& graphics) override;

    bool isSelected() const { return m_Selected; }
    void setSelected(bool selected) { m_Selected = selected; }
    bool isHovered() const { return m_Hovered; }
    void setHovered(bool hovered) { m_Hovered = hovered; }
    bool isShown() const { return m_Shown; }
    void setShown(bool shown) { m_Shown = shown; }
    int32_t slotIndex() const { return m_SlotIndex; }
    void setSlotIndex(int32_t slot) { m_SlotIndex = slot; }
    int32_t roundNumber() const { return m_RoundNumber; }
    void setRoundNumber(int32_t round) { m_RoundNumber = round; }
    bool isPointerInside() const { return m_PointerInside; }

private:
    bool m_Selected;
    bool m_Hovered;
    bool m_Shown;
    int32_t m_SlotIndex;
    int32_t m_RoundNumber;
    Kb2::UTF8String m_Container;
    bool m_PointerInside;
};
