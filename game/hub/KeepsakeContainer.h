// The picture of one of the attic's sixteen keepsake containers, or of its
// highlight outline. It handles no input itself (every listener operation
// lets the event go on): the attic tests the pointer against it, by its
// outline polygon and, with a positive alpha threshold, by its picture's
// alpha.
//
// The object factory knows it as "KeepsakeContainer".
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/media/iHitMask.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/iInputListener.h"

namespace Kb2 {
class AbstractProperty;
class Image;
class ImageFrame;
class PropertyNode;
} // namespace Kb2

class KeepsakeContainer : public Kb2::Sprite, public Kb2::iInputListener, public Kb2::iHitMask {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    // The resource section of the pictures named at construction.
    static const char* const SECTION;

    explicit KeepsakeContainer(const Kb2::PropertyNode* description);
    KeepsakeContainer(float x, float y, Kb2::Image* image);
    // An invisible container at (x, y) showing the picture of that name from
    // "sceneattic", remembering its index (container number - 1).
    KeepsakeContainer(int32_t index, const std::string& imageName, float x, float y);
    ~KeepsakeContainer() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    Kb2::Interface* getInterface(const Kb2::ClassInfo* interfaceRecord) override;
    Kb2::BaseObject* interfaceOwner() override { return this; }

    // Inside the outline polygon and, with a positive alpha threshold, on a
    // solid pixel of the picture. Never without a polygon.
    bool isInside(float x, float y) const override;
    // The picture's first frame.
    Kb2::ImageFrame* maskSource(float threshold) override;

    int32_t state() const { return m_State; }
    void setState(int32_t state) { m_State = state; }
    int32_t index() const { return m_Index; }

private:
    int32_t m_State;
    int32_t m_Index;
};
