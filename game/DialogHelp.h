// The help pages: components "PAGE_1", "PAGE_2", ... (the first gap ends
// them) shown one at a time with "BUTTON_PREV" and "BUTTON_NEXT" (each
// disabled where it would leave the pages), "BUTTON_OK" to close, and the
// program's version in the label "version_text". Page 5 is the credits
// page: while it is shown, "LABEL_HEADER_CREDITS" replaces "LABEL_HEADER".
// Pages and headers cross-fade over 300 ms; the dialog takes no click while
// a page comes in.
//
// The object factory knows it as "DialogHelp".
#pragma once

#include <cstdint>
#include <string>

#include "game/DialogVellumore5.h"

class DialogHelp : public DialogVellumore5 {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;
    static constexpr int32_t CREDITS_PAGE = 5;
    static constexpr int32_t PAGE_FADE_TIME = 300;

    explicit DialogHelp(const Kb2::PropertyNode* description);
    ~DialogHelp() override;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // "BUTTON_OK" closes, "BUTTON_PREV" and "BUTTON_NEXT" turn the page.
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;
    // Shows page n, limited to the pages there are, and holds the input
    // while it comes in; nothing for the page shown.
    void showPage(int32_t page);

    int32_t pageCount() const { return m_PageCount; }
    int32_t currentPage() const { return m_CurrentPage; }

private:
    // Fades the named part (or the page) to the alpha.
    void fade(const std::string& name, float from, float to);
    void enable(const char* button, bool enabled);

    int32_t m_PageCount;
    int32_t m_CurrentPage;
};
