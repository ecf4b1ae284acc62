// The game's message box: a header, a message, one centre button or a left
// and a right button, and an optional picture. Each button sends its
// command text (also an empty one) back to the scene that opened the
// dialog, and the dialog then fades out. It shows at once, its input held
// for the fade time (so the second click of a double click takes no step).
//
// Parts found by name in the description: labels "HEADER" and "MESSAGE";
// buttons "BUTTON_CENTER", "BUTTON_LEFT", "BUTTON_RIGHT" inside the holders
// "BUTTONHOLDER_CENTER", "BUTTONHOLDER_LEFT", "BUTTONHOLDER_RIGHT"; an
// optional "KEEPSAKES" node, hidden when a picture is shown. The form not
// used (one button or two) is taken out of the tree.
//
// The object factory knows it as "DialogMedium".
#pragma once

#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "game/DialogVellumore5.h"

namespace Kb2 {
class Button;
class Image;
class Label;
class Sprite;
} // namespace Kb2

class DialogMedium : public DialogVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    // The picture's layout: the message's box width, the bottom line the
    // message is placed against, the picture's x and the box it is fitted in.
    static constexpr float PICTURE_MESSAGE_WIDTH = 519.0f;
    static constexpr float PICTURE_MESSAGE_BOTTOM = 355.0f;
    static constexpr float PICTURE_X = 314.0f;
    static constexpr float PICTURE_BOX_WIDTH = 300.0f;
    static constexpr float PICTURE_BOX_HEIGHT = 100.0f;

    explicit DialogMedium(const Kb2::PropertyNode* description);
    ~DialogMedium() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Opens the message dialog named header (the definition's name when
    // empty) made from the dialog description "definition" in the current
    // scene (the target scene of a running transition), replacing a dialog
    // of that name, lays it out, puts it on top of the scene and shows it.
    // Empty texts keep the description's own. Null when there is no scene
    // or the description makes no message dialog.
    static DialogMedium* open(const std::string& definition, const Kb2::UTF8String& header,
                              const Kb2::UTF8String& message, bool singleButton, const Kb2::UTF8String& centerCommand,
                              const Kb2::UTF8String& leftCommand, const Kb2::UTF8String& rightCommand);
    // Adds the frame of the image as a picture above the message (see the
    // constants); the "KEEPSAKES" part goes. Nothing without a dialog or an
    // image.
    static void showPicture(DialogMedium* dialog, Kb2::Image* image, int frame);
    // The scale that fits a picture of that size into the box: the smaller
    // of the two sides' factors, each limited to 0.1 to 1.0.
    static float pictureScale(float width, float height);
    // The message label's y for a laid-out height.
    static float messageYFor(float height);
    // The picture's y for the message label's y.
    static float pictureYFor(float messageY);

    // Keeps the form, the commands and the scene; finds the parts; takes
    // the unused form out; sets the non-empty texts. The message stays
    // where the description puts it (a picture places it anew).
    void layout(Kb2::GameNode* owner, const Kb2::UTF8String& header, const Kb2::UTF8String& message, bool singleButton,
                const Kb2::UTF8String& centerCommand, const Kb2::UTF8String& leftCommand,
                const Kb2::UTF8String& rightCommand);

    // "BUTTON_CENTER", "BUTTON_LEFT" and "BUTTON_RIGHT" (those of the form in
    // use) send their command to the scene, then the dialog fades out; other
    // commands do nothing.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;

    bool isSingleButton() const { return m_SingleButton; }
    Kb2::Label* header() const { return m_Header.get(); }
    Kb2::Label* message() const { return m_Message.get(); }
    Kb2::Button* centerButton() const { return m_CenterButton.get(); }
    Kb2::Button* leftButton() const { return m_LeftButton.get(); }
    Kb2::Button* rightButton() const { return m_RightButton.get(); }
    Kb2::Sprite* picture() const { return m_Picture.get(); }
    Kb2::GameNode* owner() const { return m_Owner; }
    // The node the button commands go to (the opening scene by default).
    void setOwner(Kb2::GameNode* owner) { m_Owner = owner; }

private:
    bool m_SingleButton;
    Kb2::SmartPtr<Kb2::Label> m_Header;
    Kb2::SmartPtr<Kb2::Label> m_Message;
    Kb2::SmartPtr<Kb2::Button> m_CenterButton;
    Kb2::SmartPtr<Kb2::Button> m_LeftButton;
    Kb2::SmartPtr<Kb2::Button> m_RightButton;
    Kb2::UTF8String m_CenterCommand;
    Kb2::UTF8String m_LeftCommand;
    Kb2::UTF8String m_RightCommand;
    // The scene that opened the dialog; not counted (it holds the dialog).
    Kb2::GameNode* m_Owner;
    Kb2::SmartPtr<Kb2::Sprite> m_Picture;
};
