// Music streams through the sound manager: stream resources from a section
// (full paths, sync points), fades from silence, crossfades and their start
// delay, a crossfade finished at once, the same music only fading, looping
// and once, stop, pause and resume, and a section unloaded while its music
// plays.
#include <gtest/gtest.h>

#include <vector>

#include "SoundTestSupport.h"
#include "engine/core/Paths.h"
#include "engine/media/ResourceStream.h"
#include "engine/media/SoundStream.h"

using Kb2::ResourceStream;
using Kb2::SoundManager;
using Kb2::SoundStream;

namespace {

// Every test gets a "music" section with six streams: two good files, a file key with a backslash,
// a malformed sync-points file, a missing audio file, and "garbage", whose file only the last test
// writes. SetUp writes all files before makeSections.
class MusicStreamTest : public SoundEngineTest::SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // "first" and "second" are written with the same arguments, so a level measured on one can
        // be compared with a mix of both during a crossfade.
        writeWav("music/first.wav", constant(88200, 8000));
        writeWav("music/second.wav", constant(88200, 8000));
        writeWav("music/short.wav", constant(4410, 8000));
        // Two sync points, 1000 and 3000; the path and sync-point tests expect them back in this
        // order.
        CoreTest::writeBytes(folder / "music/points.xml",
                             "<root><Vector id=\"SyncPoints\"><p value=\"1000\"/><p value=\"3000\"/></Vector></root>");
        // The file ends in the middle of an attribute, so reading it fails; the "broken" stream is
        // expected to end with status 5.
        CoreTest::writeBytes(folder / "music/broken.xml", "<root><Vector id=\"SyncPoints\"><p value=");
        makeSections("<Section name=\"music\">"
                     "<Stream id=\"first\" file=\"music/first.wav\" syncpointsfile=\"music/points.xml\" />"
                     "<Stream id=\"second\" file=\"music\\second.wav\" syncpointsfile=\"music/missing.xml\" />"
                     "<Stream id=\"short\" file=\"music/short.wav\" volume=\"0.5\" />"
                     "<Stream id=\"broken\" file=\"music/first.wav\" syncpointsfile=\"music/broken.xml\" />"
                     "<Stream id=\"missing\" file=\"music/missing.wav\" />"
                     "<Stream id=\"garbage\" file=\"music/garbage.ogg\" />"
                     "</Section>");
    }

    // Returns null for an id the section does not hold; otherwise it loads the resource on the
    // spot, so its status and stream fields are filled before the caller reads them.
    ResourceStream* resource(const std::string& name)
    {
        // Failed loads are not handed out: look in the section itself.
        Kb2::ResourceSection* section = Kb2::ResourceManager::getInstance()->getSection("music");
        auto found = section->getObjects().find(name);
        if (found == section->getObjects().end())
            return nullptr;
        ResourceStream* stream = dynamic_cast<ResourceStream*>(found->second.get());
        stream->ensureLoaded();
        return stream;
    }

    // Uses resource() without a null check, so only ids that the section holds may be passed.
    SoundStream* stream(const std::string& name) { return resource(name)->stream(); }

    // Plays the stream as the only music at full volume.
    void startMusic(SoundStream* music)
    {
        // Zero fade times and no start delay, so the single tick(1) makes the stream the current
        // music.
        manager->playMusic(music, SoundManager::MODE_LOOP, 0, 1.0f, 0, 0);
        manager->tick(1);
        ASSERT_EQ(manager->currentMusic(), music);
    }

    // Filled by record() from the sound library's sync callback. It is static because the callback
    // is a plain function and the tests pass no user pointer; the test clears it before use.
    static std::vector<unsigned> reached;
    static void record(SNDX_STREAM*, const char*, unsigned offset, void*) { reached.push_back(offset); }
};

std::vector<unsigned> MusicStreamTest::reached;

} // namespace

