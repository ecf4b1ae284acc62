/*
 * Works out what a player's name field can hold and judges a typed text against it. A rule comes
 * from a live input field, from explicit values, or from ofGameData. That reads the manifest, then
 * the data-manager files for the name dialog's INPUT_NAME field and its label, then the
 * resource-manager files for the label's font, and loads that font's description without pictures.
 * take checks a text in a fixed order (well-formed UTF-8, blanks trimmed, each character in the
 * font, length, width), and the first failure is the verdict.
 */
#include "game/PlayerNameRule.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyVector.h"
#include "engine/media/ResourceFont.h"
#include "engine/scene/Label.h"
#include "engine/scene/LabelInput.h"
#include "engine/scene/LabelText.h"
#include "game/DialogNameInput.h"

namespace {

using Kb2::PropertyNode;
using Kb2::SmartPtr;

// A tab counts as blank on top of what the engine's own test accepts.
bool isBlank(uint32_t c)
{
    return c == '\t' || Kb2::isBlankChar(c);
}

// The node child of that name; null when there is none.
const PropertyNode* child(const PropertyNode* node, const std::string& name)
{
    // A property of that name that is not a node also gives null.
    const Kb2::AbstractProperty* found = node ? node->getProperty(name) : nullptr;
    return found && found->getKind() == Kb2::AbstractProperty::KIND_NODE ? static_cast<const PropertyNode*>(found)
                                                                         : nullptr;
}

// The files a manifest command of that name gives ("files", each entry's
// "file").
KbVector<std::string> commandFiles(const Kb2::PropertyStore* manifest, const std::string& command)
{
    KbVector<std::string> files;
    // Every command carrying the name adds its files, in the manifest's order; the caller has
    // already made sure the manifest is loaded.
    const Kb2::PropertyVector* commands = manifest->getVector("commands");
    for (int i = 0; commands && i < commands->size(); ++i) {
        const PropertyNode* node = Kb2::asNode(commands->at(i).get());
        if (Kb2::asString(node->getProperty("name")) != command)
            continue;
        const Kb2::PropertyVector* list = node->getVector("files");
        for (int k = 0; list && k < list->size(); ++k)
            files.pushBack(Kb2::asString(Kb2::asNode(list->at(k).get())->getProperty("file")));
    }
    return files;
}

SmartPtr<Kb2::PropertyStore> load(const std::string& path)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    // An unreadable file gives an empty pointer, which every caller tests before use.
    return store->loadFile(path) ? store : SmartPtr<Kb2::PropertyStore>();
}

// The node below `node` (through its nodes and vectors) whose "name" is
// `name`.
const PropertyNode* named(const PropertyNode* node, const std::string& name)
{
    // Depth first: the node itself, then each child node and each child vector's elements in
    // order, so the first match in document order wins.
    if (!node || node == Kb2::DUMMY_NODE)
        return nullptr;
    if (Kb2::asString(node->getProperty("name")) == name)
        return node;
    for (const SmartPtr<Kb2::AbstractProperty>& child : node->getChildren()) {
        if (const PropertyNode* found = named(Kb2::asNode(child.get()), name))
            return found;
        if (const Kb2::PropertyVector* list = dynamic_cast<const Kb2::PropertyVector*>(child.get())) {
            for (const SmartPtr<Kb2::AbstractProperty>& element : list->getElements()) {
                if (const PropertyNode* found = named(Kb2::asNode(element.get()), name))
                    return found;
            }
        }
    }
    return nullptr;
}

} // namespace

// With no font, take refuses any text that is not blank as NAME_NOT_SHOWN.
PlayerNameRule::PlayerNameRule() : m_charSpacing(0.0f), m_maxLength(-1), m_maxWidth(-1) {}

PlayerNameRule::PlayerNameRule(const Kb2::LabelInput* field)
    : m_font(field && field->label() ? field->label()->font() : nullptr),
      m_charSpacing(field && field->label() ? field->label()->charSpacing() : 0.0f),
      m_maxLength(field ? field->maxLength() : -1),
      m_maxWidth(field ? field->maxWidth() : -1)
{
}

PlayerNameRule::PlayerNameRule(Kb2::Font* font, float charSpacing, int32_t maxLength, int32_t maxWidth)
    : m_font(font), m_charSpacing(charSpacing), m_maxLength(maxLength), m_maxWidth(maxWidth)
{
}

