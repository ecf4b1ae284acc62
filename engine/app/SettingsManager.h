// Owns the settings record, loads it from the registry key of the program
// when made, and writes it back when the game or the window changes it. The
// value "shutdowncorrect" is "false" while the program runs and "true" after
// a normal end; finding "false" at start means the last run ended badly, and
// the game then starts in a window.
#pragma once

#include <string>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/core/iMessageListener.h"

namespace Kb2 {

class GameSettings;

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
    // not told again. A values file with lines that hold no value (junk)
    // is told of once and copied aside as "<file>.damaged" (as
    // PropertyStore::copyToKeptName copies), before a save writes the
    // settings that could be read, the others as the game's own; when no
    // copy can be made, no setting is saved in this run. A key that can be
    // neither read nor made (no folder for it) is told of once, and no
    // setting is saved in this run.
    void load();
    // Enters the registry values of the key into the node, as untyped
    // texts (numbers as decimal text).
    void loadFromRegistry(PropertyNode* node);
    // Writes every value the settings store, and "shutdowncorrect", as one
    // unit: a crash leaves the old settings or the new ones, never a mix;
    // settings that did not change are not written. A failure is shown to
    // the user once, with the file and the reason, and, as the box says,
    // settings changed after it are not kept in this run: no save follows
    // but the end's, which writes the settings as they were last saved (or
    // read) with "shutdowncorrect" true, so that a normal end is still
    // known (a file that already holds that is not written).
    void writeRegistry();

    void onMessage(const Message& message) override;

    GameSettings* getSettings() const { return m_settings; }
    const std::string& getKeyPath() const { return m_keyPath; }
    bool getShutdownFlag() const { return m_shutdown; }

private:
    // Tells the user that the settings could not be saved, once, and what
    // lets the game save them from its next start; from then on the
    // settings are stored as they were last saved. error is the errno value
    // that says why. At the end, the box says that only the mark of a
    // normal end is lost. Not told again after the start told that the
    // values file could not be read.
    void reportSaveFailure(int error);
    // A values file that holds lines the registry could not read (`read`
    // holds what it could): copied aside and told of, or, when no copy
    // can be made, told of and never written over in this run.
    void keepCopyOfDamaged(const PropertyNode* read);
    // A key that could not be read is made at once; when it cannot be made
    // either (no folder for it), the user is told that no setting is saved
    // in this run, and none is: what was out of reach is never written over.
    void keepToAnUnreachableKey();

    GameSettings* m_settings;
    std::string m_keyPath;
    bool m_shutdown;
    // The user has been told of a failed save.
    bool m_saveFailureTold;
    // False when the start could neither read nor make the key, or could
    // not copy a damaged values file aside: no save.
    bool m_savesThisRun;
    // The settings as last saved, or as read at the start.
    SmartPtr<PropertyNode> m_lastSaved;
    // A failed save was told: saves store m_lastSaved.
    bool m_keepLastSaved;
};

} // namespace Kb2