TEST_F(MusicStreamTest, StreamResourcesTakeFullPathsAndTheirSyncPoints)
{
    const std::string here = Kb2::getCurrentDirectory();
    ResourceStream* first = resource("first");
    EXPECT_EQ(first->getStatus(), -1);
    // Joined in the engine's form, every separator "/".
    EXPECT_EQ(first->getFile(), here + "/music/first.wav");
    EXPECT_EQ(first->stream()->fileName, here + "/music/first.wav");
    EXPECT_TRUE(Kb2::fileExists(first->stream()->fileName));
    ASSERT_EQ(first->stream()->syncPoints.size(), 2);
    EXPECT_EQ(first->stream()->syncPoints[0], 1000u);
    EXPECT_EQ(first->stream()->syncPoints[1], 3000u);
    // The description names the sync-points file by its full path as well.
    EXPECT_NE(first->describe().find("SyncPoints: \"" + here + "/music/points.xml\""), std::string::npos);
    // A loaded resource's description starts with "Object: not 0; ". After an unload it starts
    // with "Object: NULL; ", as checked below.
    EXPECT_EQ(first->describe().rfind("Object: not 0; ", 0), 0u);

    // A file key written with backslashes; a missing sync-points file is
    // ignored.
    ResourceStream* second = resource("second");
    EXPECT_EQ(second->getStatus(), -1);
    EXPECT_EQ(second->stream()->fileName, here + "/music/second.wav");
    // The missing sync-points file leaves the list empty while the load still ends with status -1.
    EXPECT_EQ(second->stream()->syncPoints.size(), 0);
    EXPECT_TRUE(Kb2::fileExists(second->stream()->fileName));

    // A malformed sync-points file gives status 5 and a missing audio file gives status 2. Neither
    // resource is returned by the manager, which is why resource() looks in the section.
    EXPECT_EQ(resource("broken")->getStatus(), 5);
    EXPECT_EQ(resource("missing")->getStatus(), 2);
    EXPECT_FLOAT_EQ(resource("short")->stream()->volume, 0.5f);

    // Loaded again after an unload, from the same names.
    first->ensureUnloaded();
    EXPECT_EQ(first->describe().rfind("Object: NULL; ", 0), 0u);
    // The second load works from the file names the resource keeps, and it gives the same full
    // path again.
    first->ensureLoaded();
    EXPECT_EQ(first->getStatus(), -1);
    EXPECT_EQ(first->stream()->fileName, here + "/music/first.wav");
}

TEST_F(MusicStreamTest, MusicFadesInFromSilenceThenCrossfades)
{
    SoundStream* first = stream("first");
    SoundStream* second = stream("second");
    // A fade-in of 100 from silence. Before any tick the fade value is 0, so the measured mix is
    // exactly 0.
    manager->playMusic(first, SoundManager::MODE_LOOP, 0, 1.0f, 100, 0);
    EXPECT_TRUE(manager->isCrossfading());
    EXPECT_EQ(manager->incomingMusic(), first);
    EXPECT_TRUE(first->isOpen());
    // Each measured mix follows a mix whose result is dropped, so only the later window is
    // compared.
    mix(4096);
    EXPECT_EQ(mix(4096), 0.0);

    // 50 of the 100 steps give a fade value of 0.5. The level measured next should be half of the
    // full level, within 0.03.
    manager->tick(50);
    EXPECT_FLOAT_EQ(first->fadeValue, 0.5f);
    mix(2048);
    const double half = mix(4096);
    manager->tick(50);
    mix(2048);
    const double full = mix(4096);
    // The full level must be clearly above 0, or the ratio checks that use it would mean nothing.
    EXPECT_GT(full, 1000.0);
    EXPECT_NEAR(half / full, 0.5, 0.03);
    // Both fades done: the stream is the current music.
    EXPECT_FALSE(manager->isCrossfading());
    EXPECT_EQ(manager->currentMusic(), first);

    // A crossfade to another stream: the first fades out while the second
    // fades in, then the first is closed.
    manager->playMusic(second, SoundManager::MODE_LOOP, 100, 1.0f, 100, 0);
    // Halfway through the crossfade, each stream is at 0.5. Because both files are alike, the sum
    // comes to about the full level, within 5%.
    manager->tick(50);
    EXPECT_FLOAT_EQ(first->fadeValue, 0.5f);
    EXPECT_FLOAT_EQ(second->fadeValue, 0.5f);
    EXPECT_TRUE(manager->isCrossfading());
    mix(2048);
    EXPECT_NEAR(mix(4096), full, full * 0.05);
    manager->tick(50);
    EXPECT_FALSE(manager->isCrossfading());
    EXPECT_EQ(manager->currentMusic(), second);
    // Once the crossfade ends, the outgoing stream is closed and its channel is given back as -1.
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(first->channel, -1);
    mix(2048);
    EXPECT_NEAR(mix(4096), full, full * 0.05);

    // A fade of 0 steps ends on the next tick.
    manager->fadeMusic(1.0f, 0.25f, 0);
    // A fade from 1.0 to 0.25 with 0 steps lands on its target with the next tick of any length.
    manager->tick(1);
    EXPECT_FLOAT_EQ(second->fadeValue, 0.25f);
    // The music volume scales the stream's.
    manager->setMusicVolume(0.5f);
    manager->setStreamVolume(second, 1.0f);
    mix(2048);
    // A music volume of 0.5 with a stream volume of 1.0 gives 127/255 of the full level, which
    // matches 0.5 of 255 rounded down to 127.
    EXPECT_NEAR(mix(4096) / full, 127.0 / 255.0, 0.03);
}

