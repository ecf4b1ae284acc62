// Owns the settings record, loads it from the registry key of the program
// when made, and writes it back when the game or the window changes it. The
// value "shutdowncorrect" is "false" while the program runs and "true" after
// a normal end; finding "false" at start means the last run ended badly, and
// the game then starts in a window.
#pragma once

#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/iInstance.h"
#include "engine/core/iMessageListener.h"

namespace Kb2 {

class GameSettings;
class PropertyNode;

class SettingsManager : public BaseObject, public iMessageListener, public iInstance<SettingsManager> {
    KB2_CLASS_RECORD(SettingsManager)

public:
    // The game window's message: its full-screen state changed (bool data).
    static constexpr uint32_t MESSAGE_FULLSCREEN_CHANGED = 0x202;

    // The "settingsmanager" command's creator: the manager around the
    // settings the application supplies becomes the instance.
    static SettingsManager* create(GameSettings* settings);

    // Takes ownership of the settings (a default record when null) and
    // loads them.
    explicit SettingsManager(GameSettings* settings);
    // Records a normal end ("shutdowncorrect" true), writes the settings and
    // destroys them.
    ~SettingsManager() override;
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // Reads the registry into the settings and detects a bad last end. A
    // values file that is there but cannot be read (a named pipe, a
    // folder, ...) is told of once, and the settings start as the game's
    // own; the registry never writes over it, and those failed saves are
    // not told again. A key that can be neither read nor made (no folder
    // for it) is told of once, and no setting is saved in this run.
    void load();
    // Enters the registry values of the key into the node, as untyped
    // texts (numbers as decimal text).
    void loadFromRegistry(PropertyNode* node);
    // Writes every value the settings store, and "shutdowncorrect", as one
    // unit: a crash leaves the old settings or the new ones, never a mix;
    // settings that did not change are not written. A failure is shown to
    // the user, with the file and the reason, unless one was shown since the
    // last save that succeeded.
    void writeRegistry();

    void onMessage(const Message& message) override;

    GameSettings* getSettings() const { return m_settings; }
    const std::string& getKeyPath() const { return m_keyPath; }
    bool getShutdownFlag() const { return m_shutdown; }

private:
    // Tells the user that the settings could not be saved, once until a
    // save succeeds again; error is the errno value that says why.
    void reportSaveFailure(int error);
    // A key that could not be read is made at once; when it cannot be made
    // either (no folder for it), the user is told that no setting is saved
    // in this run, and none is: what was out of reach is never written over.
    void keepToAnUnreachableKey();

    GameSettings* m_settings;
    std::string m_keyPath;
    bool m_shutdown;
    // The user has been told of a failed save.
    bool m_saveFailureTold;
    // False when the start could neither read nor make the key: no save.
    bool m_savesThisRun;
};

} // namespace Kb2
