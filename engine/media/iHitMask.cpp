/*
 * Reads a node's hit-mask settings and tests points against the mask. The mask is built on first
 * use from the frame the subclass supplies, and the threshold is applied before any lookup.
 */
#include "engine/media/iHitMask.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/media/ImageFrame.h"
#include "engine/media/ResourceManager.h"

namespace Kb2 {

iHitMask::iHitMask(const AbstractProperty* description) : threshold(-1.0f)
{
    if (!description)
        return;
    const PropertyNode* node = dynamic_cast<const PropertyNode*>(description);
    if (!node)
        node = DUMMY_NODE;
    if (node->getProperty("hitmask")) {
        ResourceManager* manager = ResourceManager::getInstance();
        // Without a resource manager, or when the named resource is missing or is not a Mask, the
        // node keeps no mask.
        ResourceObject* object = manager ? manager->getResource(asString(node->getProperty("hitmask")),
                                                                asString(node->getProperty("section")))
                                         : nullptr;
        Mask* found = object ? dynamic_cast<Mask*>(object->payload()) : nullptr;
        if (found)
            mask = found;
    }
    if (node->getProperty("hitmaskthreshold"))
        threshold = asFloat(node->getProperty("hitmaskthreshold"));
}

// Both objects then hold the same Mask; a mask built later through either one stays with that one.
iHitMask::iHitMask(const iHitMask& other) : Interface(other), mask(other.mask), threshold(other.threshold)
{
}

iHitMask::~iHitMask() = default;

bool iHitMask::hitTest(float x, float y)
{
    if (!mask) {
        if (threshold < 0.0f)
            return false;
        ImageFrame* frame = maskSource(threshold);
        if (!frame)
            return false;
        // The mask is kept, so the frame is read only once and later tests reuse the mask.
        mask = new Mask(*frame, threshold);
    }
    // A mask that reports no applied threshold takes the current threshold here, before the
    // lookup.
    if (!mask->isThresholdApplied()) {
        mask->setThreshold(threshold);
        mask->applyThreshold();
    }
    const MaskData* data = mask->getData();
    if (!data)
        return false;
    // Truncation toward zero: anything above -1 reaches column or row 0.
    if (!(x > -1.0f) || !(y > -1.0f) || !(x < static_cast<float>(data->width)) ||
        !(y < static_cast<float>(data->height)))
        return false;
    return mask->isSolid(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

} // namespace Kb2
