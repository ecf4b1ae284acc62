// The rule by which the game takes a typed text as a player's name: what
// its name field can hold, without the blanks around it. The field keeps
// only the characters its label's font has (a look-alike the font draws in
// a character's place counts), at most its "maxlength" characters and its
// "maxwidth" pixels as the label measures them; the blanks are a tab and
// every character the label shows as a blank space (U+0020, U+00A0, U+2000
// to U+200B, U+202F, U+205F, U+3000). A text of blanks only is no name.
//
// The name dialog takes its field's text by the rule of that field;
// storyprofile takes the name it is given by the rule of the name field
// the game's data describe, and refuses what the field could not hold.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/media/Font.h"

namespace Kb2 {
class LabelInput;
} // namespace Kb2

class PlayerNameRule {
public:
    enum Verdict {
        NAME_TAKEN,
        // Nothing but blanks.
        NAME_EMPTY,
        // A character the field's font does not have (or a byte of text
        // that is not UTF-8).
        NAME_NOT_SHOWN,
        NAME_TOO_LONG,
        NAME_TOO_WIDE,
    };

    // No field: every name is refused.
    PlayerNameRule();
    // The rule of a field as it stands: its label's font and character
    // spacing, its limits. A field without a label or font holds nothing.
    explicit PlayerNameRule(const Kb2::LabelInput* field);
    PlayerNameRule(Kb2::Font* font, float charSpacing, int32_t maxLength, int32_t maxWidth);

    // The rule of the name field of the name dialog as the game's data in
    // the folder describe it: the files the manifest
    // (properties/application.xml) gives the data manager hold the
    // dialog's description and the set-ups, those it gives the resource
    // manager the font. False, with why, when they do not say.
    static bool ofGameData(const std::string& dataFolder, PlayerNameRule& rule, std::string& why);

    // The name the typed text is taken as, in `name`; when it is refused,
    // `name` is empty and, for a character not shown, *notShown is it (0
    // for a byte that is not UTF-8).
    Verdict take(const Kb2::UTF8String& typed, Kb2::UTF8String& name, uint32_t* notShown = nullptr) const;
    // The name's width as the field measures it.
    float widthOf(const Kb2::UTF8String& name) const;

    int32_t maxLength() const { return m_maxLength; }
    int32_t maxWidth() const { return m_maxWidth; }

private:
    Kb2::SmartPtr<Kb2::Font> m_font;
    float m_charSpacing;
    int32_t m_maxLength;
    int32_t m_maxWidth;
};
