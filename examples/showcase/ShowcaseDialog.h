// A dialog of the showcase in examples/showcase/data/ ("ShowcaseDialog" descriptions): it
// carries out the showcase's commands (ShowcaseCommands.h) sent by its
// components and, for the widgets dialog, echoes what the widgets hold.
//
// The command "echo" (sent by a switch, the slider and the text field when
// they change) fills the styled label named by the key "echolabel" ("echo"
// when absent) with the markup of the key "echotext", in which
//   {choice}  is the caption of the checked switch (the text of its first
//             label), {colour} that label's colour as 8 hex digits,
//   {value}   the slider's value as a whole number,
//   {text}    the text field's text.
// Captions and typed text are escaped, so they never act as markup.
#pragma once

#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/scene/Dialog.h"

namespace Kb2 {
class AbstractProperty;
class PropertyNode;
} // namespace Kb2

class ShowcaseDialog : public Kb2::Dialog {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    explicit ShowcaseDialog(const Kb2::PropertyNode* description);

    // The object factory's creator; anything but a node reads as the empty
    // description.
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Loads as a dialog, then echoes once, so the label starts filled.
    void loadResources() override;
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;

    // Fills the echo label (see above); nothing without one or without
    // "echotext".
    void echo();
    // The markup echo writes, from the widgets' state.
    std::string echoText() const;
};
