/*
 * Asks the score service for the size of an online table and for the player's place in it. The
 * constructor builds the request on the calling thread. perform runs on the request's thread and
 * writes the results under the task mutex, which the getters also take.
 */
#include "engine/app/OnlineHighscoreInfo.h"

#include "engine/app/AbstractPlayer.h"
#include "engine/app/HighScoreManager.h"
#include "engine/app/PlayerManager.h"
#include "engine/core/MutexLock.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"

namespace Kb2 {

OnlineHighscoreInfo::OnlineHighscoreInfo(int32_t mode, const std::string& baseAddress)
    : OnlineHighscoreTask(mode, baseAddress, "info"), m_count(-1), m_place(-1)
{
    PlayerManager* players = PlayerManager::getInstance();
    // Without a current player, the request goes out with no "name" or "uid".
    if (players && players->getCurrentPlayer()) {
        m_request.addParameter("name", players->getCurrentPlayer()->getName().bytes());
        HighScoreManager* scores = HighScoreManager::getInstance();
        m_request.addParameter("uid", scores ? scores->getUid() : 0);
    }
}

OnlineHighscoreInfo::~OnlineHighscoreInfo()
{
    // Joins the thread before these members are destroyed.
    stopRequest();
}

int32_t OnlineHighscoreInfo::perform()
{
    std::string reply;
    // A return of 1 means the transfer failed and 2 means the reply was unreadable or held no
    // count; run marks any non-zero return as failed.
    if (!fetch(&reply))
        return 1;
    SmartPtr<PropertyStore> document(new PropertyStore());
    if (!document->parse(reply) || !document->hasChild("count"))
        return 2;
    MutexLock lock(getTaskMutex());
    m_count = asInt(document->getProperty("count"));
    // place stays -1 when the reply leaves it out.
    if (document->hasChild("place"))
        m_place = asInt(document->getProperty("place"));
    return 0;
}

int32_t OnlineHighscoreInfo::getCount() const
{
    MutexLock lock(getTaskMutex());
    return m_count;
}

int32_t OnlineHighscoreInfo::getPlace() const
{
    MutexLock lock(getTaskMutex());
    return m_place;
}

} // namespace Kb2
