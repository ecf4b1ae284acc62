/*
 * Provides a dialog class for the showcase that mirrors its widgets into a label. onCommand runs
 * each command of a text: "echo" is handled here and every other verb goes to runShowcaseCommand.
 * echo fills the "echotext" template from three widgets found depth first in the components: the
 * first checked switch, the first slider and the first text input. It writes the result into the
 * label named by "echolabel". The echo also runs once at the end of loading resources.
 */
#include "examples/showcase/ShowcaseDialog.h"

#include <cmath>
#include <cstdio>

#include "engine/core/AbstractProperty.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"
#include "engine/core/UTF8String.h"
#include "engine/scene/Label.h"
#include "engine/scene/LabelInput.h"
#include "engine/scene/LabelStyle.h"
#include "engine/scene/LabelText.h"
#include "engine/scene/Slider.h"
#include "engine/scene/Switch.h"
#include "examples/showcase/ShowcaseCommands.h"

// Records ShowcaseDialog with Dialog as its parent class, so kind checks against Dialog succeed.
KB2_DEFINE_CLASS_RECORD(ShowcaseDialog, "ShowcaseDialog", &Kb2::Dialog::classInfo())

const char* const ShowcaseDialog::TYPE_NAME = "ShowcaseDialog";

namespace {

// Returns the fallback both when there is no description and when the key is absent.
std::string key(const Kb2::PropertyNode* description, const char* name, const char* fallback)
{
    if (!description || !description->hasChild(name))
        return fallback;
    return Kb2::asString(description->getProperty(name));
}

// The first node of the subtree below root (root left out), depth first,
// that matches; obsolete nodes are skipped with their subtrees.
template <typename Match>
Kb2::GameNode* firstMatching(Kb2::GameNode* root, const Match& match)
{
    // Each child is tested before its own subtree is searched, so the order is depth first with
    // parents before their children.
    for (Kb2::GameNode* child = root ? root->firstChild() : nullptr; child; child = child->nextSibling()) {
        if (child->isObsolete())
            continue;
        if (match(child))
            return child;
        if (Kb2::GameNode* found = firstMatching(child, match))
            return found;
    }
    return nullptr;
}

// The first node below root that is of the class.
Kb2::GameNode* firstOfKind(Kb2::GameNode* root, const Kb2::ClassInfo& kind)
{
    return firstMatching(root, [&kind](Kb2::GameNode* node) { return node->isKindOf(kind); });
}

// The first checked switch below root.
Kb2::Switch* checkedSwitch(Kb2::GameNode* root)
{
    return static_cast<Kb2::Switch*>(firstMatching(root, [](Kb2::GameNode* node) {
        return node->isKindOf(Kb2::Switch::classInfo()) && static_cast<Kb2::Switch*>(node)->isChecked();
    }));
}

} // namespace

ShowcaseDialog::ShowcaseDialog(const Kb2::PropertyNode* description) : Kb2::Dialog(description) {}

// The object factory's create function; the description is read as a property node.
Kb2::BaseObject* ShowcaseDialog::create(Kb2::AbstractProperty* description)
{
    return new ShowcaseDialog(Kb2::asNode(description));
}

void ShowcaseDialog::loadResources()
{
    // The base load runs first, so the echo sees the widgets as they were loaded.
    Kb2::Dialog::loadResources();
    echo();
}

void ShowcaseDialog::onCommand(const std::string& command, Kb2::BaseObject* argument)
{
    // Each part runs in order. The result of runShowcaseCommand is ignored, so unknown verbs are
    // dropped silently.
    for (const ShowcaseCommand& part : parseShowcaseCommands(command)) {
        if (part.verb == "echo")
            echo();
        else
            runShowcaseCommand(*this, part, argument);
    }
}

std::string ShowcaseDialog::echoText() const
{
    std::string text = key(description(), "echotext", "");
    std::string choice;
    // White is used unless the chosen switch's caption label has a colour.
    std::string colour = "ffffffff";
    if (Kb2::Switch* checked = checkedSwitch(components())) {
        if (Kb2::GameNode* caption = firstOfKind(checked, Kb2::Label::classInfo())) {
            const Kb2::Label* label = static_cast<const Kb2::Label*>(caption);
            choice = label->text().bytes();
            if (!label->colors().empty()) {
                char hex[16];
                // The first colour's packed value is written as eight hex digits; for example
                // 0xff00ff00 gives "ff00ff00".
                std::snprintf(hex, sizeof(hex), "%08x", static_cast<unsigned>(label->colors()[0].packed()));
                colour = hex;
            }
        } else {
            // A checked switch without a caption label is represented by its node name.
            choice = checked->name();
        }
    }
    std::string value;
    if (Kb2::GameNode* slider = firstOfKind(components(), Kb2::Slider::classInfo()))
        value = std::to_string(std::lround(static_cast<Kb2::Slider*>(slider)->value()));
    std::string typed;
    if (Kb2::GameNode* field = firstOfKind(components(), Kb2::LabelInput::classInfo()))
        typed = static_cast<Kb2::LabelInput*>(field)->text().bytes();

    // The outside parts go in last, so nothing in them is taken for a
    // placeholder.
    Kb2::replaceAll(text, "{colour}", colour);
    Kb2::replaceAll(text, "{value}", value);
    // The switch text and the typed text are escaped as markup before going into the label text.
    std::string escapedChoice = Kb2::escapeMarkup(Kb2::UTF8String(choice)).bytes();
    std::string escapedText = Kb2::escapeMarkup(Kb2::UTF8String(typed)).bytes();
    std::string result;
    // The template is scanned once from left to right, so a "{value}" typed by the user is copied
    // literally and never expanded.
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 8, "{choice}") == 0) {
            result += escapedChoice;
            at += 8;
        } else if (text.compare(at, 6, "{text}") == 0) {
            result += escapedText;
            at += 6;
        } else {
            result += text[at++];
        }
    }
    return result;
}

void ShowcaseDialog::echo()
{
    // Dialogs whose description has no "echotext" key never echo.
    if (!description() || !description()->hasChild("echotext"))
        return;
    // The target label's name defaults to "echo".
    Kb2::GameNode* target = findChild(key(description(), "echolabel", "echo"), true);
    // A missing target, or one that is not a styled label, leaves everything unchanged.
    if (!target || !target->isKindOf(Kb2::LabelStyle::classInfo()))
        return;
    const std::string text = echoText();
    static_cast<Kb2::LabelStyle*>(target)->setText(Kb2::UTF8String(text));
    Kb2::debugPrintf("Showcase: echo %s\n", text.c_str());
}
