/*
 * Builds and drives the message dialog. open makes it from a description in the current scene,
 * replacing one of the same name. layout then stores the form, the three command texts and the
 * owner, keeps the parts as counted pointers, and takes the unused form's parts out. onCommand
 * maps a button of the form in use to its command text, sends that to the owner, and fades out.
 * showPicture places the message against a bottom line, adds a scaled picture above it, and
 * replaces any earlier picture.
 */
#include "game/DialogMedium.h"

#include <algorithm>
#include <cmath>

#include "engine/core/PropertyTyping.h"
#include "engine/media/Image.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

KB2_DEFINE_CLASS_RECORD(DialogMedium, "DialogMedium", &DialogVellumore5::classInfo())

const char* const DialogMedium::TYPE_NAME = "DialogMedium";

namespace {

// Nothing happens when the part is missing; a part that is found is only marked obsolete.
void makeObsolete(Kb2::GameNode* root, const char* name)
{
    if (Kb2::GameNode* node = root->findChild(name, true))
        node->setObsolete(true);
}

// Keeps a scale factor within 0.1 to 1.0: for example, 3.0 gives 1.0 and 0.05 gives 0.1.
float limited(float factor)
{
    return std::min(1.0f, std::max(0.1f, factor));
}

} // namespace

DialogMedium::DialogMedium(const Kb2::PropertyNode* description)
    : DialogVellumore5(description), m_SingleButton(true), m_Owner(nullptr)
{
}

DialogMedium::~DialogMedium() = default;

Kb2::BaseObject* DialogMedium::create(Kb2::AbstractProperty* description)
{
    return new DialogMedium(Kb2::asNode(description));
}

DialogMedium* DialogMedium::open(const std::string& definition, const Kb2::UTF8String& header,
                                 const Kb2::UTF8String& message, bool singleButton,
                                 const Kb2::UTF8String& centerCommand, const Kb2::UTF8String& leftCommand,
                                 const Kb2::UTF8String& rightCommand)
{
    Kb2::Scene* scene = currentScene();
    if (!scene)
        return nullptr;
    // The dialog's name: the header, or the definition's name for a dialog
    // that keeps the description's texts. An open one of that name goes.
    const std::string name = header.empty() ? definition : header.bytes();
    if (Kb2::Dialog* old = scene->findDialog(name))
        scene->removeDialog(old);
    Kb2::Dialog* made = scene->openDialog(name, definition);
    // A description that makes some other kind of dialog is removed again, so no unusable dialog
    // stays in the scene.
    if (!made || !made->isKindOf(classInfo())) {
        if (made)
            scene->removeDialog(made);
        return nullptr;
    }
    DialogMedium* dialog = static_cast<DialogMedium*>(made);
    // The dialog is laid out before showOnTop, so its texts and button form are in place when it
    // is put on top.
    dialog->layout(scene, header, message, singleButton, centerCommand, leftCommand, rightCommand);
    dialog->showOnTop(scene);
    return dialog;
}

void DialogMedium::layout(Kb2::GameNode* owner, const Kb2::UTF8String& header, const Kb2::UTF8String& message,
                          bool singleButton, const Kb2::UTF8String& centerCommand,
                          const Kb2::UTF8String& leftCommand, const Kb2::UTF8String& rightCommand)
{
    m_SingleButton = singleButton;
    m_CenterCommand = centerCommand;
    m_LeftCommand = leftCommand;
    m_RightCommand = rightCommand;
    m_Owner = owner;

    m_Header = part<Kb2::Label>("HEADER");
    m_Message = part<Kb2::Label>("MESSAGE");
    m_LeftButton = part<Kb2::Button>("BUTTON_LEFT");
    m_RightButton = part<Kb2::Button>("BUTTON_RIGHT");
    m_CenterButton = part<Kb2::Button>("BUTTON_CENTER");

    if (singleButton) {
        makeObsolete(this, "BUTTON_LEFT");
        makeObsolete(this, "BUTTON_RIGHT");
        makeObsolete(this, "BUTTONHOLDER_LEFT");
        makeObsolete(this, "BUTTONHOLDER_RIGHT");
        // The pointers of the removed form are cleared as well, and this is what makes onCommand
        // ignore those buttons.
        m_LeftButton = nullptr;
        m_RightButton = nullptr;
    } else {
        makeObsolete(this, "BUTTON_CENTER");
        makeObsolete(this, "BUTTONHOLDER_CENTER");
        m_CenterButton = nullptr;
    }
    if (!header.empty() && m_Header)
        m_Header->setText(header);
    if (!message.empty() && m_Message)
        m_Message->setText(message);
}

