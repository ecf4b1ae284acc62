// Lets a clickable node refuse clicks on the transparent parts of its
// picture: an optional bit mask, from a resource section ("hitmask") or
// built on the first test from the alpha channel of the frame the node
// supplies, and an alpha threshold ("hitmaskthreshold"; negative turns the
// mask test off).
#pragma once

#include "engine/core/ClassRecords.h"
#include "engine/core/Interface.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Mask.h"

namespace Kb2 {

class AbstractProperty;
class ImageFrame;

class iHitMask : public Interface {
    KB2_CLASS_RECORD(iHitMask)

public:
    // Threshold -1 and no mask; then, from a node (anything else reads as the
    // empty node), "hitmask" (a mask in the node's "section") and
    // "hitmaskthreshold".
    explicit iHitMask(const AbstractProperty* description = nullptr);
    // Shares the mask and copies the threshold.
    iHitMask(const iHitMask& other);
    iHitMask& operator=(const iHitMask&) = delete;
    ~iHitMask() override;

    // Whether the point (the node's local coordinates) lands on a solid
    // pixel of the mask. Without a mask and with a negative threshold: false.
    virtual bool hitTest(float x, float y);
    // The frame to build the mask from; null when the node has none.
    virtual ImageFrame* maskSource(float threshold) = 0;

    Mask* getMask() const { return mask.get(); }
    float getThreshold() const { return threshold; }
    void setThreshold(float value) { threshold = value; }

protected:
    SmartPtr<Mask> mask;
    float threshold;
};

} // namespace Kb2
