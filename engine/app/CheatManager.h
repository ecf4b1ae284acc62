// Developer cheat codes typed on the keyboard. Control+F11 switches the
// cheat mode on; the developer then types a code, optionally followed by
// extra characters, and the cheat's action runs on the current scene (a
// running transition's destination) or on a shown dialog of it. The manager
// is an explicitly added listener of the input handler, so it sees key
// releases before any node does; while the mode is on it consumes them.
//
// Made by the manifest command "cheatmanager" (with its "playsound" flag)
// and torn down with the other components. It is a developer facility: a
// release manifest leaves the command out, or marks it "onlydev" where the
// game filters such commands.
//
// Key releases, in this order:
// - Control+F11 switches the mode (off to typing a code, anything else to
//   off), dropping a pending cheat and the typed text; never consumed.
// - While off nothing else is consumed.
// - Return runs a pending cheat that takes any number of extra characters
//   (a negative extra count) with what was typed after its code; otherwise
//   it cancels. Escape cancels. Either way the mode goes off.
// - Any other key appends its printable character (none for Shift, Control,
//   F-keys, Tab, Backspace, ...), folded to lower case unless the manager is
//   case sensitive; then, typing a code, the typed text is matched, or,
//   typing extra characters, a pending cheat runs once it has all of them.
//
// Matching keeps the typed text as the longest ending of the input that is
// still the beginning of some code: an exact hit runs the cheat (a cheat
// with extra characters becomes pending instead), and characters that can
// lead to no code are dropped from the front.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/app/CheatInfo.h"
#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/media/Sound.h"
#include "engine/scene/iInputListener.h"

namespace Kb2 {

class CheatManager : public BaseObject, public iInputListener, public iInstance<CheatManager> {
    KB2_CLASS_RECORD(CheatManager)

public:
    enum State : int32_t {
        STATE_OFF = 0,
        STATE_CODE = 1,
        STATE_EXTRA = 2,
    };
    // Engine key codes the manager reacts to.
    static constexpr int32_t KEY_RETURN = 5;
    static constexpr int32_t KEY_ESCAPE = 16;
    static constexpr int32_t KEY_F11 = 63;

    // No cheats, mode off; joins the input handler's added listeners when
    // the input handler exists (the handler then holds a reference).
    CheatManager();
    ~CheatManager() override;
    CheatManager(const CheatManager&) = delete;
    CheatManager& operator=(const CheatManager&) = delete;

    // The "cheatmanager" command: a new manager becomes the instance (an
    // earlier one is torn down first).
    static CheatManager* createInstance();
    // Tear-down: the instance leaves the input handler's listeners, then the
    // instance pointer is cleared and its reference released.
    static void destroyInstance();

    Interface* getInterface(const ClassInfo* interfaceRecord) override;
    BaseObject* interfaceOwner() override { return this; }

    // True when the key release was consumed (see above).
    bool onKeyUp(KeyboardMessageData* data) override;

    // Adds (or replaces) the cheat of that code; the code is folded to lower
    // case unless the manager is case sensitive. False, with nothing added,
    // for an empty code or a missing action.
    bool addCheat(const std::string& name, CheatInfo::Action action, uint32_t userValue, int32_t extraCount,
                  Dialog* requiredObject);
    // Played at full volume after a cheat that did something, and when a
    // cheat is typed where it cannot run; only while playsound is on.
    void setSuccessSound(Sound* sound) { m_successSound = sound; }
    void setFailureSound(Sound* sound) { m_failureSound = sound; }
    void setPlaySound(bool playSound) { m_playSound = playSound; }

    const std::unordered_map<std::string, SmartPtr<CheatInfo>>& cheats() const { return m_cheats; }
    const std::string& typed() const { return m_typed; }
    bool isPlaySound() const { return m_playSound; }
    Sound* successSound() const { return m_successSound.get(); }
    Sound* failureSound() const { return m_failureSound.get(); }
    int32_t state() const { return m_state; }
    CheatInfo* pending() const { return m_pending.get(); }
    bool isCaseSensitive() const { return m_caseSensitive; }
    // Whether any cheat's action has reported that it did something.
    bool isUsed() const { return m_used; }

private:
    void cancel();
    void matchCode();
    void checkExtra();
    // Whether some code is longer than the typed text and begins with it.
    bool canGrow() const;
    void runCheat(CheatInfo* cheat);
    void play(Sound* sound);

    std::unordered_map<std::string, SmartPtr<CheatInfo>> m_cheats;
    std::string m_typed;
    bool m_playSound;
    SmartPtr<Sound> m_successSound;
    SmartPtr<Sound> m_failureSound;
    int32_t m_state;
    SmartPtr<CheatInfo> m_pending;
    bool m_caseSensitive;
    bool m_used;
};

} // namespace Kb2
