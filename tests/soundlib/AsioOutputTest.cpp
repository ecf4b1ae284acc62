// The ASIO output and its driver host: the message answers, device names
// parsed in full, the sample conversions, the registry's driver list with
// more than ten drivers, a driver whose buffers the test reads, and the
// built-in JACK driver against a jackd the test starts with its dummy
// backend.
#include "platform/advapi32/advapi32.h"
#include "platform/asio/asio.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/output_asio.h"
#include "soundlib/src/sndx_system.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Handed to posix_spawnp so that jackd inherits this process's environment, including the
// JACK_DEFAULT_SERVER and JACK_NO_AUDIO_RESERVATION values JackServer sets just before spawning.
extern char** environ;

namespace {

// Each row passes the first field as the selector and the second as the value, with null message
// and option pointers. An unknown selector, 42 here, must be answered with 0, and so must some
// known ones.
TEST(AsioHost, MessageAnswers)
{
    const struct {
        long selector;
        long value;
        long answer;
    } cases[] = {{1, 2, 1}, {1, 3, 1}, {1, 4, 0}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {1, 8, 1}, {1, 9, 1}, {1, 10, 0},
                 {2, 0, 2}, {3, 0, 1}, {4, 0, 0}, {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 0}, {9, 0, 0}, {42, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SNDX_ASIO_Message(c.selector, c.value, nullptr, nullptr), c.answer) << c.selector << " " << c.value;
}

// The driver name is everything before the colon, and the channel numbers may have two or three
// digits. A bare name with no pair fails to parse but still yields the name, and left and right
// end at 0 and 1, the same values they start at.
TEST(AsioHost, DeviceNamesAreParsedInFull)
{
    const struct {
        const char* device;
        bool parsed;
        const char* driver;
        int left;
        int right;
    } cases[] = {{"JACK: Left = ASIO CH 0 Right = ASIO CH 1", true, "JACK", 0, 1},
                 {"Big Card: Left = ASIO CH 10 Right = ASIO CH 11", true, "Big Card", 10, 11},
                 {"Card: Left = ASIO CH 126 Right = ASIO CH 127", true, "Card", 126, 127},
                 {"JACK", false, "JACK", 0, 1}};
    for (const auto& c : cases) {
        // The output buffer is 80 bytes, and its size is passed so the parser can bound what it
        // writes.
        char driver[80];
        int left = 0;
        int right = 1;
        EXPECT_EQ(SNDX_ASIO_ParseDeviceName(c.device, driver, sizeof(driver), &left, &right), c.parsed);
        EXPECT_STREQ(driver, c.driver);
        EXPECT_EQ(left, c.left) << c.device;
        EXPECT_EQ(right, c.right) << c.device;
    }
}

// SNDX_ASIO_Convert takes the sample type, the interleaved stereo mix, the side (0 left, 1 right),
// the driver buffer and a frame count. Only frame 0's left value, 0x1234, is checked: MSB types
// put 0x12 first, LSB types reverse that, and the 24- and 32-bit types pad the low bytes with
// zero.
TEST(AsioHost, SampleTypesAsTheDriverTakesThem)
{
    const int16_t mix[4] = {0x1234, -2, 0, 0};  // left, right of two frames
    const struct {
        long type;
        std::vector<uint8_t> bytes;  // the left value of frame 0
    } cases[] = {{ASIOSTInt16MSB, {0x12, 0x34}},
                 {ASIOSTInt24MSB, {0x12, 0x34, 0x00}},
                 {ASIOSTInt32MSB, {0x12, 0x34, 0x00, 0x00}},
                 {ASIOSTInt16LSB, {0x34, 0x12}},
                 {ASIOSTInt24LSB, {0x00, 0x34, 0x12}},
                 {ASIOSTInt32LSB, {0x00, 0x00, 0x34, 0x12}},
                 {ASIOSTInt32LSB16, {0, 0, 0, 0}},
                 {ASIOSTInt32MSB24, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        // The buffer is zeroed and larger than two 4-byte frames, so the two types expected to
        // produce all zeros are checked against bytes the conversion left untouched.
        uint8_t out[16] = {};
        SNDX_ASIO_Convert(c.type, mix, 0, out, 2);
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << c.type;
    }
    float floats[2] = {};
    // Side 1 reads mix[1], which is -2, so the float is -2 / 32768.
    SNDX_ASIO_Convert(ASIOSTFloat32LSB, mix, 1, floats, 2);
    EXPECT_FLOAT_EQ(floats[0], -2.0f / 32768.0f);
    uint8_t swapped[8] = {};
    SNDX_ASIO_Convert(ASIOSTFloat32MSB, mix, 1, swapped, 1);
    // The bytes are reassembled most significant first, so this only matches if the MSB float was
    // stored big-endian.
    uint32_t bits = (uint32_t)swapped[0] << 24 | (uint32_t)swapped[1] << 16 | (uint32_t)swapped[2] << 8 | swapped[3];
    float back;
    memcpy(&back, &bits, 4);
    EXPECT_FLOAT_EQ(back, -2.0f / 32768.0f);
}

// A driver the test controls: `outputs` 16-bit channels, 64-frame buffers.
class FakeDriver final : public IASIO {
public:
    // Create sets this to the newest instance, and Release clears it when that instance dies, so
    // after SNDX_Init it points at the driver the library opened and still holds.
    static FakeDriver* last;
    static long outputs;
    static double rate;      // the rate it runs at
    static bool fixedrate;   // refuses another rate
    // Factory registered for every fake CLSID. Each call returns a fresh instance that holds one
    // reference, and the interface ID is ignored.
    static HRESULT Create(REFIID, void** object)
    {
        last = new FakeDriver;
        *object = static_cast<IASIO*>(last);
        return S_OK;
    }
    // Answers every interface ID with itself and takes a reference for the caller.
    HRESULT QueryInterface(REFIID, void** object) override
    {
        AddRef();
        *object = static_cast<IASIO*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        const ULONG left = --references;
        if (left == 0) {
            if (last == this)
                last = nullptr;
            delete this;
        }
        return left;
    }
    ASIOBool init(void*) override { return 1; }
    void getDriverName(char* name) override { strcpy(name, "Fake"); }
    long getDriverVersion() override { return 1; }
    void getErrorMessage(char* message) override { strcpy(message, "none"); }
    ASIOError start() override { return ASE_OK; }
    ASIOError stop() override { return ASE_OK; }
    ASIOError getChannels(long* in, long* out) override
    {
        *in = 0;
        *out = outputs;
        return ASE_OK;
    }
    ASIOError getLatencies(long*, long*) override { return ASE_OK; }
    // In the ASIO order of minimum, maximum, preferred and granularity, all three sizes are 64.
    // The buffer-switch test expects this as the block length.
    ASIOError getBufferSize(long* a, long* b, long* c, long* d) override
    {
        *a = *b = *c = 64;
        *d = 0;
        return ASE_OK;
    }
    // Any rate is accepted here, so only setSampleRate, through fixedrate, decides whether the
    // library can change the rate.
    ASIOError canSampleRate(ASIOSampleRate) override { return ASE_OK; }
    ASIOError getSampleRate(ASIOSampleRate* out) override
    {
        *out = rate;
        return ASE_OK;
    }
    ASIOError setSampleRate(ASIOSampleRate wanted) override
    {
        // With fixedrate set, the rate stays at its current value, so the library has to mix at
        // the driver's rate or give up.
        if (fixedrate)
            return ASE_NoClock;
        rate = wanted;
        return ASE_OK;
    }
    ASIOError getSamplePosition(ASIOSamples*, ASIOTimeStamp*) override { return ASE_OK; }
    // Every channel reports 16-bit little-endian, which is why the buffers are vectors of int16_t.
    ASIOError getChannelInfo(ASIOChannelInfo* info) override
    {
        info->type = ASIOSTInt16LSB;
        return ASE_OK;
    }
    // Allocates two halves per channel, with channel i's halves at buffers[2i] and buffers[2i+1].
    // It keeps the callbacks so the test can drive buffer switches by hand.
    ASIOError createBuffers(ASIOBufferInfo* infos, long count, long size, ASIOCallbacks* cb) override
    {
        buffers.assign((size_t)count * 2, std::vector<int16_t>((size_t)size, 0));
        for (long i = 0; i < count; i++) {
            infos[i].buffers[0] = buffers[(size_t)(2 * i)].data();
            infos[i].buffers[1] = buffers[(size_t)(2 * i + 1)].data();
        }
        callbacks = cb;
        return ASE_OK;
    }
    ASIOError disposeBuffers() override { return ASE_OK; }
    ASIOError controlPanel() override { return ASE_OK; }
    ASIOError future(long, void*) override { return ASE_InvalidParameter; }
    ASIOError outputReady() override { return ASE_OK; }

    // Starts at 1 for the reference that Create hands out.
    std::atomic<ULONG> references{1};
    std::vector<std::vector<int16_t>> buffers;
    ASIOCallbacks* callbacks = nullptr;

private:
    // The destructor is private, so only Release, when the count reaches zero, can delete an
    // instance.
    ~FakeDriver() = default;
};
FakeDriver* FakeDriver::last = nullptr;
long FakeDriver::outputs = 4;
double FakeDriver::rate = 44100;
bool FakeDriver::fixedrate = false;

// Only the first field varies, giving each of the eleven fake drivers its own class ID.
CLSID FakeClass(int n)
{
    return CLSID{0x12340000u + (uint32_t)n, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
}

class AsioWithFakeDrivers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Eleven drivers, one more than ten, are registered, all backed by the same FakeDriver
        // factory.
        for (int n = 1; n <= 11; n++)
            Kb2AddAsioDriver(("Fake " + std::to_string(n)).c_str(), FakeClass(n), &FakeDriver::Create);
    }
    void TearDown() override
    {
        // The library is closed and reset before the drivers are removed. The static settings are
        // then restored so that each test starts from 4 outputs at 44100 with rate changes
        // allowed.
        SNDX_Close();
        SNDX_SetDriver(-1);
        SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
        for (int n = 1; n <= 11; n++)
            Kb2RemoveAsioDriver(("Fake " + std::to_string(n)).c_str());
        FakeDriver::outputs = 4;
        FakeDriver::rate = 44100;
        FakeDriver::fixedrate = false;
    }
};

TEST_F(AsioWithFakeDrivers, TheRegistryListsEveryDriverAndEachOfThemGivesDevices)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\asio", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::string> names;
    char name[129];
    for (DWORD i = 0;; i++) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    // The 12 keys are the built-in JACK entry plus the eleven fakes, and JACK is enumerated first.
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[0], "JACK");
    HKEY jack = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key, "JACK", 0, KEY_READ, &jack), ERROR_SUCCESS);
    char text[64];
    DWORD size = sizeof(text);
    ASSERT_EQ(RegQueryValueExA(jack, "clsid", nullptr, nullptr, (LPBYTE)text, &size), ERROR_SUCCESS);
    // The value is read as narrow text and widened one char at a time, because CLSIDFromString
    // takes a wide string.
    std::wstring wide(text, text + strlen(text));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(wide.c_str(), &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_Kb2JackAsio));
    // The JACK entry is read-only, so writing "x" with its terminator (2 bytes) is refused.
    EXPECT_EQ(RegSetValueExA(jack, "clsid", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_ACCESS_DENIED);
    RegCloseKey(jack);
    RegCloseKey(key);

    // No JACK server runs here: the JACK driver gives no device; the
    // eleventh fake driver still gives its three pairs.
    unsetenv("JACK_DEFAULT_SERVER");
    // Points JACK at a server name that does not exist, so the JACK driver cannot connect and
    // lists no devices.
    setenv("JACK_DEFAULT_SERVER", "kb2-no-such-server", 1);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_ASIO));
    // Each fake with 4 outputs gives the adjacent pairs 0/1, 1/2 and 2/3, and 11 × 3 = 33. Index
    // 32 is therefore the last pair of the last fake.
    ASSERT_EQ(SNDX_GetNumDrivers(), 33);
    EXPECT_STREQ(SNDX_State->drivernames[32], "Fake 11: Left = ASIO CH 2 Right = ASIO CH 3");
    unsetenv("JACK_DEFAULT_SERVER");
}

