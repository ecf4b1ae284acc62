// The manifest's "soundmanager" and "particlemanager" commands: the sound
// manager starts the library on the WinMM output (SDL2's dummy driver here)
// and joins the frame tasks, the particle manager finds our particle
// library, and the tear-down lets both go.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/app/Application.h"
#include "engine/core/TaskManager.h"
#include "engine/media/ParticleManager.h"
#include "engine/media/SoundManager.h"
#include "tests/engine/core/CoreTestSupport.h"

namespace {

class ManifestApplication : public Kb2::Application {
public:
    ManifestApplication() : Kb2::Application("properties/application.xml") {}
    void findWorkingDirectory() override {}
};

} // namespace

TEST(SoundManifestTest, TheCommandsMakeTheSoundAndParticleManagers)
{
    CoreTest::TempFolder folder;
    std::filesystem::create_directories(folder / "properties");
    std::ofstream(folder / "properties/application.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><Vector id=\"commands\">"
           "<command name=\"soundmanager\" /><command name=\"particlemanager\" />"
           "<command name=\"taskmanager\" /></Vector></root>\n";
    CoreTest::WorkingFolder here(folder.path());
    Kb2::SmartPtr<ManifestApplication> application(new ManifestApplication());
    ASSERT_TRUE(application->runCommands());

    Kb2::SoundManager* sound = Kb2::SoundManager::getInstance();
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(Kb2::SoundManager::isSoundAvailable());
    bool ticked = false;
    for (const Kb2::SmartPtr<Kb2::iTask>& task : Kb2::TaskManager::getInstance()->getTasks())
        ticked = ticked || task.get() == sound;
    EXPECT_TRUE(ticked);
    ASSERT_NE(Kb2::ParticleManager::getInstance(), nullptr);
    EXPECT_NE(Kb2::ParticleManager::getInstance()->library(), nullptr);

    application->destroyComponents();
    EXPECT_EQ(Kb2::SoundManager::getInstance(), nullptr);
    EXPECT_EQ(Kb2::ParticleManager::getInstance(), nullptr);
    EXPECT_FALSE(Kb2::SoundManager::isSoundAvailable());
}
