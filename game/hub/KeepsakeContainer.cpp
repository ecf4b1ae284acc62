/*
 * A container picture is a Sprite that is also an input listener and an iHitMask, used by the
 * attic for its containers and their highlight outlines. The attic creates it with an index and a
 * picture name from the "sceneattic" section. It stays invisible until the attic gives it a state
 * and shows it. isInside first tests the pointer against the clip polygon in local coordinates,
 * then, only with a positive threshold, against the alpha of the picture's first frame, which
 * maskSource supplies.
 */
#include "game/hub/KeepsakeContainer.h"

#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Image.h"
#include "engine/media/PolygonF.h"
#include "engine/media/ResourceManager.h"

KB2_DEFINE_CLASS_RECORD(KeepsakeContainer, "KeepsakeContainer", &Kb2::Sprite::classInfo(),
                        &Kb2::iInputListener::classInfo(), &Kb2::iHitMask::classInfo())

const char* const KeepsakeContainer::TYPE_NAME = "KeepsakeContainer";
const char* const KeepsakeContainer::SECTION = "sceneattic";

// Only this constructor passes the description to iHitMask; the other two leave that base
// default-built.
KeepsakeContainer::KeepsakeContainer(const Kb2::PropertyNode* description)
    : Kb2::Sprite(description), Kb2::iHitMask(description), m_State(-1),
      m_Index(-1)
{
}

KeepsakeContainer::KeepsakeContainer(float x, float y, Kb2::Image* image)
    : Kb2::Sprite(x, y, image), m_State(-1), m_Index(-1)
{
}

// The sprite starts with zero size and takes its picture from setImage. If the picture is missing,
// a null image is set and the container has none.
KeepsakeContainer::KeepsakeContainer(int32_t index, const std::string& imageName, float x, float y)
    : Kb2::Sprite(x, y, 0.0f, 0.0f), m_State(-1), m_Index(index)
{
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Kb2::SmartPtr<Kb2::Image> image = resources ? resources->getImage(imageName, SECTION) : Kb2::SmartPtr<Kb2::Image>();
    setImage(image.get());
    setVisible(false);
    setX(x);
    setY(y);
}

KeepsakeContainer::~KeepsakeContainer() = default;

Kb2::BaseObject* KeepsakeContainer::create(Kb2::AbstractProperty* description)
{
    return new KeepsakeContainer(Kb2::asNode(description));
}

Kb2::Interface* KeepsakeContainer::getInterface(const Kb2::ClassInfo* interfaceRecord)
{
    if (interfaceRecord == &Kb2::iInputListener::classInfo())
        return static_cast<Kb2::iInputListener*>(this);
    if (interfaceRecord == &Kb2::iHitMask::classInfo())
        return static_cast<Kb2::iHitMask*>(this);
    return Kb2::Sprite::getInterface(interfaceRecord);
}

// The world point is converted to local coordinates once, and that value feeds both the polygon
// test and the alpha test.
bool KeepsakeContainer::isInside(float x, float y) const
{
    Kb2::PolygonF* polygon = clipPolygon();
    if (!polygon)
        return false;
    const Kb2::Point_t<float> local = worldToLocal(x, y);
    if (!polygon->isInside(local))
        return false;
    // A threshold of zero, a negative one or NaN makes the alpha test fail this check, so a point
    // inside the polygon is enough.
    if (!(threshold > 0.0f))
        return true;
    // hitTest is non-const, hence the const_cast.
    return const_cast<KeepsakeContainer*>(this)->hitTest(local.x, local.y);
}

Kb2::ImageFrame* KeepsakeContainer::maskSource(float)
{
    Kb2::Image* picture = image();
    return picture && picture->frames.size() > 0 ? picture->frames[0].get() : nullptr;
}
