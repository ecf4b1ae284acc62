/*
 * Keeps the user's settings as plain fields behind virtual accessors and moves them to and from a
 * property node. save writes the four values the user edits, load reads whichever of the seven
 * names the node has, and assign copies the same four between records. The online-scores flag, the
 * more-games flag and the link are only ever filled by load.
 */
#include "engine/app/GameSettings.h"

#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"

namespace Kb2 {

// Defaults before any load: full screen, hints and both engine-read flags on, each volume at half,
// and the link empty.
GameSettings::GameSettings()
    : m_fullscreen(true),
      m_useHints(true),
      m_soundVolume(0.5f),
      m_musicVolume(0.5f),
      m_onlineScores(true),
      m_showMoreGames(true)
{
}

GameSettings::~GameSettings() = default;

void GameSettings::save(AbstractProperty* property)
{
    // asNode yields DUMMY_NODE when the property is not a node, and then nothing is written.
    PropertyNode* node = asNode(property);
    if (node == DUMMY_NODE)
        return;
    node->setBoolean("fullscreen", isFullscreen());
    node->setBoolean("usehints", useHints());
    // The volumes go in as float values, and load reads them back with asFloat.
    node->setProperty(new PropertyValue("soundvolume", getSoundVolume()));
    node->setProperty(new PropertyValue("musicvolume", getMusicVolume()));
}

void GameSettings::load(AbstractProperty* property)
{
    // Each value is set only when its child is present, so a node holding just "usehints" changes
    // hints and leaves the other six fields as they were.
    const PropertyNode* node = asNode(property);
    if (node->hasChild("fullscreen"))
        setFullscreen(asBool(node->getProperty("fullscreen")));
    if (node->hasChild("usehints"))
        setUseHints(asBool(node->getProperty("usehints")));
    if (node->hasChild("soundvolume"))
        setSoundVolume(asFloat(node->getProperty("soundvolume")));
    if (node->hasChild("musicvolume"))
        setMusicVolume(asFloat(node->getProperty("musicvolume")));
    // These three are written straight to the fields because there are no setters for them.
    if (node->hasChild("onlinescores"))
        m_onlineScores = asBool(node->getProperty("onlinescores"));
    if (node->hasChild("showmoregames"))
        m_showMoreGames = asBool(node->getProperty("showmoregames"));
    if (node->hasChild("moregamesurl"))
        m_moreGamesUrl = asString(node->getProperty("moregamesurl"));
}

void GameSettings::assign(const GameSettings& other)
{
    // Goes through the virtual setters, so a derived record's overrides run.
    setFullscreen(other.isFullscreen());
    setUseHints(other.useHints());
    setSoundVolume(other.getSoundVolume());
    setMusicVolume(other.getMusicVolume());
}

bool GameSettings::isFullscreen() const
{
    return m_fullscreen;
}

bool GameSettings::useHints() const
{
    return m_useHints;
}

float GameSettings::getSoundVolume() const
{
    return m_soundVolume;
}

float GameSettings::getMusicVolume() const
{
    return m_musicVolume;
}

void GameSettings::setFullscreen(bool fullscreen)
{
    m_fullscreen = fullscreen;
}

void GameSettings::setUseHints(bool useHints)
{
    m_useHints = useHints;
}

void GameSettings::setSoundVolume(float volume)
{
    m_soundVolume = volume;
}

void GameSettings::setMusicVolume(float volume)
{
    m_musicVolume = volume;
}

bool GameSettings::onlineScores() const
{
    return m_onlineScores;
}

bool GameSettings::showMoreGames() const
{
    return m_showMoreGames;
}

const std::string& GameSettings::getMoreGamesUrl() const
{
    return m_moreGamesUrl;
}

} // namespace Kb2
