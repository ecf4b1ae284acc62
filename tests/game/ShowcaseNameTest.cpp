// The showcase is a program of its own, not the game: run in-process on its
// own data folder and manifest, as the program Showcase runs them, it titles
// its window with its own name and names itself by its own name to the
// online score service (the tests' stand-in service).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/HighScoreManager.h"
#include "engine/app/OnlineHighscoreInfo.h"
#include "engine/core/BasicProperties.h"
#include "engine/core/GameWindow.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/SmartPtr.h"
#include "examples/showcase/ShowcaseDialog.h"
#include "examples/showcase/ShowcaseScene.h"
#include "platform/kernel32/kernel32.h"
#include "platform/winmm/winmm.h"
#include "tests/engine/app/ServicesTestSupport.h"
#include "tests/game/GameProgram.h"
#include "tests/support/ScoreServer.h"
#include "tests/support/WorkingFolder.h"

namespace {

// The showcase's application, started in its data folder (already the
// current folder). In place of its main loop it notes the window's title
// and, with the score service's address put in, asks the service for the
// count of its scores, as a game's best-times screen does.
class ShowcaseWithoutLoop : public Kb2::Application {
public:
    explicit ShowcaseWithoutLoop(std::string service)
        : Application("properties/application.xml"), m_service(std::move(service))
    {
    }
    void findWorkingDirectory() override {}
    void mainLoop() override
    {
        looped = true;
        title = Kb2::GameWindow::getInstance()->getTitle();
        Kb2::BasicProperties::getInstance()->texts()["HIGHSCORE_REQUEST_URL"] = m_service;
        Kb2::HighScoreManager* scores = Kb2::HighScoreManager::getInstance();
        Kb2::SmartPtr<Kb2::OnlineHighscoreInfo> info = scores->requestInfo(0);
        // Bounded, so a request that never ends fails the test.
        const DWORD begin = timeGetTime();
        while (!scores->getPending().empty() && timeGetTime() - begin < 30000) {
            scores->tick(16);
            Sleep(2);
        }
        answered = info->isFinished() && !info->hasFailed();
    }

    bool looped = false;
    bool answered = false;
    std::string title;

private:
    std::string m_service;
};

// Points $XDG_RUNTIME_DIR, where the single-instance lock lies, at a folder
// of the test, so that a showcase another test runs meanwhile is no second
// copy of this one; puts it back when it goes.
class OwnLockFolder {
public:
    explicit OwnLockFolder(const std::string& folder)
    {
        if (const char* value = std::getenv("XDG_RUNTIME_DIR"))
            m_old = value;
        m_had = std::getenv("XDG_RUNTIME_DIR") != nullptr;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~OwnLockFolder()
    {
        if (m_had)
            ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST(ShowcaseNameTest, ItsWindowTitleAndTheNameTheScoreServiceGetsAreItsOwn)
{
    ServicesTest::UserWorld world;
    OwnLockFolder lock(world.root() + "/run");
    TestSupport::ScoreServer server(world.root() + "/requests.log");
    ASSERT_GT(server.port(), 0) << "the score server did not start";
    TestSupport::WorkingFolder inData(showcaseDataFolder());

    Kb2::ObjectFactory& factory = *Kb2::ObjectFactory::get();
    factory.registerType(ShowcaseScene::TYPE_NAME, &ShowcaseScene::create);
    factory.registerType(ShowcaseDialog::TYPE_NAME, &ShowcaseDialog::create);
    ShowcaseWithoutLoop* showcase = new ShowcaseWithoutLoop(server.address("/info"));
    Kb2::Application::setInstance(showcase);
    showcase->run();
    const bool looped = showcase->looped;
    const bool answered = showcase->answered;
    const std::string title = showcase->title;
    Kb2::Application::releaseInstance();

    ASSERT_TRUE(looped) << "the showcase did not start";
    EXPECT_EQ(title, "Kb2 Showcase");
    EXPECT_TRUE(answered);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("/info?game=Kb2Showcase&mode=0&action=info", 0), 0u) << requests[0];
}
