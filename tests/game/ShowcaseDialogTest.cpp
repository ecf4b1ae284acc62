// The showcase's command texts and the widgets dialog's echo: the markup it
// writes from its switch, slider and text field, with the outside text
// escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Slider.h"
#include "engine/scene/Switch.h"
#include "examples/showcase/ShowcaseCommands.h"
#include "examples/showcase/ShowcaseDialog.h"

using Kb2::SmartPtr;

namespace {

// Parses the fragment inside a root element and hands back its first child as a property node; a
// failed parse is reported but the first child is still read.
SmartPtr<Kb2::PropertyNode> describe(const std::string& xml)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    EXPECT_TRUE(store->parse("<root>" + xml + "</root>")) << xml;
    return SmartPtr<Kb2::PropertyNode>(dynamic_cast<Kb2::PropertyNode*>(store->getChildren()[0].get()));
}

// Writes each command as its verb, each argument in parentheses, then a space. For example, scene
// with SCENE_NIGHT and an empty argument gives "scene(SCENE_NIGHT)() ", and no commands give "".
std::string render(const std::vector<ShowcaseCommand>& commands)
{
    std::string text;
    for (const ShowcaseCommand& command : commands) {
        text += command.verb;
        for (const std::string& argument : command.arguments)
            text += "(" + argument + ")";
        text += " ";
    }
    return text;
}

} // namespace

// The cases expect spaces around parts to be trimmed, empty parts between semicolons to be
// dropped, and a trailing colon to give an empty argument.
TEST(ShowcaseCommandsTest, TextsSplitIntoVerbsAndArguments)
{
    const struct {
        const char* text;
        const char* parsed;
    } cases[] = {
        {"dialog:DIALOG_ABOUT", "dialog(DIALOG_ABOUT) "},
        {"close", "close "},
        {" close ; scene : SCENE_NIGHT : TRANSITION_BLACK ", "close scene(SCENE_NIGHT)(TRANSITION_BLACK) "},
        {"scene:SCENE_NIGHT:", "scene(SCENE_NIGHT)() "},
        {"call:showcase.bounce;echo", "call(showcase.bounce) echo "},
        {";; ;", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render(parseShowcaseCommands(c.text)), c.parsed) << c.text;
}

TEST(ShowcaseDialogTest, EchoFillsThePlaceholdersAndEscapesCaptionsAndTypedText)
{
    // Both switches share group 7 and "on" starts checked, so {choice} takes its label and
    // {colour} takes that label's color0.
    SmartPtr<Kb2::PropertyNode> description = describe(R"(
        <ShowcaseDialog id="widgets">
            <String id="echotext">{choice}|{colour}|{value}|{text}|{choice}</String>
            <Vector id="components">
                <Switch id="off" groupid="7"><Vector id="children"><Label id="l" text="Off"/></Vector></Switch>
                <Switch id="on" name="on" groupid="7" checked="true">
                    <Vector id="children"><Label id="l" text="R[ed]{text}" color0="#ff112233"/></Vector>
                </Switch>
                <Slider id="slider" name="slider" minvalue="0" maxvalue="10"/>
                <LabelInput id="field" text="a[b]{value}\"/>
            </Vector>
        </ShowcaseDialog>)");
    SmartPtr<ShowcaseDialog> dialog(static_cast<ShowcaseDialog*>(ShowcaseDialog::create(description.get())));
    Kb2::GameNode* slider = dialog->findChild("slider", true);
    ASSERT_NE(slider, nullptr);
    // On the 0 to 10 range, 4.6 is expected to echo as 5.
    static_cast<Kb2::Slider*>(slider)->setValue(4.6f);
    // Placeholders inside the outside text stay as they are.
    const std::string zeroWidthSpace = "\xE2\x80\x8B";
    // Brackets in the caption and field text come back escaped with a backslash, and the colour
    // drops its '#'. The field's trailing backslash is followed by a zero-width space. {text} and
    // {value} inside those texts are not replaced.
    EXPECT_EQ(dialog->echoText(), "R\\[ed]{text}|ff112233|5|a\\[b]{value}\\" + zeroWidthSpace + "|R\\[ed]{text}");

    // No switch checked: no choice and white.
    static_cast<Kb2::Switch*>(dialog->findChild("on", true))->setChecked(false);
    // With neither switch checked, the first 11 characters are an empty choice, ffffffff and the
    // slider's 5.
    EXPECT_EQ(dialog->echoText().substr(0, 11), "|ffffffff|5");
}