TEST_F(AsioWithFakeDrivers, TheBufferSwitchWritesTheMixIntoTheChosenPair)
{
    // With 14 outputs, Fake 1 lists pairs up to 12/13, and the highest channels are picked so that
    // stray writes to lower channels would show.
    FakeDriver::outputs = 14;
    setenv("JACK_DEFAULT_SERVER", "kb2-no-such-server", 1);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_ASIO));
    const int count = SNDX_GetNumDrivers();
    int chosen = -1;
    for (int i = 0; i < count; i++)
        if (strcmp(SNDX_State->drivernames[i], "Fake 1: Left = ASIO CH 12 Right = ASIO CH 13") == 0)
            chosen = i;
    ASSERT_GE(chosen, 0);
    ASSERT_TRUE(SNDX_SetDriver(chosen));
    ASSERT_TRUE(SNDX_Init(44100, 8, 0)) << SNDX_GetError();
    unsetenv("JACK_DEFAULT_SERVER");
    // The block length follows the driver's buffer size of 64.
    EXPECT_EQ(SNDX_State->blocklength, 64);
    FakeDriver* driver = FakeDriver::last;
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(driver->callbacks, nullptr);
    EXPECT_EQ(driver->callbacks->asioMessage(kAsioEngineVersion, 0, nullptr, nullptr), 2);

    std::vector<int16_t> data(4096, 12000);
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, (int)data.size(), SNDX_16BITS | SNDX_MONO | SNDX_LOOP_NORMAL,
                                            44100, 255, 0, 255);
    ASSERT_NE(sample, nullptr);
    SNDX_Sample_Upload(sample, data.data(), SNDX_16BITS | SNDX_MONO | SNDX_SIGNED);
    ASSERT_GE(SNDX_PlaySound(SNDX_FREE, sample), 0);
    // The switches alternate halves 0, 1, 0, 1, so the last one filled half 1, which is what is
    // read below at index 2 * channel + 1.
    for (int i = 0; i < 4; i++)
        driver->callbacks->bufferSwitchTimeInfo(nullptr, i & 1, 1);
    // Pan 0: everything on channel 12 (left), nothing on 13 or elsewhere.
    const std::vector<int16_t>& left = driver->buffers[2 * 12 + 1];
    const std::vector<int16_t>& right = driver->buffers[2 * 13 + 1];
    // The expected value is 12000 * 255 / 256, about 11953, with 100 either way allowed.
    EXPECT_NEAR(left[60], 12000 * 255 / 256, 100);
    EXPECT_EQ(right[60], 0);
    for (int channel = 0; channel < 12; channel++)
        EXPECT_EQ(driver->buffers[(size_t)(2 * channel + 1)][60], 0) << channel;
}

