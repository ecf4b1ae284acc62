// The sound manager on the update-driven output: start-up and shut-down,
// the play factors, the effects volume and the window mute, and sound off.
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "engine/core/FileArchive.h"
#include "engine/core/Message.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/TemplateMessageData.h"
#include "engine/media/ResourceSound.h"
#include "engine/media/Sound.h"
#include "engine/media/ResourceSection.h"
#include "engine/media/SoundStream.h"
#include "tests/soundlib/ProbeInterruption.h"

using Kb2::Message;
using Kb2::ResourceSound;
using Kb2::SmartPtr;
using Kb2::Sound;
using Kb2::SoundManager;
using Kb2::TemplateMessageData;

namespace {

class SoundManagerTest : public SoundEngineTest::SoundFixture {
protected:
    // Wraps the boolean in TemplateMessageData so the manager receives the same message type that
    // a window message produces.
    void send(uint32_t type, bool value) { manager->onMessage(Message(type, new TemplateMessageData<bool>(value))); }
};

} // namespace

TEST_F(SoundManagerTest, StartsTheLibraryAndShutsItDownWithTheManager)
{
    EXPECT_EQ(SoundManager::getInstance(), manager);
    // The library runs at 44100 Hz with at least 32 channels.
    EXPECT_EQ(SNDX_GetOutputRate(), 44100);
    EXPECT_EQ(SNDX_GetMaxChannels() >= 32, true);

    SoundManager::releaseInstance();
    // The pointer is cleared because the instance it named has been released.
    manager = nullptr;
    EXPECT_FALSE(SoundManager::isSoundAvailable());
    // The library is closed: nothing plays any more.
    EXPECT_EQ(SNDX_PlaySound(SNDX_FREE, nullptr), -1);
}

TEST_F(SoundManagerTest, PlayFactorsChooseThePlainCallOrSetTheChannel)
{
    Sound* sound = loadTone();
    ASSERT_NE(sound, nullptr);
    // Defaults that only the plain play call keeps: volume 100, pan 10.
    ASSERT_TRUE(SNDX_Sample_SetDefaultsEx(sound->sample(), 44100, 100, 10, 128, 0, 0, 0));
    // Each case gives the play factors and the frequency and volume that the channel should then
    // report.
    struct Case {
        float volume, panning, pitch;
        int frequency, channelVolume;
    } cases[] = {
        {1.0f, 0.0f, 1.0f, 44100, 100},      // the plain call: the sample's own settings
        {1.0f, 0.0f, 1.0005f, 44100, 100},   // within 0.001: still plain
        {1.0f, 0.0f, 2.0f, 88200, 255},
        {1.0f, 0.0f, 0.0f, 100, 255},        // raised to 100 Hz
        {1.0f, 0.0f, 20.0f, 705600, 255},    // lowered to 705600 Hz
        {0.5f, 0.0f, 1.0f, 44100, 127},
        {3.0f, 0.0f, 1.0f, 44100, 100},      // limited to 1.0: the plain call again
    };
    for (const Case& c : cases) {
        const int channel = sound->play(c.volume, c.panning, c.pitch, false);
        ASSERT_GE(channel, 0);
        EXPECT_EQ(SNDX_GetFrequency(channel), c.frequency) << c.volume << " " << c.pitch;
        EXPECT_EQ(SNDX_GetVolume(channel), c.channelVolume) << c.volume << " " << c.pitch;
        EXPECT_FALSE(SNDX_GetPaused(channel));
        // Each channel is stopped so the next case measures only its own channel.
        SNDX_StopSound(channel);
    }
}

TEST_F(SoundManagerTest, VolumeAndPanningChangeTheMix)
{
    Sound* sound = loadTone();
    ASSERT_NE(sound, nullptr);
    int channel = sound->play(1.0f, 0.0f, 1.0f, true);
    std::pair<double, double> full = mixSides(8192);
    EXPECT_GT(full.first, 1000.0);
    // Centred at full volume, the two sides stay within 2% of each other.
    EXPECT_NEAR(full.first, full.second, full.first * 0.02);
    SNDX_StopSound(channel);

    channel = sound->play(0.5f, 0.0f, 1.0f, true);
    // An unmeasured mix runs first, so the measured window starts after the previous channel has
    // stopped.
    mix(2048);
    std::pair<double, double> half = mixSides(8192);
    EXPECT_NEAR(half.first / full.first, 127.0 / 255.0, 0.03);
    SNDX_StopSound(channel);

    // Left: pan byte 1, one step from the left edge.
    channel = sound->play(1.0f, -1.0f, 1.0f, true);
    mix(2048);
    std::pair<double, double> left = mixSides(8192);
    // Hard left puts more on the left than centred playback does, and less than 10% of it on the
    // right.
    EXPECT_GT(left.first, full.first);
    EXPECT_LT(left.second, left.first * 0.1);
    SNDX_StopSound(channel);

    // The resource's own factors multiply in: panning 1.0 x -1.0.
    sound->setFactors(0.5f, 1.0f, 1.0f);
    channel = sound->play(1.0f, 0.0f, 1.0f, true);
    mix(2048);
    // The resource's 0.5 volume factor scales the same way as a play volume of 0.5, to 127 / 255.
    EXPECT_NEAR(mixSides(8192).first / full.first, 127.0 / 255.0, 0.03);
    SNDX_StopSound(channel);
}

