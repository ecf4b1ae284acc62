#include "engine/app/PlayerManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "engine/app/AbstractPlayer.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/FileArchive.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/StringConversion.h"
#include "engine/core/SystemServices.h"
#include "engine/core/WideText.h"
#include "platform/kernel32/ExactPaths.h"
#include "platform/kernel32/FileReplacing.h"
#include "platform/kernel32/kernel32.h"

namespace Kb2 {

namespace {

// Escaped names longer than this are cut to it and followed by "#" and a
// checksum, so that every file name stays well below the system's limit
// (with the list's temporary-file suffix) and names stay apart.
const std::size_t kLongestFileName = 120;

// What the path names, with its exact case: the layer's case-insensitive
// fall-back must not let one player reach another's files.
kb2layer::PathKind kindExactly(const std::string& path)
{
    return path.empty() ? kb2layer::PathKind::NOTHING : kb2layer::exactPathKind(toNativePath(path));
}

// Why a file of another version is not read.
std::string otherVersion(const std::string& found, const std::string& wanted)
{
    return "it is of version '" + printableExcerpt(found) + "', and this game reads version '" + printableExcerpt(wanted) + "'";
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The name a file-name form stands for: "#XX" back to its byte.
std::string unescapeFileName(const std::string& escaped)
{
    std::string name;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '#' && i + 2 < escaped.size() && hexDigit(escaped[i + 1]) >= 0 &&
            hexDigit(escaped[i + 2]) >= 0) {
            name += static_cast<char>(hexDigit(escaped[i + 1]) * 16 + hexDigit(escaped[i + 2]));
            i += 2;
        } else {
            name += escaped[i];
        }
    }
    return name;
}

// The names of the files in the folder (not its sub-folders), sorted.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(utf8ToWide(folder + "/*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(wideToUtf8(entry.cFileName).bytes());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

PlayerManager::FileRead PlayerManager::readFile(PropertyStore* store, const std::string& path, const char* kind,
                                                std::string& problem)
{
    problem.clear();
    const std::string diskPath = onDisk(path);
    // Found unreadable once already, told of, and left as it is.
    const std::map<std::string, KeptFile>::const_iterator kept = m_keptFiles.find(diskPath);
    if (kept != m_keptFiles.end() && kept->second.unread)
        return FILE_KEPT;
    if (kindExactly(diskPath) == kb2layer::PathKind::NOTHING)
        return FILE_MISSING;
    store->sourceFlags = storeFlags();
    if (!PropertyStore::canLoad(path, store) || !store->loadFile(path)) {
        const PropertyStore::LoadProblem why = PropertyStore::diagnoseLoad(path, store, &problem);
        if (why == PropertyStore::LOAD_NOT_A_FILE)
            return FILE_NOT_A_FILE;
        // Zeros or noise: the parser's account would say nothing to a
        // player.
        if (why == PropertyStore::LOAD_NOT_XML)
            problem = std::string("what it holds is not ") + kind;
        return FILE_DAMAGED;
    }
    return FILE_READ;
}

PlayerManager::FileRead PlayerManager::setAside(const std::string& diskPath, const std::string& reason,
                                                FileRead read)
{
    if (read == FILE_NOT_A_FILE) {
        // A named pipe or a folder holds no saved data to keep and may be
        // someone's own: it is neither moved nor written over.
        PropertyStore::leaveNotAFile(diskPath, reason);
        m_keptFiles[diskPath] = KeptFile{"is not a file; it is not written over", true};
        return FILE_KEPT;
    }
    if (PropertyStore::keepDamaged(diskPath, reason))
        return FILE_DAMAGED;
    m_keptFiles[diskPath] = KeptFile{"could not be set aside; it is not written over", true};
    return FILE_KEPT;
}

bool PlayerManager::saveStore(PropertyStore* store)
{
    // No save folder: nothing is kept this run, as the player was told.
    if (store->currentFileName.empty())
        return false;
    const std::string diskPath = onDisk(store->currentFileName);
    const std::map<std::string, KeptFile>::const_iterator kept = m_keptFiles.find(diskPath);
    if (kept != m_keptFiles.end()) {
        debugPrintf("The file '%s' %s.\n", diskPath.c_str(), kept->second.said.c_str());
        return false;
    }
    errno = 0;
    if (store->save())
        return true;
    const int error = errno;
    // Told once until a whole save succeeds again; the file on disk keeps
    // what it held.
    if (!m_saveFailureTold) {
        m_saveFailureTold = true;
        showMessageBox(PropertyStore::saveFailureMessage(diskPath, error), "Saved data");
    }
    return false;
}

bool PlayerManager::keepCopyOfDamaged(const std::string& diskPath, int32_t damagedValues)
{
    const std::string values =
        damagedValues == 1 ? std::string("a value") : intToString(damagedValues) + " values";
    return copyBeside(diskPath, "holds " + values + " that could not be read", "they start afresh");
}

bool PlayerManager::copyBeside(const std::string& diskPath, const std::string& holds, const std::string& outcome)
{
    // Once a run: a second read of the file finds what the first one kept.
    if (!m_copiedFiles.insert(diskPath).second)
        return true;
    std::string kept;
    std::string reason;
    PropertyStore::copyToKeptName(diskPath, kept, reason);
    if (kept.empty()) {
        // Never written over, so that what it holds can still be had.
        m_keptFiles[diskPath] = KeptFile{"could not be copied aside; it is not written over", false};
        // The box alone tells of it; what the file holds comes from the
        // caller (the number of damaged values, each named on the debug
        // output as it was read, or the players left out, by name).
        showMessageBox("The file '" + diskPath + "' " + holds + ", and it could not be copied aside (" + reason +
                           "). It is left as it is, and it is not saved again until it is moved away.",
                       "Saved data");
        return false;
    }
    showMessageBox("The file '" + diskPath + "' " + holds + "; " + outcome + ". The file as it was is kept as '" +
                       kept + "'.",
                   "Saved data");
    return true;
}

PlayerManager* PlayerManager::create(const std::string& version)
{
    PlayerManager* manager = setInstance(new PlayerManager());
    manager->m_scrambled = true;
    if (!version.empty()) {
        manager->m_version = version;
    } else if (BasicProperties* texts = BasicProperties::getInstance()) {
        manager->m_version = texts->getText("PLAYERS_VERSION");
    }
    return manager;
}

PlayerManager::PlayerManager()
    : m_playersFolderName("players"),
      m_saveGamesFolderName("savegames"),
      m_currentPlayer(nullptr),
      m_scrambled(false),
      m_saveFailureTold(false)
{
}

PlayerManager::~PlayerManager()
{
    m_currentPlayer = nullptr;
    m_players.clear();
}

uint32_t PlayerManager::storeFlags() const
{
    return m_scrambled ? LOAD_SCRAMBLED : LOAD_FROM_DISK;
}

std::string PlayerManager::onDisk(const std::string& path) const
{
    return m_scrambled && !path.empty() ? path + ".!" : path;
}

// Without a save folder every path is empty: nothing is read or written
// (never a folder relative to the data), and the player has been told.
std::string PlayerManager::getPlayersFolder() const
{
    const std::string save = getSaveFolder();
    if (save.empty())
        return save;
    const std::string folder = save + "/" + m_playersFolderName;
    createDirectories(folder);
    return folder;
}

std::string PlayerManager::getListPath() const
{
    const std::string folder = getPlayersFolder();
    return folder.empty() ? folder : folder + "/players.plrs";
}

std::string PlayerManager::getPlayerPath(const UTF8String& name) const
{
    const std::string folder = getPlayersFolder();
    return folder.empty() ? folder : folder + "/" + fileNameOf(name) + ".plr";
}

std::string PlayerManager::getSaveGamePath(const UTF8String& name) const
{
    const std::string folder = getSaveFolder();
    return folder.empty() ? folder : folder + "/" + m_saveGamesFolderName + "/" + fileNameOf(name);
}

std::string PlayerManager::fileNameOf(const UTF8String& name)
{
    // The safe form leaves the lead bytes of UTF-8 characters as they are
    // and escapes the bytes after them, which makes a name that is no valid
    // UTF-8 and cannot be opened through the system layer's wide text:
    // every byte above 0x7F is written as "#XX" instead.
    std::string escaped;
    for (unsigned char c : escapeFileName(name.bytes())) {
        if (c < 0x80)
            escaped += static_cast<char>(c);
        else
            escaped += "#" + intToHexString(c, 2);
    }
    if (escaped.size() <= kLongestFileName)
        return escaped;
    // FNV-1a over the whole name.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned char c : name.bytes()) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return escaped.substr(0, kLongestFileName) + "#" + intToHexString(static_cast<uint32_t>(hash >> 32), 8) +
           intToHexString(static_cast<uint32_t>(hash), 8);
}

bool PlayerManager::load()
{
    // What saves killed in an earlier run left: no save of this run may
    // write those files again.
    const std::string folder = getPlayersFolder();
    if (!folder.empty())
        kb2layer::removeStaleTemporariesIn(toNativePath(folder));
    const std::string path = getListPath();
    SmartPtr<PropertyStore> store(new PropertyStore());
    std::string problem;
    const FileRead read = readFile(store.get(), path, "a players list", problem);
    if (read == FILE_MISSING)
        return true;
    if (read == FILE_KEPT)
        return false;
    PropertyNode* players = DUMMY_NODE;
    if (read == FILE_READ) {
        players = store->getNode("players");
        const std::string version = asString(players->getProperty("version"));
        if (version == m_version) {
            readList(players);
            if (!m_leftOut.empty())
                keepCopyOfLeftOut(onDisk(path));
            if (m_currentPlayer)
                loadPlayer(m_currentPlayer);
            return true;
        }
        problem = otherVersion(version, m_version);
    }
    // Not readable as this version's list: kept aside like a damaged one,
    // and a new list is started, with the players whose own files are
    // still there, so that they stay reachable.
    const int32_t found = findPlayersInFolder(players);
    if (found > 0)
        problem += std::string(problem.empty() ? "" : "; ") +
                   (found == 1 ? std::string("the player whose own file is there is listed again")
                               : "the " + intToString(found) + " players whose own files are there are listed again");
    setAside(onDisk(path), problem, read);
    if (m_currentPlayer) {
        loadPlayer(m_currentPlayer);
        // A list of this version at once, so that the next start finds
        // them (unless the old list could not be moved out of the way).
        save();
    }
    return false;
}

bool PlayerManager::keepCopyOfLeftOut(const std::string& diskPath)
{
    // Each entry by its name, so that the player knows whom the list lost;
    // a long list is cut short.
    const std::size_t shown = std::min<std::size_t>(m_leftOut.size(), 10);
    std::string named;
    for (std::size_t i = 0; i < shown; ++i) {
        const LeftOut& entry = m_leftOut[i];
        const bool last = i + 1 == shown && shown == m_leftOut.size();
        named += i == 0 ? "" : last ? " and " : ", ";
        named += entry.name.empty() ? std::string("one with no name") : "'" + printableExcerpt(entry.name) + "'";
        named += " (of the kind '" + printableExcerpt(entry.kind) + "')";
    }
    if (shown < m_leftOut.size())
        named += " and " + intToString(static_cast<int32_t>(m_leftOut.size() - shown)) + " more";
    const bool one = m_leftOut.size() == 1;
    const std::string players =
        one ? std::string("a player") : intToString(static_cast<int32_t>(m_leftOut.size())) + " players";
    const std::string holds = "lists " + players + " that this program cannot make: " + named;
    return copyBeside(diskPath, holds, one ? "it is left out of the list" : "they are left out of the list");
}

int32_t PlayerManager::findPlayersInFolder(PropertyNode* oldList)
{
    // The classes the list that could not be used gave its players.
    std::map<std::string, std::string> classes;
    if (oldList->hasChild("playernames")) {
        for (const SmartPtr<AbstractProperty>& element : oldList->getVector("playernames")->getElements())
            classes[asString(asNode(element.get())->getProperty("name"))] = element->getTypeName();
    }
    const std::string suffix = std::string(".plr") + (m_scrambled ? ".!" : "");
    const std::string folder = getPlayersFolder();
    ObjectFactory* factory = ObjectFactory::get();
    int32_t found = 0;
    for (const std::string& file : filesIn(folder)) {
        if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string stem = file.substr(0, file.size() - suffix.size());
        // Only files of this version that read whole; any other is left as
        // it is, for its own version to read.
        SmartPtr<PropertyStore> store(new PropertyStore());
        store->sourceFlags = storeFlags();
        const std::string path = folder + "/" + stem + ".plr";
        if (!PropertyStore::canLoad(path, store.get()) || !store->loadFile(path) || !store->hasChild("version") ||
            asString(store->getProperty("version")) != m_version)
            continue;
        PropertyNode* data = store->getNode("player");
        const std::string name =
            data->hasChild("name") ? asString(data->getProperty("name")) : unescapeFileName(stem);
        if (name.empty() || fileNameOf(UTF8String(name)) != stem || hasPlayer(UTF8String(name)))
            continue;
        // The player's class: as the old list gave it, else as its file
        // names it.
        const std::string type = classes.count(name) ? classes[name] : data->getTypeName();
        if (type.empty() || isPropertyEntryType(type) || !factory->isRegistered(type))
            continue;
        SmartPtr<PropertyNode> entry(new PropertyNode("", type));
        entry->setProperty(new PropertyValue("name", name, true));
        SmartPtr<BaseObject> made(factory->create(type, entry.get()));
        if (!made || !made->isKindOf(AbstractPlayer::classInfo()))
            continue;
        m_players.pushBack(static_cast<AbstractPlayer*>(made.get()));
        ++found;
    }
    if (m_players.empty())
        return found;
    PlayerList::iterator current = m_players.end();
    if (oldList->hasChild("currentplayer"))
        current = findPlayer(asString(oldList->getProperty("currentplayer")));
    m_currentPlayer = current != m_players.end() ? current->get() : m_players.front().get();
    return found;
}

void PlayerManager::readList(AbstractProperty* property)
{
    PropertyNode* node = asNode(property);
    m_leftOut.clear();
    if (node->hasChild("playernames")) {
        ObjectFactory* factory = ObjectFactory::get();
        for (const SmartPtr<AbstractProperty>& element : node->getVector("playernames")->getElements()) {
            const std::string& type = element->getTypeName();
            const LeftOut entry{asString(asNode(element.get())->getProperty("name")), type};
            // Only player classes: never the factory's property entries,
            // which would change the program's texts and settings.
            if (isPropertyEntryType(type)) {
                debugPrintf("The players list names the type '%s', which is not a player.\n", type.c_str());
                m_leftOut.push_back(entry);
                continue;
            }
            // Quietly: load tells of every entry left out, in one box.
            SmartPtr<BaseObject> made(factory->createQuietly(type, element.get()));
            if (made && made->isKindOf(AbstractPlayer::classInfo()))
                m_players.pushBack(static_cast<AbstractPlayer*>(made.get()));
            else
                m_leftOut.push_back(entry);
        }
    }
    if (m_players.empty())
        return;
    m_currentPlayer = nullptr;
    if (node->hasChild("currentplayer")) {
        PlayerList::iterator found = findPlayer(asString(node->getProperty("currentplayer")));
        if (found != m_players.end())
            m_currentPlayer = found->get();
    }
    // A list saved without a current player: the first one is current.
    if (!m_currentPlayer)
        m_currentPlayer = m_players.front().get();
}

void PlayerManager::writeList(AbstractProperty* property)
{
    PropertyNode* node = asNode(property);
    if (node == DUMMY_NODE)
        return;
    node->setProperty(new PropertyValue("version", m_version, true));
    if (m_currentPlayer)
        node->setProperty(new PropertyValue("currentplayer", m_currentPlayer->getName().bytes(), true));
    PropertyVector* names = new PropertyVector("playernames");
    node->setProperty(names);
    for (const SmartPtr<AbstractPlayer>& player : m_players) {
        PropertyNode* record = new PropertyNode("", "");
        names->add(record);
        player->save(record);
    }
}

bool PlayerManager::save()
{
    SmartPtr<PropertyStore> store(new PropertyStore(getListPath()));
    store->sourceFlags = storeFlags();
    PropertyNode* players = new PropertyNode("players", "Players");
    store->setProperty(players);
    writeList(players);
    bool ok = saveStore(store.get());
    if (m_currentPlayer && !savePlayer(m_currentPlayer))
        ok = false;
    if (ok)
        m_saveFailureTold = false;
    return ok;
}

bool PlayerManager::loadPlayer(AbstractPlayer* player)
{
    if (!player)
        return false;
    const std::string path = getPlayerPath(player->getName());
    SmartPtr<PropertyStore> store(new PropertyStore());
    std::string problem;
    const FileRead read = readFile(store.get(), path, "a player's saved game", problem);
    if (read == FILE_DAMAGED || read == FILE_NOT_A_FILE)
        setAside(onDisk(path), problem, read);
    if (read != FILE_READ)
        return false;
    if (!store->hasChild("version") || asString(store->getProperty("version")) != m_version) {
        setAside(onDisk(path),
                 store->hasChild("version") ? otherVersion(asString(store->getProperty("version")), m_version)
                                            : std::string("it holds no version"),
                 FILE_DAMAGED);
        return false;
    }
    player->loadData(store->getNode("player"));
    return true;
}

bool PlayerManager::savePlayer(AbstractPlayer* player)
{
    if (!player)
        return false;
    SmartPtr<PropertyNode> data(new PropertyNode("player", "Player"));
    player->saveData(data.get());
    if (data->getChildren().empty())
        return true;
    SmartPtr<PropertyStore> store(new PropertyStore(getPlayerPath(player->getName())));
    store->sourceFlags = storeFlags();
    store->setProperty(new PropertyValue("version", m_version));
    store->setProperty(data.get());
    return saveStore(store.get());
}

AbstractPlayer* PlayerManager::addPlayer(AbstractPlayer* player)
{
    if (!player)
        return player;
    if (m_players.empty())
        m_currentPlayer = player;
    m_players.pushBack(player);
    return player;
}

bool PlayerManager::hasPlayer(const UTF8String& name) const
{
    const std::string wanted = escapeFileName(name.bytes());
    for (const SmartPtr<AbstractPlayer>& player : m_players) {
        if (escapeFileName(player->getName().bytes()) == wanted)
            return true;
    }
    return false;
}

PlayerManager::PlayerList::iterator PlayerManager::findPlayer(const UTF8String& name)
{
    for (PlayerList::iterator it = m_players.begin(); it != m_players.end(); ++it) {
        if ((*it)->getName() == name)
            return it;
    }
    return m_players.end();
}

void PlayerManager::setCurrentPlayer(const UTF8String& name)
{
    PlayerList::iterator found = findPlayer(name);
    if (found == m_players.end())
        return;
    if (m_currentPlayer) {
        savePlayer(m_currentPlayer);
        m_currentPlayer->unload();
    }
    m_currentPlayer = found->get();
    loadPlayer(m_currentPlayer);
}

void PlayerManager::deletePlayer(const UTF8String& name)
{
    PlayerList::iterator found = findPlayer(name);
    if (found == m_players.end())
        return;
    SmartPtr<AbstractPlayer> player = *found;
    if (player.get() == m_currentPlayer) {
        player->unload();
        m_currentPlayer = nullptr;
    }

    const std::string fileName = fileNameOf(name);
    // The save-game folder: only a real folder of this very name is
    // emptied; a link there is removed without touching its target.
    if (!fileName.empty()) {
        const std::string folder = getSaveGamePath(name);
        const kb2layer::PathKind kind = kindExactly(folder);
        if (kind == kb2layer::PathKind::FOLDER)
            deleteDirectory(folder);
        else if (kind == kb2layer::PathKind::LINK)
            kb2layer::removeLink(toNativePath(folder));
    }
    const std::string file = onDisk(getPlayerPath(name));
    const kb2layer::PathKind fileKind = kindExactly(file);
    if (fileKind != kb2layer::PathKind::NOTHING && fileKind != kb2layer::PathKind::FOLDER)
        DeleteFileW(utf8ToWide(file).c_str());

    m_players.erase(found);
    if (!m_currentPlayer && !m_players.empty()) {
        m_currentPlayer = m_players.front().get();
        loadPlayer(m_currentPlayer);
    }
    save();
}

} // namespace Kb2