bool PlayerNameRule::ofGameData(const std::string& dataFolder, PlayerNameRule& rule, std::string& why)
{
    const std::string manifestFile = dataFolder + "/properties/application.xml";
    SmartPtr<Kb2::PropertyStore> manifest = load(manifestFile);
    if (!manifest) {
        why = "cannot read " + manifestFile;
        return false;
    }
    // The dialog and the set-ups as the data manager takes them: a later
    // file's replaces an earlier one's.
    SmartPtr<Kb2::PropertyStore> dialogFile;
    const PropertyNode* dialog = nullptr;
    // Every loaded store is kept: dialog points into one of them, and the set-up lookup below
    // searches all of them.
    KbVector<SmartPtr<Kb2::PropertyStore>> read;
    for (const std::string& file : commandFiles(manifest.get(), "datamanager")) {
        SmartPtr<Kb2::PropertyStore> store = load(dataFolder + "/" + file);
        if (!store)
            continue;
        read.pushBack(store);
        if (const PropertyNode* found = child(child(store.get(), "dialogs"), DialogNameInput::DEFINITION))
            dialog = found;
    }
    // With no dialog found, named and child both give null, so every missing step ends at the
    // single label check.
    const PropertyNode* field = named(dialog, "INPUT_NAME");
    const PropertyNode* label = child(field, "label");
    if (!label) {
        why = std::string("the game's data describe no name field (") + DialogNameInput::DEFINITION +
              ", INPUT_NAME with its label)";
        return false;
    }
    // A key of the label, or else of its set-up.
    const auto labelKey = [&](const std::string& key) -> const Kb2::AbstractProperty* {
        // The label's own key wins; otherwise the set-up named by its "setup" key is looked up in
        // every read file, and the last file that has the key gives it, as with the dialog above.
        if (const Kb2::AbstractProperty* own = label->getProperty(key))
            return own;
        const std::string setupName = Kb2::asString(label->getProperty("setup"));
        const Kb2::AbstractProperty* found = nullptr;
        for (const SmartPtr<Kb2::PropertyStore>& store : read) {
            const PropertyNode* setup = setupName.empty() ? nullptr : child(child(store.get(), "setups"), setupName);
            if (setup && setup->getProperty(key))
                found = setup->getProperty(key);
        }
        return found;
    };
    const std::string fontName = Kb2::asString(labelKey("font"));
    const std::string section = Kb2::asString(labelKey("section"));
    std::string fontFile;
    // Each matching section in each file overwrites fontFile, so the last font entry of that name
    // in the listed files is the one loaded.
    for (const std::string& file : commandFiles(manifest.get(), "resourcemanager")) {
        SmartPtr<Kb2::PropertyStore> store = load(dataFolder + "/" + file);
        const Kb2::PropertyVector* sections = store ? store->getVector("Sections") : nullptr;
        for (int i = 0; sections && i < sections->size(); ++i) {
            const PropertyNode* entries = Kb2::asNode(sections->at(i).get());
            if (Kb2::asString(entries->getProperty("name")) != section)
                continue;
            if (const PropertyNode* font = child(entries, fontName))
                fontFile = Kb2::asString(font->getProperty("file"));
        }
    }
    SmartPtr<Kb2::PropertyStore> description = fontFile.empty() ? nullptr : load(dataFolder + "/" + fontFile);
    if (!description) {
        // The file name is added only when one was found but could not be read, e.g. "(F in
        // section S, fonts/f.xml)".
        why = "the game's data give the name field no font that can be read (" + fontName + " in section " +
              section + (fontFile.empty() ? std::string() : ", " + fontFile) + ")";
        return false;
    }
    const Kb2::AbstractProperty* spacing = labelKey("charspacing");
    // A missing "maxlength" or "maxwidth" becomes -1, which take treats as no limit because it
    // checks only limits above zero.
    rule = PlayerNameRule(Kb2::ResourceFont::withoutPictures(description.get()).get(),
                          spacing ? Kb2::asFloat(spacing) : 0.0f,
                          field->getProperty("maxlength") ? Kb2::asInt(field->getProperty("maxlength")) : -1,
                          field->getProperty("maxwidth") ? Kb2::asInt(field->getProperty("maxwidth")) : -1);
    return true;
}

PlayerNameRule::Verdict PlayerNameRule::take(const Kb2::UTF8String& typed, Kb2::UTF8String& name,
                                             uint32_t* notShown) const
{
    // Cleared first, so every refused verdict leaves an empty name, and notShown stays 0 unless a
    // missing character sets it.
    name = Kb2::UTF8String();
    if (notShown)
        *notShown = 0;
    KbVector<uint32_t> chars = Kb2::wellFormedCodePoints(typed.bytes());
    // What the field could not hold whole is refused: it would drop a byte
    // that is not UTF-8, and every character its font lacks. A text of such
    // bytes alone is refused for them, not taken for an empty one.
    if (Kb2::textOf(chars, 0, -1).bytes() != typed.bytes())
        return NAME_NOT_SHOWN;
    int32_t begin = 0;
    int32_t end = chars.size();
    // Trimming example: "\t Ann  " has seven code points; begin stops at 2 and end at 5, leaving
    // "Ann".
    while (begin < end && isBlank(chars[begin]))
        ++begin;
    while (end > begin && isBlank(chars[end - 1]))
        --end;
    if (begin == end)
        return NAME_EMPTY;
    for (int32_t i = begin; i < end; ++i) {
        // Only the trimmed characters are checked; without a font the first one is refused.
        if (!m_font || !m_font->hasChar(static_cast<int32_t>(chars[i]))) {
            if (notShown)
                *notShown = chars[i];
            return NAME_NOT_SHOWN;
        }
    }
    const Kb2::UTF8String taken = Kb2::textOf(chars, begin, end - begin);
    // Length counts code points, not bytes, and width is measured only once the length passes.
    // With maxLength 8, "ABCDEFGHI" (9 code points) is too long.
    if (m_maxLength > 0 && end - begin > m_maxLength)
        return NAME_TOO_LONG;
    if (m_maxWidth > 0 && widthOf(taken) > static_cast<float>(m_maxWidth))
        return NAME_TOO_WIDE;
    name = taken;
    return NAME_TAKEN;
}

float PlayerNameRule::widthOf(const Kb2::UTF8String& name) const
{
    // Without a font every name measures 0.
    return m_font ? m_font->measure(name, m_charSpacing, Kb2::Font::MEASURE_RIGHT, 0, -1) : 0.0f;
}