// jackd with its dummy backend, under a server name of its own.
class JackServer {
public:
    JackServer()
    {
        // The process ID in the name keeps parallel test runs from sharing a server.
        name = "kb2-test-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // jackd runs on the dummy backend at 44100 with a 512-frame period, 2 playback and 0
        // capture channels. The test later expects the block length to be 512.
        std::vector<std::string> args = {"jackd", "-n", name, "-r", "-d", "dummy", "-r", "44100", "-p", "512",
                                          "-P", "2", "-C", "0"};
        std::vector<char*> argv;
        // posix_spawnp needs non-const char pointers, and these stay valid because args outlives
        // the spawn.
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Discards jackd's stdout and stderr.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Polls every 50 ms, up to 100 times (5 seconds), until a client can connect.
        // JackNoStartServer keeps the probe from starting a server of its own. If the spawn
        // failed, pid is -1 and ready stays false.
        for (int i = 0; pid > 0 && i < 100 && !ready; i++) {
            usleep(50000);
            jack_status_t status;
            jack_client_t* probe = jack_client_open("kb2 probe", JackNoStartServer, &status);
            if (probe) {
                ready = true;
                jack_client_close(probe);
            }
        }
    }
    ~JackServer()
    {
        if (pid > 0) {
            // Stops jackd and reaps it, so no zombie is left and the next test cannot reach a
            // server under this name.
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        unsetenv("JACK_DEFAULT_SERVER");
    }
    std::string name;
    pid_t pid = -1;
    bool ready = false;
};

// The loudest sample of a port buffer. The buffer lies in JACK's shared
// memory: the server hands it from the writing client's process thread to
// ours through futexes in that memory, which ThreadSanitizer cannot see, so
// it is read unchecked.
__attribute__((no_sanitize("thread"))) float PeakOf(const float* in, jack_nframes_t frames, float peak)
{
    // Keeps the running maximum across calls, because the previous peak is passed back in.
    for (jack_nframes_t i = 0; i < frames; i++)
        peak = std::max(peak, std::fabs(in[i]));
    return peak;
}

struct Listener {
    jack_port_t* ports[2] = {};
    // Written on JACK's process thread and read by the test thread, hence atomic.
    std::atomic<float> peak[2] = {{0.0f}, {0.0f}};
    // JACK process callback. For each side it raises the stored peak to the loudest sample of this
    // period.
    static int Process(jack_nframes_t frames, void* self)
    {
        Listener* l = (Listener*)self;
        for (int side = 0; side < 2; side++)
            l->peak[side] = PeakOf((const float*)jack_port_get_buffer(l->ports[side], frames), frames, l->peak[side]);
        return 0;
    }
};

TEST(AsioOverJack, TheMixReachesJack)
{
    JackServer server;
    ASSERT_TRUE(server.ready) << "jackd did not start";
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_ASIO));
    ASSERT_GE(SNDX_GetNumDrivers(), 1);
    // JACK is listed first, so its 0/1 pair is driver 0, which Init opens by default.
    EXPECT_STREQ(SNDX_State->drivernames[0], "JACK: Left = ASIO CH 0 Right = ASIO CH 1");
    ASSERT_TRUE(SNDX_Init(44100, 8, 0)) << SNDX_GetError();
    // The block length matches the 512-frame period jackd was started with.
    EXPECT_EQ(SNDX_State->blocklength, 512);

    jack_status_t status;
    jack_client_t* client = jack_client_open("kb2 listener", JackNoStartServer, &status);
    ASSERT_NE(client, nullptr);
    Listener listener;
    listener.ports[0] = jack_port_register(client, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    listener.ports[1] = jack_port_register(client, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, &Listener::Process, &listener);
    ASSERT_EQ(jack_activate(client), 0);
    // The library's client registers as "SNDX ASIO" with ports out_1 and out_2, and these are
    // wired to the listener's left and right inputs.
    ASSERT_EQ(jack_connect(client, "SNDX ASIO:out_1", "kb2 listener:in_l"), 0);
    ASSERT_EQ(jack_connect(client, "SNDX ASIO:out_2", "kb2 listener:in_r"), 0);

    std::vector<int16_t> data(4096, 16000);
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, (int)data.size(), SNDX_16BITS | SNDX_MONO | SNDX_LOOP_NORMAL,
                                            44100, 255, 255, 255);
    ASSERT_NE(sample, nullptr);
    SNDX_Sample_Upload(sample, data.data(), SNDX_16BITS | SNDX_MONO | SNDX_SIGNED);
    ASSERT_GE(SNDX_PlaySound(SNDX_FREE, sample), 0);
    // Waits up to 3 seconds (300 × 10 ms) for the right peak to reach 0.4, below the expected
    // level.
    for (int i = 0; i < 300 && listener.peak[1] < 0.4f; i++)
        usleep(10000);
    // Pan 255: the right side at full level, the left silent.
    EXPECT_NEAR(listener.peak[1], 16000.0f * 255 / 256 / 32768.0f, 0.01f);
    EXPECT_EQ(listener.peak[0], 0.0f);
    jack_client_close(client);
    SNDX_Close();
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
}

