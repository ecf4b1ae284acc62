// Set-up of the engine's sound tests: the sound manager started on the
// sound library's update-driven output (no threads, no device) in a fresh
// current folder, a DSP unit that captures every mixed block, WAV files
// written there, and a resource manager over a section file.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/ResourceManagerWin32.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/Sound.h"
#include "engine/media/SoundManager.h"
#include "engine/media/SoundStream.h"
#include "soundlib/include/sndx.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/support/PipeGuard.h"

namespace SoundEngineTest {

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        working.reset(new CoreTest::WorkingFolder(folder.path()));
        manager = Kb2::SoundManager::create(SNDX_OUTPUT_NOSOUND_NONREALTIME);
        ASSERT_TRUE(Kb2::SoundManager::isSoundAvailable());
        capture.bits = SNDX_State->mixer ? SNDX_State->mixer->bits : 16;
        unit = SNDX_DSP_Create(SoundTest::MixFixture::CaptureUnit, 500, &capture);
        ASSERT_NE(unit, nullptr);
        SNDX_DSP_SetActive(unit, true);
    }

    void TearDown() override
    {
        for (int socket : sockets)
            ::close(socket);
        Kb2::ResourceManagerWin32::destroyInstance();
        Kb2::SoundManager::releaseInstance();
        manager = nullptr;
        working.reset();
    }

    // A 16-bit WAV in the test folder.
    void writeWav(const std::string& name, const std::vector<int16_t>& samples, int channels = 1)
    {
        SoundTest::ByteVector bytes = SoundTest::Wav16(samples, channels);
        std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
        CoreTest::writeBytes(folder / name, std::string(bytes.begin(), bytes.end()));
    }

    // Puts what is not a file at the name in the test folder: a "pipe", a
    // "socket", a "device" (a link to /dev/null) or a "folder". False when
    // it could not be made.
    bool placeNotAFile(const std::string& kind, const std::string& name)
    {
        std::filesystem::create_directories(std::filesystem::path(folder / name).parent_path());
        if (kind == "pipe")
            return TestSupport::makePipe(folder / name);
        if (kind == "device")
            return ::symlink("/dev/null", (folder / name).c_str()) == 0;
        if (kind == "folder")
            return std::filesystem::create_directory(folder / name);
        // Bound by its name in the current folder (the test folder): a full
        // path may be too long for a socket's address.
        sockaddr_un address{};
        if (kind != "socket" || name.size() >= sizeof(address.sun_path))
            return false;
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, name.c_str());
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return false;
        sockets.push_back(socket);
        return ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }

    static std::vector<int16_t> constant(int frames, int16_t value)
    {
        return std::vector<int16_t>(static_cast<std::size_t>(frames), value);
    }

    // Writes the section file (the body of its "Sections" vector) and makes
    // a resource manager over it.
    Kb2::ResourceManager* makeSections(const std::string& sections)
    {
        CoreTest::writeBytes(folder / "sections.xml",
                             "<root><Vector id=\"Sections\">" + sections + "</Vector></root>");
        Kb2::ResourceManagerWin32* resources = Kb2::ResourceManagerWin32::createInstance();
        resources->addSectionFile("sections.xml");
        resources->loadSectionFiles();
        resources->setActive(true);
        return resources;
    }

    // A one-second constant tone as the sound "tone" of section "sounds"
    // (with the given keys), loaded.
    Kb2::Sound* loadTone(const std::string& keys = std::string())
    {
        writeWav("sounds/tone.wav", constant(44100, 8000));
        makeSections("<Section name=\"sounds\"><Sound id=\"tone\" file=\"sounds/tone.wav\" " + keys +
                     " /></Section>");
        Kb2::ResourceObject* resource = Kb2::ResourceManager::getInstance()->getResource("tone", "sounds");
        return resource ? dynamic_cast<Kb2::Sound*>(resource->payload()) : nullptr;
    }

    // The sample data's sounds ("click", "chime" and "whoosh" of "sounds")
    // and music loop ("showcase_loop" of "music", a sync point per bar),
    // through the section file "properties/sounds.xml" of the current
    // folder: each loads and is heard.
    void expectSampleSounds()
    {
        Kb2::ResourceManagerWin32* resources = Kb2::ResourceManagerWin32::createInstance();
        resources->addSectionFile("properties/sounds.xml");
        resources->loadSectionFiles();
        resources->setActive(true);
        for (const char* name : {"click", "chime", "whoosh"}) {
            Kb2::ResourceObject* resource = resources->getResource(name, "sounds");
            ASSERT_NE(resource, nullptr) << name;
            EXPECT_EQ(resource->getStatus(), -1) << name << ": " << resource->statusLine();
            Kb2::Sound* sound = dynamic_cast<Kb2::Sound*>(resource->payload());
            ASSERT_NE(sound, nullptr) << name;
            EXPECT_GT(sound->lengthMs(), 50u) << name;
            EXPECT_LT(sound->lengthMs(), 5000u) << name;
            ASSERT_GE(sound->play(1.0f, 0.0f, 1.0f, false), 0) << name;
            EXPECT_GT(mix(2048), 100.0) << name << " is heard";
            mix(5 * 44100);
        }
        Kb2::ResourceObject* loop = resources->getResource("showcase_loop", "music");
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(loop->getStatus(), -1);
        Kb2::SoundStream* music = dynamic_cast<Kb2::SoundStream*>(loop->payload());
        ASSERT_NE(music, nullptr);
        EXPECT_EQ(music->syncPoints.size(), 4);
        ASSERT_TRUE(manager->playStream(music, Kb2::SoundManager::MODE_LOOP));
        mix(8192);
        EXPECT_GT(mix(8192), 300.0);
        manager->stopMusic();
    }

    // Mixes that many frames afresh; the mean level of both sides.
    double mix(std::size_t frames)
    {
        capture.frames.clear();
        while (capture.Count() < frames)
            SNDX_Update();
        double sum = 0.0;
        for (int v : capture.frames)
            sum += std::abs(v);
        return sum / static_cast<double>(capture.frames.size());
    }

    // Mean levels of the left and the right side.
    std::pair<double, double> mixSides(std::size_t frames)
    {
        mix(frames);
        double left = 0.0;
        double right = 0.0;
        for (std::size_t i = 0; i < capture.Count(); ++i) {
            left += std::abs(capture.Left(i));
            right += std::abs(capture.Right(i));
        }
        return {left / capture.Count(), right / capture.Count()};
    }

    CoreTest::TempFolder folder;
    std::unique_ptr<CoreTest::WorkingFolder> working;
    Kb2::SoundManager* manager = nullptr;
    SoundTest::MixFixture::Capture capture;
    SNDX_DSPUNIT* unit = nullptr;
    std::vector<int> sockets;
};

} // namespace SoundEngineTest
