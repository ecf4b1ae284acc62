/*
 * Turns key releases into cheat codes: the manager registers itself with the input handler as a
 * listener. Ctrl+F11 switches typing on. Printable characters build a buffer that matchCode
 * compares against the registered codes, folding case unless the manager is case sensitive. A
 * cheat without extras runs at once. A cheat with extras is kept pending while checkExtra or
 * Return collects the rest. runCheat resolves the target from the shown scene, and plays the
 * success or failure sound when sounds are on.
 */
#include "engine/app/CheatManager.h"

#include <algorithm>
#include <cctype>

#include "engine/core/KeyboardMessageData.h"
#include "engine/core/UTF8String.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneTransition.h"
#include "platform/user32/user32.h"

namespace Kb2 {

namespace {

// Byte by byte with the global locale's lower-case mapping.
std::string foldCase(const std::string& text)
{
    std::string folded(text);
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// Characters that can stand in a code: no control characters.
bool isPrintable(uint32_t character)
{
    // Rejects C0 controls, DEL, C1 controls, surrogate halves and anything past U+10FFFF.
    if (character < 0x20 || character == 0x7F)
        return false;
    if (character >= 0x80 && character < 0xA0)
        return false;
    if (character >= 0xD800 && character < 0xE000)
        return false;
    return character <= 0x10FFFF;
}

bool controlHeld()
{
    // The high bit of GetKeyState is set while the key is down.
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

} // namespace

CheatManager::CheatManager()
    : m_playSound(false), m_state(STATE_OFF), m_caseSensitive(false), m_used(false)
{
    if (InputHandler* input = InputHandler::getInstance())
        input->addListener(this);
}

CheatManager::~CheatManager() = default;

CheatManager* CheatManager::createInstance()
{
    // Drops any earlier manager first, so only one is registered as a listener.
    destroyInstance();
    CheatManager* manager = new CheatManager();
    setInstance(manager);
    return manager;
}

void CheatManager::destroyInstance()
{
    CheatManager* manager = getInstance();
    if (!manager)
        return;
    // Keeps the manager alive until it has been unregistered and its instance released.
    SmartPtr<CheatManager> hold(manager);
    if (InputHandler* input = InputHandler::getInstance())
        input->removeListener(manager);
    releaseInstance();
}

Interface* CheatManager::getInterface(const ClassInfo* interfaceRecord)
{
    // The input handler reaches the listener through this interface.
    if (interfaceRecord == &iInputListener::classInfo())
        return static_cast<iInputListener*>(this);
    return BaseObject::getInterface(interfaceRecord);
}

bool CheatManager::addCheat(const std::string& name, CheatInfo::Action action, uint32_t userValue,
                            int32_t extraCount, Dialog* requiredObject)
{
    if (name.empty() || !action)
        return false;
    // Codes are stored in the folded form that typed text gets, and a repeated name replaces the
    // earlier cheat.
    const std::string code = m_caseSensitive ? name : foldCase(name);
    m_cheats[code] = new CheatInfo(action, code, userValue, extraCount, requiredObject);
    return true;
}

bool CheatManager::onKeyUp(KeyboardMessageData* data)
{
    // Without data, the key counts as consumed only while typing is on.
    if (!data)
        return m_state != STATE_OFF;
    const int32_t keyCode = data->getKeyCode();
    // Ctrl+F11 toggles typing and is never consumed, even when it switches typing off.
    if (keyCode == KEY_F11 && controlHeld()) {
        m_state = m_state == STATE_OFF ? STATE_CODE : STATE_OFF;
        m_pending = nullptr;
        m_typed.clear();
        return false;
    }
    if (m_state == STATE_OFF)
        return false;
    // The action may let go of the manager (a tear-down, say).
    SmartPtr<CheatManager> hold(this);
    if (keyCode == KEY_RETURN) {
        SmartPtr<CheatInfo> pending = m_pending;
        // Only a pending cheat with a negative count runs on Return, because a count of 0 never
        // becomes pending. It receives the extra text still in the buffer.
        const bool run = m_state == STATE_EXTRA && pending && pending->extraCount() < 1;
        cancel();
        if (run)
            runCheat(pending.get());
        return true;
    }
    if (keyCode == KEY_ESCAPE) {
        cancel();
        return true;
    }
    const uint32_t character = data->getCharacter();
    if (!isPrintable(character))
        return true;
    const std::string text = UTF8String::fromCodePoint(character);
    // While typing is on, every key is consumed, even one that adds nothing.
    m_typed += m_caseSensitive ? text : foldCase(text);
    if (m_state == STATE_CODE)
        matchCode();
    else if (m_state == STATE_EXTRA)
        checkExtra();
    return true;
}

void CheatManager::cancel()
{
    m_state = STATE_OFF;
    m_pending = nullptr;
}

void CheatManager::matchCode()
{
    // The buffer is trimmed from the front until it is a proper prefix of some code. With code
    // "abc", typing "aa" drops the first "a" and keeps "a"; "x" is dropped entirely.
    while (!m_typed.empty()) {
        auto found = m_cheats.find(m_typed);
        if (found != m_cheats.end()) {
            SmartPtr<CheatInfo> cheat = found->second;
            if (cheat->extraCount() == 0) {
                runCheat(cheat.get());
            } else {
                m_pending = cheat;
                m_typed.clear();
                m_state = STATE_EXTRA;
            }
        }
        // An empty buffer after a run or a pending match counts as growable, so the loop stops
        // there.
        if (canGrow())
            return;
        // Drop the first character (all of its bytes).
        const size_t first = static_cast<size_t>(UTF8String::charLength(static_cast<unsigned char>(m_typed[0])));
        // The erase is clamped so a truncated multi-byte character cannot run past the buffer.
        m_typed.erase(0, std::min(first, m_typed.size()));
    }
}

bool CheatManager::canGrow() const
{
    for (const auto& entry : m_cheats) {
        const std::string& name = entry.first;
        if (name.size() > m_typed.size() && name.compare(0, m_typed.size(), m_typed) == 0)
            return true;
    }
    return false;
}

void CheatManager::checkExtra()
{
    if (!m_pending) {
        m_state = STATE_CODE;
        return;
    }
    const int32_t needed = m_pending->extraCount();
    // A negative count never completes here; only Return ends it.
    if (needed >= 1 && UTF8String(m_typed).length() >= needed) {
        SmartPtr<CheatInfo> cheat = m_pending;
        m_pending = nullptr;
        m_state = STATE_OFF;
        runCheat(cheat.get());
    }
}

void CheatManager::runCheat(CheatInfo* cheat)
{
    // Keeps the cheat alive in case its action removes it from the manager.
    SmartPtr<CheatInfo> hold(cheat);
    Dialog* target = nullptr;
    if (SceneManager* scenes = SceneManager::getInstance()) {
        Scene* shown = scenes->shownScene();
        // During a transition, the target is the scene being moved to.
        if (shown && shown->isKindOf(SceneTransition::classInfo()))
            shown = static_cast<SceneTransition*>(shown)->target();
        target = shown;
    }
    Dialog* required = cheat->requiredObject();
    // A required dialog becomes the target only when it belongs to the shown scene and is visible.
    if (required && !required->isKindOf(Scene::classInfo()) && target &&
        target->isKindOf(Scene::classInfo())) {
        const KbVector<SmartPtr<Dialog>>& dialogs = static_cast<Scene*>(target)->dialogs();
        for (int32_t i = 0; i < dialogs.size(); ++i) {
            if (dialogs[i].get() == required && required->isVisible()) {
                target = required;
                break;
            }
        }
    }
    // A cheat bound elsewhere plays the failure sound without running, and the success sound needs
    // the action to return true.
    if (!required || required == target) {
        if (cheat->action()(target, cheat->userValue(), m_typed)) {
            m_used = true;
            play(m_successSound.get());
        }
    } else {
        play(m_failureSound.get());
    }
    // The buffer is cleared after every attempt, so the next code starts fresh.
    m_typed.clear();
}

void CheatManager::play(Sound* sound)
{
    if (m_playSound && sound)
        sound->play(1.0f, 0.0f, 1.0f, false);
}

} // namespace Kb2
