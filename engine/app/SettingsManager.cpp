#include "engine/app/SettingsManager.h"

#include <cerrno>
#include <cstring>

#include "engine/app/GameSettings.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/Message.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/RegistryBase.h"
#include "engine/core/RegistryInt.h"
#include "engine/core/RegistryString.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"
#include "platform/advapi32/advapi32.h"

namespace Kb2 {

namespace {

const DWORD kValueBufferSize = 260;

// What lets the settings be saved again, for a box that says they could not
// be: this run saves none after it, so the next start is the first that can.
std::string saveAgainText(const std::string& file, int error)
{
    return "The game can save them from its next start " +
           (file.empty() ? std::string("once XDG_CONFIG_HOME names a folder you may write to")
                         : PropertyStore::saveAgainCondition(file, error)) +
           ".";
}

} // namespace

SettingsManager* SettingsManager::create(GameSettings* settings)
{
    return setInstance(new SettingsManager(settings));
}

SettingsManager::SettingsManager(GameSettings* settings)
    : m_settings(settings ? settings : new GameSettings()), m_shutdown(true), m_saveFailureTold(false),
      m_savesThisRun(true), m_keepLastSaved(false)
{
    m_keyPath = RegistryBase::rootKeyPath();
    for (char& c : m_keyPath) {
        if (c == '/')
            c = '\\';
    }
    load();
}

SettingsManager::~SettingsManager()
{
    m_shutdown = true;
    writeRegistry();
    delete m_settings;
    m_settings = nullptr;
}

void SettingsManager::load()
{
    SmartPtr<PropertyNode> node(new PropertyNode("GameSettngs", ""));
    loadFromRegistry(node.get());
    const std::string problem = Kb2RegistryValuesProblem(HKEY_CURRENT_USER, m_keyPath.c_str());
    if (!problem.empty() && !m_saveFailureTold) {
        // Told once: the saves that it stops are not told again.
        m_saveFailureTold = true;
        const std::string file = Kb2RegistryValuesFile(HKEY_CURRENT_USER, m_keyPath.c_str());
        showMessageBox("The settings file '" + file + "' could not be read: " + problem +
                           ". The game starts with its usual settings; the file is left as it is, and settings are "
                           "not saved until it is moved away.",
                       "Saved data");
    } else if (problem.empty()) {
        keepCopyOfDamaged(node.get());
    }
    keepToAnUnreachableKey();
    m_settings->load(node.get());
    // What the settings are stored as until a save succeeds.
    m_lastSaved = new PropertyNode("GameSettngs", "");
    m_settings->save(m_lastSaved.get());
    if (node->hasChild("shutdowncorrect"))
        m_shutdown = asBool(node->getProperty("shutdowncorrect"));
    if (!m_shutdown) {
        m_settings->setFullscreen(false);
    } else {
        m_shutdown = false;
        writeRegistry();
    }
}

void SettingsManager::keepCopyOfDamaged(const PropertyNode* read)
{
    const int unread = Kb2RegistryUnreadLines(HKEY_CURRENT_USER, m_keyPath.c_str());
    if (unread <= 0)
        return;
    // The next save drops what could not be read: the file as it is is
    // copied aside first, as a damaged saved game is.
    const bool nothingRead = read->getChildren().empty();
    const std::string holds =
        nothingRead ? std::string("what it holds is not a settings file")
                    : (unread == 1 ? std::string("a line of it holds") : intToString(unread) + " lines of it hold") +
                          " no setting that can be read";
    const std::string starts = nothingRead ? "The game starts with its usual settings"
                                           : "The game starts with the settings that could be read";
    const std::string file = Kb2RegistryValuesFile(HKEY_CURRENT_USER, m_keyPath.c_str());
    std::string kept;
    std::string failure;
    if (!PropertyStore::copyToKeptName(file, kept, failure)) {
        // Never written over, so that what it holds can still be had.
        m_savesThisRun = false;
        m_saveFailureTold = true;
        showMessageBox("The settings file '" + file + "' could not be read: " + holds +
                           ", and it could not be copied aside (" + failure + "). " + starts +
                           "; the file is left as it is, and no setting is saved in this run. The game can save "
                           "them from its next start once the file is moved away.",
                       "Saved data");
        return;
    }
    showMessageBox("The settings file '" + file + "' could not be read: " + holds + ". " + starts +
                       "; the file as it was is kept as '" + kept + "'.",
                   "Saved data");
}

void SettingsManager::keepToAnUnreachableKey()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    // Nothing was read: the key is made now, as the first save would make
    // it. When it cannot be, settings the player may have there were not
    // read, so this run writes none, not even once the key can be had.
    DWORD disposition = 0;
    errno = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, const_cast<char*>(""), 0, KEY_WRITE, nullptr, &key,
                        &disposition) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    const int error = errno;
    m_savesThisRun = false;
    m_saveFailureTold = true;
    const std::string file = Kb2RegistryValuesFile(HKEY_CURRENT_USER, m_keyPath.c_str());
    showMessageBox("The settings could not be saved" + (file.empty() ? std::string() : " to '" + file + "'") + " (" +
                       (error != 0 ? std::strerror(error) : "the folder could not be made") +
                       "). The game goes on with its usual settings, but none is saved in this run. " +
                       saveAgainText(file, error),
                   "Saved data");
}