TEST_F(MusicStreamTest, TheSameMusicOnlyFadesToItsNewVolume)
{
    SoundStream* first = stream("first");
    startMusic(first);
    mix(8192);
    SNDX_STREAM* handle = first->handle;
    const unsigned position = SNDX_Stream_GetPosition(handle);
    ASSERT_GT(position, 0u);

    // The same stream is asked for again with a new volume of 0.5. No crossfade starts, the handle
    // stays, and the position does not go back; only fadeTarget changes.
    manager->playMusic(first, SoundManager::MODE_LOOP, 100, 0.5f, 100, 0);
    EXPECT_FALSE(manager->isCrossfading());
    EXPECT_EQ(first->handle, handle);
    EXPECT_GE(SNDX_Stream_GetPosition(handle), position);
    EXPECT_FLOAT_EQ(first->fadeTarget, 0.5f);
    // The 100-step fade to the new target is done after tick(100).
    manager->tick(100);
    EXPECT_FLOAT_EQ(first->fadeValue, 0.5f);
}

TEST_F(MusicStreamTest, LoopingStreamsGoOnAndOthersEnd)
{
    SoundStream* music = stream("short");
    // "short" is played once. Audible at first, it is silent after a 20000-sample mix, which runs
    // past its end.
    ASSERT_TRUE(manager->playStream(music, SoundManager::MODE_ONCE));
    EXPECT_EQ(manager->currentMusic(), music);
    EXPECT_GT(mix(2048), 500.0);
    mix(20000);
    EXPECT_EQ(mix(4096), 0.0);

    manager->stopMusic();
    EXPECT_FALSE(music->isOpen());
    // In MODE_LOOP the same stream is still audible after the same 20000-sample mix.
    ASSERT_TRUE(manager->playStream(music, SoundManager::MODE_LOOP));
    mix(20000);
    // Half the volume of the resource's own: 0.5.
    EXPECT_GT(mix(4096), 500.0);

    manager->stopMusic();
    EXPECT_FALSE(music->isOpen());
    // stopMusic both closes the stream and frees its channel.
    EXPECT_EQ(music->channel, -1);
    mix(2048);
    EXPECT_EQ(mix(4096), 0.0);
}

TEST_F(MusicStreamTest, SyncPointsAreAddedWhenTheStreamOpens)
{
    SoundStream* first = stream("first");
    ASSERT_TRUE(manager->playStream(first, SoundManager::MODE_ONCE));
    // The list is cleared after the stream is opened and before the callback is set. Both offsets
    // must still arrive in order within 10000 samples, which shows the points were added when the
    // stream opened.
    reached.clear();
    ASSERT_TRUE(SNDX_Stream_SetSyncCallback(first->handle, &MusicStreamTest::record, nullptr));
    mix(10000);
    ASSERT_EQ(reached.size(), 2u);
    EXPECT_EQ(reached[0], 1000u);
    EXPECT_EQ(reached[1], 3000u);
}

TEST_F(MusicStreamTest, PausedMusicResumesWhereItStopped)
{
    SoundStream* first = stream("first");
    startMusic(first);
    mix(8192);
    ASSERT_TRUE(manager->pauseMusic());
    EXPECT_TRUE(manager->isMusicPaused());
    // A second pause while paused returns false and changes nothing.
    EXPECT_FALSE(manager->pauseMusic());
    const unsigned saved = first->savedPosition;
    // The saved position is taken at the pause; after 8192 mixed samples it lies past 4096.
    EXPECT_GT(saved, 4096u);
    mix(2048);
    EXPECT_EQ(mix(4096), 0.0);

    // playStream on the paused music resumes it. savedPosition is reset to 0, and the handle
    // starts within 4096 of the saved position instead of at the start.
    ASSERT_TRUE(manager->playStream(first, SoundManager::MODE_LOOP));
    EXPECT_FALSE(manager->isMusicPaused());
    EXPECT_EQ(first->savedPosition, 0u);
    const unsigned resumed = SNDX_Stream_GetPosition(first->handle);
    EXPECT_GE(resumed, saved);
    EXPECT_LT(resumed, saved + 4096u);
    EXPECT_GT(mix(8192), 1000.0);

    // A pause after the fade stops the music once the fade is done.
    manager->fadeMusic(1.0f, 0.0f, 10);
    manager->setPauseAfterFade(true);
    manager->tick(10);
    EXPECT_TRUE(manager->isMusicPaused());
    EXPECT_FALSE(manager->isPauseAfterFade());
}

