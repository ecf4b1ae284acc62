// The title card between the hub and a round ("TRANSITION_TITLE"): a black
// card over the scene being left shows a picture, a title, a second text
// and an ornament, waits until the round's resources are loaded, invites a
// click and, on the click, switches the scenes and fades away. A click once
// the card has faded in is remembered, whenever it comes; the card ends only
// once nothing is left to load. A click while it fades in does nothing.
//
// States: 0 fading in, 1 showing, 2 finishing. The round launcher fills the
// picture and the two texts.
#pragma once

#include <cstdint>

#include "engine/core/ClassInfo.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/scene/SceneTransition.h"

namespace Kb2 {
class AbstractProperty;
class Label;
class MouseMessageData;
class PropertyNode;
class Sprite;
} // namespace Kb2

class SceneTransitionTitle : public Kb2::SceneTransition {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    enum State : int32_t { FADING_IN = 0, SHOWING = 1, FINISHING = 2 };
    static constexpr int32_t FIRST_WAIT = 1000;
    static constexpr int32_t SECOND_WAIT = 2000;
    static constexpr int32_t FADE_TIME = 500;
    static constexpr int32_t CONTENT_FADE = 300;
    static constexpr float CLICK_SCALE = 0.6f;

    explicit SceneTransitionTitle(const Kb2::PropertyNode* description);
    ~SceneTransitionTitle() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Builds the card's contents and starts its fade-in.
    bool activate() override;
    // The card's clock.
    void update(int32_t time) override;
    // A press on the card asks to go on, unless the card is still fading
    // in; always consumed.
    bool onMouseDown(Kb2::MouseMessageData* data) override;
    // The switch: the scenes change and the card fades away.
    void finish();
    // The card has faded in.
    void onShown();
    static void onShownMethod(Kb2::BaseObject* target, Kb2::BaseObject* caller);

    // Filled by the round launcher; the picture replaces the one held.
    void setPicture(Kb2::Sprite* picture);
    void setTitle(const Kb2::UTF8String& title);
    void setSecondText(const Kb2::UTF8String& text);

    Kb2::Sprite* picture() const { return m_Picture.get(); }
    const Kb2::UTF8String& title() const { return m_Title; }
    const Kb2::UTF8String& secondText() const { return m_SecondText; }
    int32_t cardState() const { return m_State; }
    bool continueRequested() const { return m_ContinueRequested; }
    Kb2::Sprite* panel() const { return m_Panel.get(); }
    Kb2::Sprite* pictureCopy() const { return m_PictureCopy.get(); }
    Kb2::Label* titleLabel() const { return m_TitleLabel.get(); }
    Kb2::Label* secondLabel() const { return m_SecondLabel.get(); }
    Kb2::Label* clickLabel() const { return m_ClickLabel.get(); }
    Kb2::Sprite* ornament() const { return m_Ornament.get(); }
    const Kb2::MouseCursorCounter& clickCursor() const { return m_ClickCursor; }

private:
    // Whether nothing queued is left to load (true when the loader cannot
    // run, so that the card never waits for loading that cannot happen).
    bool loaded();
    Kb2::Label* makeLabel(float y, const Kb2::UTF8String& text);

    int32_t m_FirstWait;
    int32_t m_SecondWait;
    int32_t m_FadeTime;
    int32_t m_State;
    bool m_ContinueRequested;
    bool m_SectionsLoaded;
    bool m_ContentsShown;
    Kb2::SmartPtr<Kb2::Sprite> m_Picture;
    Kb2::UTF8String m_Title;
    Kb2::UTF8String m_SecondText;
    Kb2::SmartPtr<Kb2::Sprite> m_Panel;
    Kb2::SmartPtr<Kb2::Sprite> m_PictureCopy;
    Kb2::SmartPtr<Kb2::Sprite> m_Ornament;
    Kb2::SmartPtr<Kb2::Label> m_TitleLabel;
    Kb2::SmartPtr<Kb2::Label> m_SecondLabel;
    Kb2::SmartPtr<Kb2::Label> m_ClickLabel;
    Kb2::MouseCursorCounter m_ClickCursor;
};