// The library asks the driver for its mix rate whenever the driver runs
// at another one, then mixes at whatever rate the driver runs, up to 96000.
TEST_F(AsioWithFakeDrivers, TheMixRateIsAskedForAndTheDriversRateKept)
{
    // Each case sets the driver's running rate and whether it refuses changes, then opens the
    // first device. Because JACK lists nothing here, that device is Fake 1's 0/1 pair.
    const struct {
        double running;
        bool fixed;
        bool opens;
        int mixrate;
    } cases[] = {{48000, false, true, 44100}, {48000, true, true, 48000}, {96000, true, true, 96000},
                 {192000, true, false, 0}, {192000, false, true, 44100}};
    setenv("JACK_DEFAULT_SERVER", "kb2-no-such-server", 1);
    for (const auto& c : cases) {
        // Reset on every case, because a successful setSampleRate in an earlier case changes this
        // value.
        FakeDriver::rate = c.running;
        FakeDriver::fixedrate = c.fixed;
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_ASIO));
        ASSERT_GT(SNDX_GetNumDrivers(), 0);
        ASSERT_TRUE(SNDX_SetDriver(0));
        EXPECT_EQ(SNDX_Init(44100, 8, 0), c.opens) << c.running;
        if (c.opens)
            EXPECT_EQ(SNDX_State->mixrate, c.mixrate) << c.running;
        else
            EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INIT) << c.running;
        SNDX_Close();
    }
    unsetenv("JACK_DEFAULT_SERVER");
}

TEST(AsioOverJack, WithoutAServerStartUpFailsAndAnotherOutputWorks)
{
    setenv("JACK_DEFAULT_SERVER", "kb2-no-such-server", 1);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_ASIO));
    // With no fake drivers registered, only JACK is available, and with no server it cannot open.
    EXPECT_FALSE(SNDX_Init(44100, 8, 0));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INIT);
    SNDX_Close();
    unsetenv("JACK_DEFAULT_SERVER");
    // A failed ASIO start must not keep another output from initialising.
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
    EXPECT_TRUE(SNDX_Init(44100, 8, 0));
    SNDX_Close();
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
}

}  // namespace
