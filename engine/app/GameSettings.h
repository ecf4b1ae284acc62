// The user's settings: full screen, hints, the two volumes, and three values
// the engine only reads (online scores, the more-games link and whether to
// show it). The game derives its own record with more values; the settings
// manager stores the record in the registry.
#pragma once

#include <string>

#include "engine/core/ClassRecords.h"

namespace Kb2 {

class AbstractProperty;

class GameSettings {
public:
    static const ClassInfo& classInfo() { return ClassRecords::GameSettings(); }
    virtual const ClassInfo* getClassInfo() const { return &classInfo(); }

    GameSettings();
    virtual ~GameSettings();

    // Stores the Boolean "fullscreen" and "usehints" and the Float
    // "soundvolume" and "musicvolume" in the node (nothing when the property
    // is not a node).
    virtual void save(AbstractProperty* node);
    // Reads the values present among the node's children; absent ones keep
    // their value.
    virtual void load(AbstractProperty* node);
    // Copies full screen, hints and the two volumes from the other record.
    virtual void assign(const GameSettings& other);
    virtual bool isFullscreen() const;
    virtual bool useHints() const;
    virtual float getSoundVolume() const;
    virtual float getMusicVolume() const;
    virtual void setFullscreen(bool fullscreen);
    virtual void setUseHints(bool useHints);
    virtual void setSoundVolume(float volume);
    virtual void setMusicVolume(float volume);
    virtual bool onlineScores() const;
    virtual bool showMoreGames() const;
    virtual const std::string& getMoreGamesUrl() const;

protected:
    bool m_fullscreen;
    bool m_useHints;
    float m_soundVolume;
    float m_musicVolume;
    bool m_onlineScores;
    bool m_showMoreGames;
    std::string m_moreGamesUrl;
};

} // namespace Kb2