void DialogMedium::onCommand(const std::string& command, Kb2::BaseObject*)
{
    // Only the buttons of the form in use answer.
    const Kb2::UTF8String* answer = nullptr;
    if (command == "BUTTON_CENTER" && m_CenterButton)
        answer = &m_CenterCommand;
    else if (command == "BUTTON_LEFT" && m_LeftButton)
        answer = &m_LeftCommand;
    else if (command == "BUTTON_RIGHT" && m_RightButton)
        answer = &m_RightCommand;
    // Nothing happens once closing has begun, so a second click does not send a second command.
    if (!answer || isClosing())
        return;
    // Holds a count on the dialog through the owner's handler, in case that handler removes it
    // from the scene, so fadeOut still runs on a live object; the command text is copied out first
    // for the same reason.
    Kb2::SmartPtr<DialogMedium> keep(this);
    const std::string text = answer->bytes();
    if (m_Owner)
        m_Owner->onCommand(text, this);
    fadeOut();
}

float DialogMedium::pictureScale(float width, float height)
{
    // A side of zero or less would make a division by zero, so such a picture keeps scale 1.
    if (width <= 0.0f || height <= 0.0f)
        return 1.0f;
    // For example, a 600 by 50 picture gives 100/50 = 2, limited to 1.0, and 300/600 = 0.5, so the
    // scale is 0.5.
    return std::min(limited(PICTURE_BOX_HEIGHT / height), limited(PICTURE_BOX_WIDTH / width));
}

float DialogMedium::messageYFor(float height)
{
    // Short messages get 25 more: a height of 60 gives 355 - 85 = 270, and a height of 200 gives
    // 355 - 200 = 155.
    return PICTURE_MESSAGE_BOTTOM - (height < 115.0f ? height + 25.0f : height);
}

float DialogMedium::pictureYFor(float messageY)
{
    // For example, a message at 270 gives floor(83.5) + 98 = 181.
    return std::floor((messageY - 103.0f) * 0.5f) + 98.0f;
}

void DialogMedium::showPicture(DialogMedium* dialog, Kb2::Image* image, int frame)
{
    if (!dialog || !image)
        return;
    makeObsolete(dialog, "KEEPSAKES");
    Kb2::Label* message = dialog->m_Message.get();
    // Without a message label the picture is placed for a message at 0, which gives floor(-51.5) +
    // 98 = 46.
    float messageY = 0.0f;
    if (message) {
        message->setBoxWidth(PICTURE_MESSAGE_WIDTH);
        // The layout is updated after the box width changes, so height() is read for the new
        // width.
        message->updateLayout();
        messageY = messageYFor(message->height());
        message->setY(messageY);
    }
    Kb2::SmartPtr<Kb2::Sprite> picture(new Kb2::Sprite(PICTURE_X, pictureYFor(messageY), image));
    // Any earlier picture is marked obsolete, so showing a second one replaces it.
    if (dialog->m_Picture)
        dialog->m_Picture->setObsolete(true);
    dialog->m_Picture = picture;
    // When the message is in the tree, the picture is placed relative to it with moveBehind;
    // otherwise it is added straight to the dialog.
    if (message && message->parent())
        Kb2::GameNode::moveBehind(picture.get(), message);
    else
        dialog->addComponent(picture.get(), false);
    picture->setAnchorPointKind(4);
    if (frame != 0)
        picture->setFrame(frame);
    // Scaling comes after the frame is set, using the sprite's width and height at that point.
    picture->setScale(pictureScale(picture->width(), picture->height()));
}
