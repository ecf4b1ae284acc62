// A button that opens a web address or a document with the desktop's
// default handler when it is clicked: a full-screen game window is
// minimised first, then the address is opened (through the system layer's
// ShellExecuteA, which opens only http and https addresses and existing
// local files), then the bound callback runs. The click reaches it only
// while a callback is bound (dialogs bind their components).
#pragma once

#include <string>

#include "engine/scene/Button.h"

namespace Kb2 {

class AbstractProperty;
class PropertyNode;

class ButtonURL : public Button {
    KB2_CLASS_RECORD(ButtonURL)

public:
    // The button from the description, then "url" (the address) and "file"
    // (a picture file, read in its scrambled form, that becomes the image
    // when it loads). Null reads as the empty description.
    explicit ButtonURL(const PropertyNode* description);
    ~ButtonURL() override;

    // The object factory's create function ("ButtonURL").
    static BaseObject* create(AbstractProperty* description);

    // Leaves full screen, opens the address, then calls the callback when
    // one is bound.
    void invoke(BaseObject* argument) override;

    const std::string& address() const { return m_address; }
    void setAddress(const std::string& address) { m_address = address; }

private:
    void readKeys(const PropertyNode* description);

    std::string m_address;
};

} // namespace Kb2