TEST_F(SoundManagerTest, EffectsVolumeFollowsTheWindowMute)
{
    Sound* sound = loadTone();
    ASSERT_NE(sound, nullptr);
    sound->play(1.0f, 0.0f, 1.0f, true);
    const double full = mix(8192);
    // The level must be clearly audible, or the ratios below would mean nothing.
    ASSERT_GT(full, 1000.0);

    manager->setSoundVolume(0.5f);
    mix(2048);
    // The effects volume 0.5 lowers the mix to 127 / 255 of the full level.
    EXPECT_NEAR(mix(8192) / full, 127.0 / 255.0, 0.03);

    // Minimised: silent, also after a new effects volume.
    send(0x205, true);
    EXPECT_TRUE(manager->isWindowMuted());
    mix(2048);
    EXPECT_EQ(mix(4096), 0.0);
    // A new effects volume set while muted does not bring the sound back.
    manager->setSoundVolume(1.0f);
    mix(2048);
    EXPECT_EQ(mix(4096), 0.0);
    send(0x205, false);
    mix(2048);
    // Unmuting restores the full level, because the volume set during the mute is kept.
    EXPECT_NEAR(mix(8192), full, full * 0.02);

    // Deactivated, then active again; the game's own mute too.
    send(0x206, false);
    mix(2048);
    EXPECT_EQ(mix(4096), 0.0);
    send(0x206, true);
    mix(2048);
    EXPECT_NEAR(mix(8192), full, full * 0.02);
    // The game's own mute works apart from the window mute.
    manager->setMuted(true);
    mix(2048);
    EXPECT_EQ(mix(4096), 0.0);
    manager->setMuted(false);

    // A message without a boolean is ignored.
    manager->onMessage(Message(0x205));
    // The mute stays off, since the message carries no boolean.
    EXPECT_FALSE(manager->isWindowMuted());
    EXPECT_FLOAT_EQ(manager->soundVolume(), 1.0f);
    manager->setSoundVolume(7.0f);
    // The volume was already 1.0, so this check cannot tell a clamped value from a refused one.
    EXPECT_FLOAT_EQ(manager->soundVolume(), 1.0f);
}

TEST_F(SoundManagerTest, WithSoundOffEveryCallReturnsAtOnce)
{
    // The file exists, so any failure below comes from the missing library and not from a missing
    // file.
    writeWav("sounds/tone.wav", constant(44100, 8000));
    SoundManager::releaseInstance();
    // The manager without a started library: what the command makes when
    // the library does not start.
    manager = new SoundManager();
    // This manager was built without starting the library, so isSoundAvailable reports false.
    SoundManager::setInstance(manager);
    ASSERT_FALSE(SoundManager::isSoundAvailable());

    makeSections("<Section name=\"sounds\"><Sound id=\"tone\" file=\"sounds/tone.wav\" /></Section>"
                 "<Section name=\"music\"><Stream id=\"theme\" file=\"sounds/tone.wav\" /></Section>");
    Kb2::ResourceObject* resource = Kb2::ResourceManager::getInstance()->getResource("tone", "sounds");
    ASSERT_NE(resource, nullptr);
    // The status stays -1 ("None.") because the load returns at once without an error.
    EXPECT_EQ(resource->getStatus(), -1);
    // rfind with a start of 0 checks that the description begins with this text.
    EXPECT_EQ(resource->describe().rfind("Object: 0 ms; ", 0), 0u);
    Sound* sound = dynamic_cast<Sound*>(resource->payload());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->sample(), nullptr);
    // Each call returns its empty value: 0 from load, -1 from play and 0 for the length.
    EXPECT_EQ(sound->load("sounds/tone.wav", 0), 0);
    EXPECT_EQ(sound->play(1.0f, 0.0f, 1.0f, false), -1);
    EXPECT_EQ(sound->lengthMs(), 0u);

    Kb2::SoundStream* stream =
        dynamic_cast<Kb2::SoundStream*>(Kb2::ResourceManager::getInstance()->getResource("theme", "music")->payload());
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(manager->playStream(stream, SoundManager::MODE_LOOP));
    manager->playMusic(stream, SoundManager::MODE_LOOP, 0, 1.0f, 0, 0);
    // playMusic leaves no current or incoming music, and pausing has nothing to pause.
    EXPECT_EQ(manager->currentMusic(), nullptr);
    EXPECT_EQ(manager->incomingMusic(), nullptr);
    EXPECT_FALSE(manager->pauseMusic());
    manager->tick(16);
    manager->setSoundVolume(0.5f);
    manager->onMessage(Message(0x205, new TemplateMessageData<bool>(true)));
    // None of these calls opened the stream.
    EXPECT_FALSE(stream->isOpen());
}