void SettingsManager::loadFromRegistry(PropertyNode* node)
{
    if (!node || node == DUMMY_NODE)
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    DWORD count = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS)
        count = 0;

    // Every value of the key, whatever its name; names or data longer than
    // the buffers, and types other than text and number, are skipped.
    for (DWORD index = 0; index < count; ++index) {
        char name[kValueBufferSize];
        char data[kValueBufferSize + 1];
        DWORD nameLength = kValueBufferSize;
        DWORD size = kValueBufferSize;
        DWORD type = REG_NONE;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS)
            continue;
        const std::string valueName(name, nameLength);
        if (type == REG_SZ) {
            data[size] = '\0';
            node->setProperty(new PropertyValue(valueName, std::string(data, std::strlen(data)), true));
        } else if (type == REG_DWORD && size == 4) {
            int32_t number = 0;
            std::memcpy(&number, data, 4);
            node->setProperty(new PropertyValue(valueName, intToString(number), true));
        }
    }
    RegCloseKey(key);
}

void SettingsManager::writeRegistry()
{
    if (!m_savesThisRun)
        return;
    // After a failed save was told, the settings stay stored as they were
    // last saved, as the box said: only the end writes them again, to mark
    // a normal end (and nothing when the file already says so).
    if (m_keepLastSaved && !m_shutdown)
        return;
    SmartPtr<PropertyNode> node = m_lastSaved;
    if (!m_keepLastSaved || !node) {
        node = new PropertyNode("GameSettngs", "");
        m_settings->save(node.get());
    }
    node->setBoolean("shutdowncorrect", m_shutdown);
    // Every value goes through one key, which writes them all as one unit
    // when it is closed (and nothing when none changed).
    HKEY key = nullptr;
    DWORD disposition = 0;
    errno = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, const_cast<char*>(""), 0, KEY_WRITE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS) {
        reportSaveFailure(errno);
        return;
    }
    bool written = true;
    for (const SmartPtr<AbstractProperty>& child : node->getChildren()) {
        if (child->getKind() != AbstractProperty::KIND_VALUE)
            continue;
        const std::string text = asString(child.get());
        if (child->getTypeName() == "Integer")
            written = RegistryInt::write(key, child->getName(), stringToInt(text)) && written;
        else
            written = RegistryString::write(key, child->getName(), text) && written;
    }
    const int setError = errno;
    errno = 0;
    if (RegCloseKey(key) != ERROR_SUCCESS) {
        reportSaveFailure(errno);
    } else if (!written) {
        reportSaveFailure(setError);
    } else if (!m_keepLastSaved) {
        m_saveFailureTold = false;
        m_lastSaved = node;
    }
}

void SettingsManager::reportSaveFailure(int error)
{
    // Told once until a save succeeds again: the game goes on with the
    // settings it holds, and what is stored keeps what it held.
    if (m_saveFailureTold)
        return;
    m_saveFailureTold = true;
    m_keepLastSaved = true;
    const std::string file = Kb2RegistryValuesFile(HKEY_CURRENT_USER, m_keyPath.c_str());
    // What stands in the file's place, when the registry refused it so.
    const std::string problem = Kb2RegistryValuesProblem(HKEY_CURRENT_USER, m_keyPath.c_str());
    const std::string reason = !problem.empty() ? problem : error != 0 ? std::strerror(error) : "they could not be written";
    // At the end (the destructor's save, or the game no longer running)
    // the settings were saved as they changed, so what is lost is the mark
    // of a normal end.
    const bool closing = m_shutdown || !isApplicationRunning();
    const std::string notKept = closing ? "They stay as last saved, but the next start takes this run for one that "
                                          "did not end normally and opens in a window."
                                        : "The game goes on, but settings changed from now on are not kept.";
    showMessageBox("The settings could not be saved" + (file.empty() ? std::string() : " to '" + file + "'") + " (" +
                       reason + "). " + notKept + " " + saveAgainText(file, error),
                   "Saved data");
}

void SettingsManager::onMessage(const Message& message)
{
    if (message.getTypeId() != MESSAGE_FULLSCREEN_CHANGED)
        return;
    TemplateMessageData<bool>* data = message.templateData();
    if (!data)
        return;
    m_settings->setFullscreen(data->getValue());
    writeRegistry();
}

} // namespace Kb2
