// Helpers for the widget tests: images of blank frames, mouse and keyboard
// events as the window sends them, a sound player that records what plays,
// and a callback that counts clicks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/BaseObject.h"
#include "engine/core/KeyStroke.h"
#include "engine/core/KeyboardMessageData.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "engine/media/Image.h"
#include "engine/media/ImageFrame.h"
#include "engine/scene/iSceneSoundPlayer.h"

namespace WidgetTest {

// The buttons word of a mouse event with the left button held.
const uint32_t LEFT = Kb2::MouseMessageData::BUTTON_LEFT;

// An image of `count` frames of width x height (no pixels behind them).
inline Kb2::SmartPtr<Kb2::Image> blankImage(int32_t count, int32_t width = 40, int32_t height = 20)
{
    Kb2::SmartPtr<Kb2::Image> image(new Kb2::Image(nullptr, 1, 0));
    for (int32_t i = 0; i < count; ++i)
        image->frames.pushBack(Kb2::SmartPtr<Kb2::ImageFrame>(new Kb2::ImageFrame(nullptr, 0, 0, width, height)));
    return image;
}

// Mouse events at (x, y); `held` is the buttons word (1: left held).
struct Mouse {
    Mouse(float x, float y, uint32_t held = 0) : data(new Kb2::MouseMessageData(Kb2::Point_t<float>(x, y), held, false))
    {
    }
    Kb2::MouseMessageData* operator&() { return data.get(); }
    Kb2::SmartPtr<Kb2::MouseMessageData> data;
};

// A key event as the window sends it: the engine key code (0 for letters
// and digits) and the character (letters in upper case).
struct Key {
    Key(int32_t keyCode, uint32_t character)
        : data(new Kb2::KeyboardMessageData(Kb2::KeyStroke(character, keyCode), false, 0, keyCode))
    {
    }
    Kb2::KeyboardMessageData* operator&() { return data.get(); }
    Kb2::SmartPtr<Kb2::KeyboardMessageData> data;
};

// A sound object standing for a named resource.
class FakeSound : public Kb2::BaseObject {
public:
    explicit FakeSound(const std::string& name) : name(name) {}
    std::string name;
};

// Finds every sound of the section "ui" and records "<name>" per play.
class RecordingSoundPlayer : public Kb2::iSceneSoundPlayer {
public:
    RecordingSoundPlayer() { install(this); }
    ~RecordingSoundPlayer() override { install(nullptr); }

    Kb2::BaseObject* findSound(const std::string& soundName, const std::string& sectionName) override
    {
        if (sectionName != "ui")
            return nullptr;
        found.push_back(Kb2::SmartPtr<FakeSound>(new FakeSound(soundName)));
        return found.back().get();
    }
    int32_t playSound(Kb2::BaseObject*) override
    {
        played.push_back("(not an effect)");
        return 0;
    }
    int32_t playEffect(Kb2::BaseObject* sound) override
    {
        played.push_back(static_cast<FakeSound*>(sound)->name);
        return 0;
    }
    int32_t playSoundNode(Kb2::GameNode*) override { return 0; }

    std::vector<std::string> played;
    std::vector<Kb2::SmartPtr<FakeSound>> found;
};

// Counts the calls of the callback and remembers the caller.
struct ClickCounter : public Kb2::BaseObject {
    static void method(Kb2::BaseObject* target, Kb2::BaseObject* caller)
    {
        ClickCounter* self = static_cast<ClickCounter*>(target);
        ++self->clicks;
        self->caller = caller;
        if (self->onClick)
            self->onClick();
    }
    int clicks = 0;
    Kb2::BaseObject* caller = nullptr;
    std::function<void()> onClick;
};

// A description node of the type with text values.
inline Kb2::SmartPtr<Kb2::PropertyNode> describe(const std::string& type,
                                                 const std::vector<std::pair<std::string, std::string>>& values)
{
    Kb2::SmartPtr<Kb2::PropertyNode> node(new Kb2::PropertyNode("widget", type));
    for (const auto& value : values)
        node->setProperty(new Kb2::PropertyValue(value.first, "String", value.second));
    return node;
}

} // namespace WidgetTest
