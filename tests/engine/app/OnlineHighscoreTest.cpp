/*
 * Runs HighScoreManager's online requests (info, range and submit) against a local score server
 * and checks the queries it sends, how it reads the replies, and how the queue is timed. Each
 * request is a task that the manager starts from its tick, one at a time. The server records every
 * request line to a log that the tests read back. Game name and URLs come from texts set in the
 * fixture, and the manager and player singletons are released after each test so that every test
 * starts empty.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/app/AbstractPlayer.h"
#include "engine/app/HighScoreEntry.h"
#include "engine/app/HighScoreManager.h"
#include "engine/app/OnlineHighscoreInfo.h"
#include "engine/app/OnlineHighscoreRange.h"
#include "engine/app/OnlineHighscoreSubmit.h"
#include "engine/app/PlayerManager.h"
#include "engine/core/StringConversion.h"
#include "platform/kernel32/kernel32.h"
#include "platform/winmm/winmm.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/support/ScoreServer.h"

namespace {

using Kb2::HighScoreEntry;
using Kb2::HighScoreManager;
using Kb2::OnlineHighscoreInfo;
using Kb2::OnlineHighscoreRange;
using Kb2::OnlineHighscoreSubmit;
using Kb2::OnlineHighscoreTask;
using Kb2::SmartPtr;
using TestSupport::ScoreServer;

// Mixes spaces, '&', '#' and a two-byte UTF-8 sequence. The expected queries check that each is
// percent-encoded, while the JSON body keeps them raw.
const char* const kPlayerName = "Ann & Bob #1 \xC3\x89lodie";

// A port on which nothing listens.
int closedPort()
{
    // Binds a loopback socket with port 0 so the system picks a free port, reads that port back,
    // then closes the socket. The port then has no listener.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class OnlineHighscoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(server.port(), 0) << "the score server did not start";
        texts.set("GAME_HIGHSCORE_NAME", "vellumore 5");
        setAddresses("/info", "/submit");
        // A fresh manager of version "1" for each test. TearDown releases it.
        manager = HighScoreManager::create("1");
    }
    void TearDown() override
    {
        HighScoreManager::releaseInstance();
        Kb2::PlayerManager::releaseInstance();
    }

    // The URLs are taken when a request is created. Changing them between requests, as several
    // tests do, gives each queued request its own route.
    void setAddresses(const std::string& request, const std::string& submit)
    {
        texts.set("HIGHSCORE_REQUEST_URL", server.address(request));
        texts.set("HIGHSCORE_SUBMIT_URL", server.address(submit));
    }

    // The first player added becomes current, and the info query then carries its name and uid.
    void addCurrentPlayer(const char* name)
    {
        Kb2::PlayerManager::create("1")->addPlayer(new Kb2::AbstractPlayer(Kb2::UTF8String(name)));
    }

    // Ticks the manager (16 ms frames) until its queue is empty; bounded, so
    // a request that never ends fails the test instead of hanging it.
    void runQueue()
    {
        // DWORD subtraction is unsigned, so the 30-second bound still holds if timeGetTime wraps.
        DWORD begin = timeGetTime();
        while (!manager->getPending().empty() && timeGetTime() - begin < 30000) {
            manager->tick(16);
            Sleep(2);
        }
        ASSERT_TRUE(manager->getPending().empty());
    }

    // Waits (bounded, like runQueue) until the service has logged a line
    // that begins with the text.
    bool waitForLogLine(const std::string& begin)
    {
        DWORD start = timeGetTime();
        while (timeGetTime() - start < 30000) {
            for (const std::string& line : server.requests()) {
                // rfind with position 0 matches only at the start, so this is a prefix test.
                if (line.rfind(begin, 0) == 0)
                    return true;
            }
            Sleep(10);
        }
        return false;
    }

    ServicesTest::UserWorld world;
    ServicesTest::Texts texts;
    // Members are built in declaration order, so world already exists when its root names the
    // server's log file.
    ScoreServer server{world.root() + "/requests.log"};
    HighScoreManager* manager = nullptr;
};

TEST_F(OnlineHighscoreTest, InfoSendsThePlayerAndReadsCountAndPlace)
{
    addCurrentPlayer(kPlayerName);
    SmartPtr<OnlineHighscoreInfo> info = manager->requestInfo(2);
    // The count is -1 until the reply is read.
    EXPECT_EQ(-1, info->getCount());
    runQueue();
    EXPECT_TRUE(info->isFinished());
    EXPECT_FALSE(info->hasFailed());
    EXPECT_EQ(42, info->getCount());
    EXPECT_EQ(7, info->getPlace());

    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    const std::string uid = std::to_string(manager->getUid());
    // A logged line is the query, a tab, then the JSON body the server received.
    EXPECT_EQ("/info?game=vellumore%205&mode=2&action=info&name=Ann%20%26%20Bob%20%231%20%C3%89lodie&uid=" + uid +
                  "\t{\"action\": \"info\", \"game\": \"vellumore 5\", \"mode\": \"2\", "
                  "\"name\": \"Ann & Bob #1 \xC3\x89lodie\", \"uid\": \"" + uid + "\"}",
              requests[0]);
}

TEST_F(OnlineHighscoreTest, InfoWithoutACurrentPlayerSendsOnlyTheGameAndMode)
{
    // Creating a manager without adding anyone leaves no current player, so name and uid are left
    // out of the query.
    Kb2::PlayerManager::create("1"); // a manager with no players
    SmartPtr<OnlineHighscoreInfo> info = manager->requestInfo(0);
    runQueue();
    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0u, requests[0].find("/info?game=vellumore%205&mode=0&action=info\t"));
}

TEST_F(OnlineHighscoreTest, InfoRepliesAreChecked)
{
    struct Case {
        const char* route;
        bool failed;
        int32_t count;
        int32_t place;
    };
    // "/info-count" answers a count without a place. That is not a failure, and place stays -1.
    // The submit route's empty reply fails an info request.
    const Case cases[] = {
        {"/info-count", false, 5, -1},
        {"/info-nocount", true, -1, -1},
        {"/malformed", true, -1, -1},
        {"/error", true, -1, -1},
        {"/submit", true, -1, -1}, // an empty body
    };
    for (const Case& c : cases) {
        setAddresses(c.route, "/submit");
        SmartPtr<OnlineHighscoreInfo> info = manager->requestInfo(1);
        runQueue();
        EXPECT_TRUE(info->isFinished()) << c.route;
        EXPECT_EQ(c.failed, info->hasFailed()) << c.route;
        EXPECT_EQ(c.count, info->getCount()) << c.route;
        EXPECT_EQ(c.place, info->getPlace()) << c.route;
    }
}

TEST_F(OnlineHighscoreTest, RangeStoresEntriesUnderTheirPlaces)
{
    setAddresses("/range", "/submit");
    // Mode 3 from place 25. The server's reply fills places 25 to 36, with uid 1000+place and
    // score 5000-place.
    SmartPtr<OnlineHighscoreRange> range = manager->requestRange(3, 25);
    runQueue();
    ASSERT_FALSE(range->hasFailed());
    OnlineHighscoreRange::Results results = range->getResults();
    ASSERT_EQ(12u, results.size());
    for (int32_t place = 25; place <= 36; ++place) {
        SmartPtr<HighScoreEntry> entry = range->getResult(place);
        ASSERT_TRUE(entry) << place;
        EXPECT_EQ(place, entry->getPlace());
        EXPECT_EQ(1000 + place, entry->getUid());
        EXPECT_EQ(5000 - place, entry->getScore());
    }
    EXPECT_EQ("Ann & Co 25", range->getResult(25)->getName());
    // A name with non-ASCII bytes and '<' must come through unchanged.
    EXPECT_EQ("B\xC3\xA9" "a <3 26", range->getResult(26)->getName());
    EXPECT_EQ(0u, server.requests()[0].find("/range?game=vellumore%205&mode=3&action=range&start=25&count=12\t"));

    setAddresses("/range-empty", "/submit");
    // Three requests are queued before one runQueue. Each keeps the route set just before it was
    // made: an empty list succeeds, while a bad list and an info reply both fail.
    SmartPtr<OnlineHighscoreRange> empty = manager->requestRange(3, 0);
    setAddresses("/range-bad", "/submit");
    SmartPtr<OnlineHighscoreRange> bad = manager->requestRange(3, 0);
    setAddresses("/info", "/submit");
    SmartPtr<OnlineHighscoreRange> noList = manager->requestRange(3, 0);
    runQueue();
    EXPECT_FALSE(empty->hasFailed());
    EXPECT_TRUE(empty->getResults().empty());
    EXPECT_TRUE(bad->hasFailed());
    EXPECT_TRUE(noList->hasFailed());
}

TEST_F(OnlineHighscoreTest, RequestsRunOneAtATimeAndASubmissionHoldsTheQueue)
{
    SmartPtr<HighScoreEntry> entry(new HighScoreEntry(kPlayerName));
    entry->setScore(1234);
    SmartPtr<OnlineHighscoreInfo> first = manager->requestInfo(1);
    SmartPtr<OnlineHighscoreInfo> second = manager->requestInfo(1);
    SmartPtr<OnlineHighscoreSubmit> submit = manager->submitScore(4, entry.get());
    SmartPtr<OnlineHighscoreInfo> after = manager->requestInfo(1);
    // A submission without an entry is refused and queues nothing.
    EXPECT_FALSE(manager->submitScore(4, nullptr));

    std::vector<SmartPtr<OnlineHighscoreTask>> queue = {first, second, submit, after};
    DWORD begin = timeGetTime();
    // Ticks until the submission is done. On each frame, at most one request may be running, and
    // none may have started before the one ahead of it finished.
    while (!submit->isFinished() && timeGetTime() - begin < 30000) {
        manager->tick(16);
        int running = 0;
        for (const SmartPtr<OnlineHighscoreTask>& request : queue)
            running += request->isRequestRunning() && !request->isFinished() ? 1 : 0;
        EXPECT_LE(running, 1);
        // Each starts only after the one before it has finished.
        for (std::size_t i = 1; i < queue.size(); ++i) {
            if (queue[i]->hasStarted()) {
                EXPECT_TRUE(queue[i - 1]->isFinished()) << i;
            }
        }
        Sleep(2);
    }
    ASSERT_TRUE(submit->isFinished());
    EXPECT_FALSE(submit->hasFailed());

    // The finished submission holds the queue for 8000 ms of frames.
    manager->tick(16);
    EXPECT_EQ(HighScoreManager::SUBMIT_PAUSE, manager->getPause());
    // 7000 + 984 = 7984 ms after that, the next request still waits. The 16 ms tick that reaches
    // 8000 does not start it either; only runQueue's later ticks do.
    manager->tick(7000);
    manager->tick(984);
    EXPECT_FALSE(after->hasStarted());
    manager->tick(16);
    EXPECT_FALSE(after->hasStarted());
    runQueue();
    EXPECT_TRUE(after->hasStarted());
    EXPECT_FALSE(after->hasFailed());

    std::vector<std::string> requests = server.requests();
    ASSERT_EQ(4u, requests.size());
    const std::string uid = std::to_string(manager->getUid());
    // Keeps the query part of the submission line, before the tab.
    const std::string sent = requests[2].substr(0, requests[2].find('\t'));
    const std::string prefix = "/submit?game=vellumore%205&mode=4&action=submit&score=";
    ASSERT_EQ(0u, sent.find(prefix));
    // After "score=" come 11 token characters. The first three, as a number, go into makeToken
    // together with the name, game, mode and score, and the result must match the whole token.
    const std::string token = sent.substr(prefix.size(), 11);
    EXPECT_EQ(Kb2::OnlineHighscoreSubmit::makeToken(Kb2::stringToInt(token.substr(0, 3)), kPlayerName,
                                                    "vellumore 5", 4, 1234),
              token);
    EXPECT_EQ("&name=Ann%20%26%20Bob%20%231%20%C3%89lodie&uid=" + uid + "&s=1234", sent.substr(prefix.size() + 11));
}

TEST_F(OnlineHighscoreTest, AServiceThatNeverAnswersIsCutOffAndTheQueueGoesOn)
{
    setAddresses("/hang", "/submit");
    SmartPtr<OnlineHighscoreInfo> hanging = manager->requestInfo(1);
    // The 300 ms timeout applies to this request only. It fails, its count stays -1, and the next
    // request still gets its reply.
    hanging->setTimeout(300);
    setAddresses("/info", "/submit");
    SmartPtr<OnlineHighscoreInfo> next = manager->requestInfo(1);
    runQueue();
    EXPECT_TRUE(hanging->isFinished());
    EXPECT_TRUE(hanging->hasFailed());
    EXPECT_FALSE(hanging->isRequestRunning());
    EXPECT_EQ(-1, hanging->getCount());
    EXPECT_FALSE(next->hasFailed());
    EXPECT_EQ(42, next->getCount());
}

TEST_F(OnlineHighscoreTest, ARequestStillRunningIsStoppedWhenItsLastReferenceGoes)
{
    setAddresses("/hang", "/submit");
    SmartPtr<OnlineHighscoreInfo> hanging = manager->requestInfo(1);
    manager->tick(16);
    ASSERT_TRUE(hanging->hasStarted());
    // Waits until the server has received the request, so that "closed /hang" later refers to this
    // transfer.
    ASSERT_TRUE(waitForLogLine("/hang"));
    EXPECT_TRUE(hanging->isRequestRunning());
    // The manager's reference and then the caller's: the thread is asked to
    // stop and joined before the request is destroyed, and the transfer it
    // ran is closed.
    HighScoreManager::releaseInstance();
    manager = nullptr;
    EXPECT_TRUE(hanging->isRequestRunning());
    hanging = nullptr;
    EXPECT_TRUE(waitForLogLine("closed /hang"));
}

TEST_F(OnlineHighscoreTest, AServerThatIsDownFailsTheRequest)
{
    // Points the request URL at a port with no listener, so the connection fails and the count
    // stays -1.
    texts.set("HIGHSCORE_REQUEST_URL", "http://127.0.0.1:" + std::to_string(closedPort()) + "/info");
    SmartPtr<OnlineHighscoreInfo> info = manager->requestInfo(1);
    runQueue();
    EXPECT_TRUE(info->hasFailed());
    EXPECT_EQ(-1, info->getCount());
}

} // namespace
