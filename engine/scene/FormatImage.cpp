/*
 * Handles the image tag. It splits the value into name, section, place and flow, makes a sprite of
 * the image resource at the style's pen, and adds the sprite to the style's image list. The place
 * and flow parts then set the sprite's x, move the pen or raise the line, and the label height
 * grows to fit the sprite.
 */
#include "engine/scene/FormatImage.h"

#include "engine/core/SmartPtr.h"
#include "engine/media/Image.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/LabelStyle.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

FormatImage::FormatImage()
{
    AddTag("image");
}

namespace {

// The value's part at index (the parts are split at the first three
// commas; missing parts are empty).
std::string part(const std::string& value, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        size_t comma = value.find(',', start);
        // With fewer commas than the index, the part is empty: part("a,b", 2) gives "".
        if (comma == std::string::npos)
            return std::string();
        start = comma + 1;
    }
    // The last part keeps everything after the third comma, so part("a,b,c,d,e", 3) gives "d,e".
    if (index == 3)
        return value.substr(start);
    size_t comma = value.find(',', start);
    return value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

} // namespace

void FormatImage::apply(int32_t nameIndex, const std::string& value, LabelStyle& style)
{
    // Only the tag at index 0 exists, so other indices are ignored.
    if (nameIndex != 0)
        return;
    const std::string place = part(value, 2);
    const std::string flow = part(value, 3);
    SmartPtr<Image> image;
    if (ResourceManager* resources = ResourceManager::getInstance())
        image = resources->getImage(part(value, 0), part(value, 1));
    // The sprite is made even when there is no resource manager or image, with a null image.
    SmartPtr<Sprite> sprite(new Sprite(style.penX(), style.penY(), image.get()));
    // "inline" or any other word leaves x at the pen's x.
    if (place == "left")
        sprite->setX(0.0f);
    else if (place == "center")
        sprite->setX((style.width() - sprite->width()) * 0.5f);
    else if (place == "right")
        sprite->setX(style.width() - sprite->width());
    if (flow == "none") {
        // A partly written line is finished first, so the image starts on a line of its own.
        if (style.penX() != 0.0f)
            style.finishLine();
        sprite->setY(style.penY());
        // The pen moves below the image, so the following text starts under it.
        style.setPenY(style.penY() + sprite->height());
    } else if (flow == "single") {
        if (sprite->height() > style.currentLineHeight())
            style.setCurrentLineHeight(sprite->height());
    }
    style.images().pushBack(sprite);
    // The label grows to at least the sprite's height, measured without its y.
    if (style.height() < sprite->height())
        style.setHeight(sprite->height());
}

} // namespace Kb2