TEST_F(SoundManagerTest, SoundsFromTheArchiveLoadFromMemoryButMustBeOnDiskToo)
{
    writeWav("sounds/tone.wav", constant(4410, 4000));
    // The copy in the archive is four times louder than the one on disk (16000 against 4000), so
    // the level shows which copy was read.
    SoundTest::ByteVector louder = SoundTest::Wav16(constant(4410, 16000));
    ASSERT_TRUE(CoreTest::writeZip(folder / "data.dat",
                                   {{"sounds/tone.wav", std::string(louder.begin(), louder.end())},
                                    {"sounds/only.wav", std::string(louder.begin(), louder.end())}}));
    // The archive's defaults (flag 1) read the member; "file" reads the disk.
    makeSections("<Section name=\"sounds\"><Sound id=\"zipped\" file=\"sounds/tone.wav\" />"
                 "<Sound id=\"loose\" file=\"sounds/tone.wav\" archive=\"file\" />"
                 "<Sound id=\"only\" file=\"sounds/only.wav\" /></Section>");
    // The archive has to exist before the sounds load for the default archive flag to read from
    // it.
    Kb2::FileArchive::createInstance("", 0);
    Kb2::ResourceManager* resources = Kb2::ResourceManager::getInstance();
    Sound* zipped = dynamic_cast<Sound*>(resources->getResource("zipped", "sounds")->payload());
    Sound* loose = dynamic_cast<Sound*>(resources->getResource("loose", "sounds")->payload());
    ASSERT_NE(zipped, nullptr);
    ASSERT_NE(loose, nullptr);
    zipped->play(1.0f, 0.0f, 1.0f, true);
    const double fromArchive = mix(4096);
    SNDX_StopSound(SNDX_ALL);
    loose->play(1.0f, 0.0f, 1.0f, true);
    mix(1024);
    // A ratio of about 16000 / 4000 = 4 shows that "zipped" read the archive member and "loose"
    // read the disk.
    EXPECT_NEAR(fromArchive / mix(4096), 4.0, 0.2);
    // Only in the archive: not found.
    Kb2::ResourceObject* only = resources->getResource("only", "sounds");
    ASSERT_NE(only, nullptr);
    // Status 2 ("File not found.") shows that a member with no file on disk is not loaded, and the
    // sample stays null.
    EXPECT_EQ(only->getStatus(), 2);
    EXPECT_EQ(dynamic_cast<Sound*>(only->payload())->sample(), nullptr);
    // The resource manager and the archive are torn down so later tests do not inherit them.
    Kb2::ResourceManagerWin32::destroyInstance();
    Kb2::FileArchive::releaseInstance();
}

// The loader threads load sounds from the archive (from memory) while the
// main thread sets volumes: the main thread's call at the moment a reader
// has said the file is not of its format does not stop the load.
TEST_F(SoundManagerTest, ASoundLoadsOnALoaderThreadWhileTheMainThreadCallsTheLibrary)
{
    // The same tone is on disk and in the archive, so the load passes the on-disk check and then
    // reads the member from memory.
    writeWav("sounds/tone.wav", constant(4410, 4000));
    SoundTest::ByteVector bytes = SoundTest::Wav16(constant(4410, 4000));
    ASSERT_TRUE(CoreTest::writeZip(folder / "data.dat", {{"sounds/tone.wav", std::string(bytes.begin(), bytes.end())}}));
    makeSections("<Section name=\"sounds\"><Sound id=\"tone\" file=\"sounds/tone.wav\" /></Section>");
    Kb2::FileArchive::createInstance("", 0);
    Kb2::ResourceObject* tone =
        Kb2::ResourceManager::getInstance()->getSection("sounds")->getObjects().find("tone")->second.get();

    CoreTest::CapturedOutput output;
    // The interruption runs the volume change on the main thread while the loader thread's load is
    // under way; Fired confirms that it ran during the load.
    SoundTest::Interruption interruption(true, [this] { manager->setSoundVolume(0.5f); });
    interruption.ProbeOnAnotherThread([tone] { tone->ensureLoaded(); });
    EXPECT_TRUE(interruption.Fired());
    // A status of -1 with no "could not be loaded" line means the load did not fail; the captured
    // debug output is printed if it did.
    EXPECT_EQ(tone->getStatus(), -1) << output.debug;
    EXPECT_EQ(output.debug.find("could not be loaded"), std::string::npos) << output.debug;
    Sound* sound = dynamic_cast<Sound*>(tone->payload());
    ASSERT_NE(sound, nullptr);
    // 100 ms for 4410 samples means 44100 samples per second.
    EXPECT_EQ(sound->lengthMs(), 100u);
    Kb2::ResourceManagerWin32::destroyInstance();
    Kb2::FileArchive::releaseInstance();
}

TEST_F(SoundManagerTest, TheSampleDataSoundsAndMusicLoad)
{
    // Runs from the showcase data folder, so the sample project's own sounds and music are the
    // ones checked.
    CoreTest::WorkingFolder data(std::string(KB2_SOURCE_DIR) + "/examples/showcase/data");
    expectSampleSounds();
}

