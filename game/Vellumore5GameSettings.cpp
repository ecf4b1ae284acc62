/*
 * Keeps one Boolean, whether to share online, on top of the engine's settings record. save, load
 * and assign each run the engine's own step first and then handle the "shareonline" value, so in a
 * saved node the engine's values come before it.
 */
#include "game/Vellumore5GameSettings.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"

KB2_DEFINE_CLASS_RECORD(Vellumore5GameSettings, "Vellumore5GameSettings", &Kb2::GameSettings::classInfo())

Vellumore5GameSettings::Vellumore5GameSettings() : m_shareOnline(false)
{
}

Vellumore5GameSettings::~Vellumore5GameSettings() = default;

void Vellumore5GameSettings::save(Kb2::AbstractProperty* node)
{
    Kb2::GameSettings::save(node);
    // Nothing is stored in DUMMY_NODE.
    Kb2::asNode(node)->setBoolean("shareonline", getShareOnline());
}

void Vellumore5GameSettings::load(Kb2::AbstractProperty* node)
{
    Kb2::GameSettings::load(node);
    // A node without "shareonline" leaves the value held, which is false for a new record.
    const Kb2::PropertyNode* values = Kb2::asNode(node);
    if (values->hasChild("shareonline"))
        setShareOnline(Kb2::asBool(values->getProperty("shareonline")));
}

void Vellumore5GameSettings::assign(const Kb2::GameSettings& other)
{
    Kb2::GameSettings::assign(other);
    // A settings record of another class passes on only the engine's values, and the share flag
    // stays as it was.
    if (const Vellumore5GameSettings* game = dynamic_cast<const Vellumore5GameSettings*>(&other))
        setShareOnline(game->getShareOnline());
}

bool Vellumore5GameSettings::getShareOnline() const
{
    return m_shareOnline;
}

void Vellumore5GameSettings::setShareOnline(bool share)
{
    m_shareOnline = share;
}