TEST_F(MusicStreamTest, AStartDelayRestartsTheIncomingStreamFromItsBeginning)
{
    SoundStream* first = stream("first");
    SoundStream* second = stream("second");
    startMusic(first);
    // A start delay of 30. tick(20) leaves 10, and the incoming stream already plays but its fade
    // stays at 0.
    manager->playMusic(second, SoundManager::MODE_LOOP, 100, 1.0f, 100, 30);
    EXPECT_EQ(manager->startDelay(), 30);
    manager->tick(20);
    EXPECT_EQ(manager->startDelay(), 10);
    EXPECT_FLOAT_EQ(second->fadeValue, 0.0f);
    mix(8192);
    ASSERT_GT(SNDX_Stream_GetPosition(second->handle), 4096u);
    // The delay runs out during this tick and the incoming stream is rewound to below 4096. Its
    // 100-step fade-in only starts here, so tick(50) gives 0.5.
    manager->tick(20);
    EXPECT_EQ(manager->startDelay(), 0);
    EXPECT_LT(SNDX_Stream_GetPosition(second->handle), 4096u);
    // From here on the incoming stream fades in.
    manager->tick(50);
    EXPECT_FLOAT_EQ(second->fadeValue, 0.5f);
}

TEST_F(MusicStreamTest, FinishingACrossfadeStopsTheOutgoingMusicAndTheIncomingPlaysOn)
{
    SoundStream* first = stream("first");
    SoundStream* second = stream("second");
    startMusic(first);
    mix(2048);
    const double full = mix(4096);

    // Halfway through: the outgoing stream stops at once and the incoming
    // one goes on at its volume, now as the music.
    manager->playMusic(second, SoundManager::MODE_LOOP, 100, 1.0f, 100, 0);
    manager->tick(50);
    ASSERT_TRUE(manager->isCrossfading());
    // Halfway through, finishCrossfade closes the outgoing stream. The incoming one keeps its fade
    // value of 0.5 and its fade on, so the level is half of full, and after the remaining tick(50)
    // its fade value is 1.0.
    manager->finishCrossfade();
    EXPECT_FALSE(manager->isCrossfading());
    EXPECT_EQ(manager->currentMusic(), second);
    EXPECT_FALSE(first->isOpen());
    EXPECT_FLOAT_EQ(second->fadeValue, 0.5f);
    mix(2048);
    EXPECT_NEAR(mix(4096), full * 0.5, full * 0.05);
    manager->tick(50);
    EXPECT_FLOAT_EQ(second->fadeValue, 1.0f);
    // Nothing to finish any more.
    manager->finishCrossfade();
    EXPECT_EQ(manager->currentMusic(), second);
    EXPECT_TRUE(second->isOpen());

    // Cut short during its start delay, the incoming music begins at its
    // start.
    manager->playMusic(first, SoundManager::MODE_LOOP, 100, 1.0f, 100, 500);
    mix(8192);
    ASSERT_GT(SNDX_Stream_GetPosition(first->handle), 4096u);
    manager->finishCrossfade();
    EXPECT_EQ(manager->currentMusic(), first);
    EXPECT_FALSE(second->isOpen());
    EXPECT_EQ(manager->startDelay(), 0);
    EXPECT_LT(SNDX_Stream_GetPosition(first->handle), 4096u);
}

TEST_F(MusicStreamTest, UnloadingTheSectionWhileMusicPlaysKeepsTheStream)
{
    SoundStream* first = stream("first");
    startMusic(first);
    const double playing = mix(8192);
    ASSERT_GT(playing, 1000.0);
    // The section goes and takes its resources' payloads with it; the
    // manager still holds the music.
    Kb2::ResourceManager::getInstance()->removeSection("music", true);
    ASSERT_EQ(manager->currentMusic(), first);
    manager->tick(16);
    EXPECT_NEAR(mix(8192), playing, playing * 0.05);
    manager->fadeMusic(1.0f, 0.0f, 16);
    manager->tick(16);
    mix(2048);
    EXPECT_EQ(mix(4096), 0.0);
    manager->stopMusic();
}

TEST_F(MusicStreamTest, MusicTheLibraryCannotReadIsSaidOnce)
{
    // Starts with the Ogg capture pattern, followed by 4000 arbitrary bytes, so the file looks
    // like Ogg at first but cannot be decoded.
    std::string garbage = "OggS";
    for (int i = 0; i < 4000; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    CoreTest::writeBytes(folder / "music/garbage.ogg", garbage);
    // Output is captured from here on, so it covers the load and both play attempts.
    CoreTest::CapturedOutput output;
    // The resource loads only now, after the file has been written above.
    SoundStream* music = stream("garbage");
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(manager->playStream(music, SoundManager::MODE_LOOP));
    EXPECT_FALSE(manager->playStream(music, SoundManager::MODE_ONCE));
    const std::string said = "The music \"" + music->fileName + "\" could not be played: the sound library cannot read it";
    const std::size_t first = output.debug.find(said);
    EXPECT_NE(first, std::string::npos) << output.debug;
    // A second search starting one past the first match finds nothing, so both failed plays
    // together print the message only once.
    EXPECT_EQ(output.debug.find(said, first + 1), std::string::npos) << "said once: " << output.debug;
}
