#include "engine/app/HighScoreManager.h"

#include <cerrno>

#include "engine/app/HighScoreEntry.h"
#include "engine/app/OnlineHighscoreInfo.h"
#include "engine/app/OnlineHighscoreSubmit.h"
#include "engine/app/Random.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/FileArchive.h"
#include "engine/core/Paths.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/StringConversion.h"
#include "engine/core/Rand.h"
#include "engine/core/SystemServices.h"
#include "platform/winmm/winmm.h"

namespace Kb2 {

namespace {

std::string textOf(const char* key)
{
    BasicProperties* texts = BasicProperties::getInstance();
    return texts ? texts->getText(key) : std::string();
}

} // namespace

HighScoreManager* HighScoreManager::create(const std::string& version)
{
    HighScoreManager* manager =
        setInstance(new HighScoreManager(version.empty() ? textOf("HIGHSCORES_VERSION") : version));
    manager->load();
    return manager;
}

HighScoreManager::HighScoreManager(const std::string& version)
    : m_version(version), m_uid(0), m_pause(0), m_entryFactory(nullptr), m_fileKept(false),
      m_saveFailureTold(false)
{
    if (Random* random = Random::getInstance()) {
        m_uid = random->range(0, 2147483647);
    } else {
        Rand generator(timeGetTime(), 0);
        m_uid = generator.range(0, 2147483647);
    }
}

HighScoreManager::~HighScoreManager()
{
    m_pending.clear();
}

SmartPtr<HighScoreTable>& HighScoreManager::getTable(const std::string& name)
{
    return m_tables[name];
}

std::string HighScoreManager::getScoreFilePath() const
{
    // Without a save folder there is no file (never one relative to the
    // data): the scores are not kept, as the player was told.
    const std::string save = getSaveFolder();
    if (save.empty())
        return save;
    const std::string folder = save + "/players";
    createDirectories(folder);
    return folder + "/scores.xml";
}

bool HighScoreManager::load()
{
    const std::string path = getScoreFilePath();
    if (path.empty())
        return false;
    SmartPtr<PropertyStore> store(new PropertyStore());
    store->sourceFlags = LOAD_SCRAMBLED;
    const std::string diskPath = path + ".!";
    if (!fileExists(diskPath) && notAFile(diskPath).empty())
        return false;
    if (!PropertyStore::canLoad(path, store.get()) || !store->loadFile(path)) {
        // The XML parser's account of it, with its line and column, or
        // what is there in the file's place.
        std::string problem;
        const PropertyStore::LoadProblem why = PropertyStore::diagnoseLoad(path, store.get(), &problem);
        if (why == PropertyStore::LOAD_NOT_A_FILE) {
            // A named pipe or a folder holds no scores to keep and may be
            // someone's own: it is neither moved nor written over.
            PropertyStore::leaveNotAFile(diskPath, problem);
            m_fileKept = true;
            // Its saves say only that (the box told what it is).
            m_keptReason = "is not a file";
            return false;
        }
        // Zeros or noise: the parser's account would say nothing to a
        // player.
        setAside(diskPath, why == PropertyStore::LOAD_NOT_XML ? std::string("what it holds is not a scores file")
                                                               : problem);
        return false;
    }
    PropertyNode* node = store->getNode("highscoretables");
    const std::string version = asString(node->getProperty("version"));
    if (node != DUMMY_NODE && version == m_version) {
        readTables(node);
    } else {
        // Its best times are not read, and the save below starts the file
        // afresh: the file as it was is kept beside it first (or, when it
        // cannot be moved, not written over).
        setAside(diskPath, node == DUMMY_NODE ? std::string("it holds no score tables")
                                              : "it is of version '" + printableExcerpt(version) +
                                                    "', and this game reads version '" + printableExcerpt(m_version) +
                                                    "'");
    }
    save();
    return true;
}

void HighScoreManager::setAside(const std::string& diskPath, const std::string& reason)
{
    std::string failure;
    m_fileKept = !PropertyStore::keepDamaged(diskPath, reason, &failure);
    // Said as the box said it.
    m_keptReason = m_fileKept ? "could not be read" + (reason.empty() ? std::string() : ": " + reason) +
                                    ", and it could not be set aside (" + failure + ")"
                              : std::string();
}

void HighScoreManager::readTables(PropertyNode* node)
{
    if (node->hasChild("uid"))
        m_uid = asInt(node->getProperty("uid"));
    for (const SmartPtr<AbstractProperty>& element : node->getVector("scoretables")->getElements()) {
        SmartPtr<HighScoreTable> table(new HighScoreTable(asNode(element.get())));
        table->setLastScore(-1);
        m_tables[element->getName()] = table;
    }
}

bool HighScoreManager::save()
{
    if (m_fileKept) {
        debugPrintf("The file '%s.!' %s; it is not written over.\n", getScoreFilePath().c_str(),
                    m_keptReason.c_str());
        return false;
    }
    const std::string path = getScoreFilePath();
    if (path.empty())
        return false;
    SmartPtr<PropertyStore> store(new PropertyStore(path));
    store->sourceFlags = LOAD_SCRAMBLED;
    PropertyNode* node = new PropertyNode("highscoretables", "HighScoreTables");
    store->setProperty(node);
    node->setProperty(new PropertyValue("version", m_version, true));
    node->setProperty(new PropertyValue("uid", m_uid, true));
    PropertyVector* tables = new PropertyVector("scoretables");
    node->setProperty(tables);
    for (const TableMap::value_type& slot : m_tables) {
        // A slot looked up but never filled is not a table.
        if (!slot.second)
            continue;
        PropertyNode* table = new PropertyNode(slot.first, "ScoreTable");
        tables->add(table);
        slot.second->save(table);
    }
    errno = 0;
    if (store->save()) {
        m_saveFailureTold = false;
        return true;
    }
    const int error = errno;
    // Told once until a save succeeds again, as the players' saves are;
    // the file on disk keeps what it held.
    if (!m_saveFailureTold) {
        m_saveFailureTold = true;
        showMessageBox(PropertyStore::saveFailureMessage(path + ".!", error), "Saved data");
    }
    return false;
}

SmartPtr<OnlineHighscoreInfo> HighScoreManager::requestInfo(int32_t mode)
{
    SmartPtr<OnlineHighscoreInfo> request(new OnlineHighscoreInfo(mode, textOf("HIGHSCORE_REQUEST_URL")));
    m_pending.pushBack(request);
    return request;
}

SmartPtr<OnlineHighscoreRange> HighScoreManager::requestRange(int32_t mode, int32_t start)
{
    SmartPtr<OnlineHighscoreRange> request(
        new OnlineHighscoreRange(mode, textOf("HIGHSCORE_REQUEST_URL"), start, m_entryFactory));
    m_pending.pushBack(request);
    return request;
}

SmartPtr<OnlineHighscoreSubmit> HighScoreManager::submitScore(int32_t mode, HighScoreEntry* entry)
{
    if (!entry)
        return SmartPtr<OnlineHighscoreSubmit>();
    SmartPtr<OnlineHighscoreSubmit> request(
        new OnlineHighscoreSubmit(mode, textOf("HIGHSCORE_SUBMIT_URL"), *entry));
    m_pending.pushBack(request);
    return request;
}

void HighScoreManager::tick(int milliseconds)
{
    if (m_pause > 0) {
        m_pause -= milliseconds;
        return;
    }
    while (!m_pending.empty()) {
        SmartPtr<OnlineHighscoreTask> request = m_pending.front();
        if (request->isFinished()) {
            m_pending.erase(m_pending.begin());
            if (request->isKindOf(OnlineHighscoreSubmit::classInfo())) {
                m_pause = SUBMIT_PAUSE;
                return;
            }
            continue;
        }
        if (!request->hasStarted()) {
            request->startRequest();
            return;
        }
        if (request->isRequestRunning() &&
            static_cast<uint32_t>(timeGetTime() - request->getRequestStartTime()) < request->getTimeout())
            return;
        // Past its time limit: the transfer is stopped and its thread
        // joined; the request ends failed unless it finished meanwhile.
        request->stopRequest();
        m_pending.erase(m_pending.begin());
    }
}

} // namespace Kb2
