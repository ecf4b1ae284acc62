/*
 * Reads the address and optional picture of a URL button. On a click, it opens the address through
 * the shell before passing the click on to any bound callback.
 */
#include "engine/scene/ButtonURL.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/GameWindow.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/ResourceImage.h"
#include "platform/shell32/shell32.h"
#include "platform/user32/user32.h"

namespace Kb2 {

namespace {

// The flags word that reads the scrambled form of a file.
const int32_t kScrambledFile = 4;

} // namespace

ButtonURL::ButtonURL(const PropertyNode* description) : Button(description)
{
    // Button's constructor has already read its own keys from the same description; this reads
    // only the URL keys.
    readKeys(description ? description : DUMMY_NODE);
}

ButtonURL::~ButtonURL() = default;

BaseObject* ButtonURL::create(AbstractProperty* description)
{
    return new ButtonURL(asNode(description));
}

void ButtonURL::readKeys(const PropertyNode* description)
{
    if (description->hasChild("url"))
        m_address = asString(description->getProperty("url"));
    if (description->hasChild("file")) {
        SmartPtr<ResourceImage> picture(new ResourceImage(asString(description->getProperty("file")), std::string(), 1));
        picture->setLoadFlags(kScrambledFile);
        picture->ensureLoaded();
        SmartPtr<Image> loaded;
        // The picture replaces the image only when it loaded with status STATUS_NONE. Otherwise
        // the image from the description stays.
        if (picture->isLoaded() && picture->getStatus() == ResourceObject::STATUS_NONE)
            loaded = frontImage(picture.get());
        if (loaded)
            setImage(loaded.get());
    }
}

void ButtonURL::invoke(BaseObject* argument)
{
    GameWindow* window = GameWindow::getInstance();
    if (window && window->isFullscreen())
        window->setMinimized(true);
    ShellExecuteA(GetDesktopWindow(), "open", m_address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Without a bound callback the base invoke is skipped, after the address has already been
    // opened.
    if (isBound())
        iGuiMethod::invoke(argument);
}

} // namespace Kb2
