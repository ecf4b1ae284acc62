// The manifest's "soundmanager" and "particlemanager" commands: the sound
// manager starts the library on the WinMM output (SDL2's dummy driver here)
// and joins the frame tasks, the particle manager finds our particle
// library, and the tear-down lets both go, a sound playing or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/TaskManager.h"
#include "engine/media/ParticleManager.h"
#include "engine/media/SoundManager.h"
#include "soundlib/include/sndx.h"
#include "tests/engine/core/CoreTestSupport.h"

namespace {

class SoundManifestApplication : public Kb2::Application {
public:
    SoundManifestApplication() : Kb2::Application("properties/application.xml") {}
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
    Kb2::SmartPtr<SoundManifestApplication> application(new SoundManifestApplication());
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

    // The tear-down while a looping sound plays: the device closes beside
    // it, and the managers go as before.
    std::vector<int16_t> tone(4410);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>((i % 100) * 300 - 15000);
    const unsigned mode = SNDX_16BITS | SNDX_MONO | SNDX_SIGNED | SNDX_LOOP_NORMAL;
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, static_cast<int>(tone.size()), mode, 44100, 255, 128, 128);
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(SNDX_Sample_Upload(sample, tone.data(), mode));
    const int channel = SNDX_PlaySound(SNDX_FREE, sample);
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(SNDX_IsPlaying(channel));
    application->destroyComponents();
    EXPECT_EQ(Kb2::SoundManager::getInstance(), nullptr);
    EXPECT_EQ(Kb2::ParticleManager::getInstance(), nullptr);
    EXPECT_FALSE(Kb2::SoundManager::isSoundAvailable());

    // A start after it has sound again, on a device of its own.
    application = new SoundManifestApplication();
    ASSERT_TRUE(application->runCommands());
    EXPECT_TRUE(Kb2::SoundManager::isSoundAvailable());
    application->destroyComponents();
    EXPECT_EQ(Kb2::SoundManager::getInstance(), nullptr);
}
