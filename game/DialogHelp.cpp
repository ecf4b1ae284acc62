/*
 * Runs the help dialog's paging. The constructor counts pages by looking up "PAGE_1", "PAGE_2",
 * and so on until one is missing, hides the later sprite pages and the credits header, and sets
 * the page buttons. showPage keeps m_CurrentPage within 1 to m_PageCount and cross-fades pages and
 * headers through fade, which replaces any alpha modifier still running on a part.
 */
#include "game/DialogHelp.h"

#include <algorithm>

#include "engine/core/PropertyTyping.h"
#include "engine/core/StringConversion.h"
#include "engine/core/UTF8String.h"
#include "engine/core/VersionString.h"
#include "engine/scene/Button.h"
#include "engine/scene/Label.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/Sprite.h"

KB2_DEFINE_CLASS_RECORD(DialogHelp, "DialogHelp", &DialogVellumore5::classInfo())

const char* const DialogHelp::TYPE_NAME = "DialogHelp";

namespace {

// For example, page 3 gives "PAGE_3", the component name that both the constructor and showPage
// look up.
std::string pageName(int32_t page)
{
    return "PAGE_" + Kb2::intToString(page);
}

} // namespace

DialogHelp::DialogHelp(const Kb2::PropertyNode* description)
    : DialogVellumore5(description), m_PageCount(1), m_CurrentPage(1)
{
    int32_t found = 0;
    // With no "PAGE_1" the loop stops at once, found stays 0 and m_PageCount becomes 1, so both
    // page buttons end up disabled.
    for (int32_t i = 1;; ++i) {
        Kb2::GameNode* page = findChild(pageName(i), true);
        if (!page)
            break;
        found = i;
        // Only sprite pages after the first are hidden; page 1 is the one shown at the start.
        if (i > 1 && page->isKindOf(Kb2::Sprite::classInfo()))
            static_cast<Kb2::Sprite*>(page)->setAlpha(0.0f);
    }
    m_PageCount = std::max(found, 1);
    if (Kb2::Sprite* credits = part<Kb2::Sprite>("LABEL_HEADER_CREDITS"))
        credits->setAlpha(0.0f);
    enable("BUTTON_PREV", false);
    enable("BUTTON_NEXT", m_PageCount > 1);
    if (Kb2::Label* version = part<Kb2::Label>("version_text"))
        version->setText(Kb2::UTF8String(Kb2::getVersionString()));
}

DialogHelp::~DialogHelp() = default;

Kb2::BaseObject* DialogHelp::create(Kb2::AbstractProperty* description)
{
    return new DialogHelp(Kb2::asNode(description));
}

void DialogHelp::onCommand(const std::string& command, Kb2::BaseObject*)
{
    if (command == "BUTTON_OK")
        fadeOut();
    else if (command == "BUTTON_PREV")
        showPage(m_CurrentPage - 1);
    else if (command == "BUTTON_NEXT")
        showPage(m_CurrentPage + 1);
}

void DialogHelp::enable(const char* button, bool enabled)
{
    if (Kb2::Button* found = part<Kb2::Button>(button))
        found->setEnabled(enabled);
}

void DialogHelp::fade(const std::string& name, float from, float to)
{
    Kb2::Sprite* node = part<Kb2::Sprite>(name);
    if (!node)
        return;
    // A fade still running on it gives way.
    node->clearModifiers();
    node->addModifier(new Kb2::ModifierAlpha(PAGE_FADE_TIME, from, to));
}

void DialogHelp::showPage(int32_t page)
{
    // The page is clamped first: with 4 pages, showPage(0) becomes 1 and showPage(9) becomes 4,
    // and either returns here if that page is already shown.
    page = std::min(std::max(page, 1), m_PageCount);
    if (page == m_CurrentPage)
        return;
    fade(pageName(m_CurrentPage), 1.0f, 0.0f);
    fade(pageName(page), 0.0f, 1.0f);
    // The headers swap only when the credits page is entered or left; moving between two other
    // pages leaves them alone.
    if (page == CREDITS_PAGE) {
        fade("LABEL_HEADER", 1.0f, 0.0f);
        fade("LABEL_HEADER_CREDITS", 0.0f, 1.0f);
    } else if (m_CurrentPage == CREDITS_PAGE) {
        fade("LABEL_HEADER_CREDITS", 1.0f, 0.0f);
        fade("LABEL_HEADER", 0.0f, 1.0f);
    }
    enable("BUTTON_PREV", page != 1);
    enable("BUTTON_NEXT", page != m_PageCount);
    // This is updated after the fades, because the outgoing page's name was taken from the old
    // value.
    m_CurrentPage = page;
    // The second click of a double click on a page button does not turn
    // the page that is still coming in.
    holdInput(PAGE_FADE_TIME);
}
