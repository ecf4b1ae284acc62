// The library's thread, lock and event wrappers on a real-time output.
#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_thread.h"
#include "soundlib/src/sound_software.h"

#include "platform/kernel32/kernel32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// SetUp closes any system an earlier test left open, then selects the no-sound output, so each
// test starts from a closed library with that output chosen.
class Threads : public ::testing::Test {
protected:
    void SetUp() override
    {
        SNDX_Close();
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND));
    }
};

// Counts the runs of Routine; it is atomic because the worker threads add to it while the test
// thread reads it.
std::atomic<int> g_ran{0};

// Blocks on the event it is given until the test sets it, so the thread is still alive while its
// priority is read, then counts the run.
unsigned int Routine(void* parameter)
{
    SNDX_EVENT* event = (SNDX_EVENT*)parameter;
    SNDX_Event_Wait(event);
    g_ran++;
    return 0;
}

TEST_F(Threads, PriorityCodes)
{
    // Codes 4 and -2 lie outside -1 to 3 and are expected to give THREAD_PRIORITY_NORMAL, the same
    // as code 1.
    struct {
        int code;
        int priority;
    } cases[] = {{-1, THREAD_PRIORITY_BELOW_NORMAL}, {0, THREAD_PRIORITY_ABOVE_NORMAL},
                 {1, THREAD_PRIORITY_NORMAL},        {2, THREAD_PRIORITY_HIGHEST},
                 {3, THREAD_PRIORITY_TIME_CRITICAL}, {4, THREAD_PRIORITY_NORMAL},
                 {-2, THREAD_PRIORITY_NORMAL}};
    g_ran = 0;
    for (const auto& c : cases) {
        SNDX_EVENT* event = SNDX_Event_Create();
        ASSERT_NE(event, nullptr);
        void* thread = SNDX_Thread_Create("SNDX test thread", Routine, event, c.code, 0);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(GetThreadPriority((HANDLE)thread), c.priority) << c.code;
        SNDX_Event_Set(event);
        SNDX_Thread_Join(thread);
        SNDX_Event_Close(event);
    }
    // Seven cases with one increment each: every thread got past its event before it was joined.
    EXPECT_EQ(g_ran, 7);
}

TEST_F(Threads, LocksAreRecursiveAndNullTolerant)
{
    SNDX_CRITICALSECTION* lock = SNDX_CriticalSection_Create();
    ASSERT_NE(lock, nullptr);
    SNDX_CriticalSection_Enter(lock);
    SNDX_CriticalSection_Enter(lock);
    // Another thread gets the lock only once it has been left as often as
    // it was entered.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        SNDX_CriticalSection_Enter(lock);
        entered = true;
        SNDX_CriticalSection_Leave(lock);
    });
    // One leave after two entries: the lock must stay held, and the loop below gives the other
    // thread about 20 ms in which it must not get in.
    SNDX_CriticalSection_Leave(lock);
    for (int i = 0; i < 20 && !entered; i++)
        Sleep(1);
    EXPECT_FALSE(entered);
    SNDX_CriticalSection_Leave(lock);
    other.join();
    EXPECT_TRUE(entered);
    SNDX_CriticalSection_Free(lock);
    // Each of these calls with null must simply return.
    SNDX_CriticalSection_Free(nullptr);
    SNDX_Event_Set(nullptr);
    SNDX_Event_Wait(nullptr);
    SNDX_Event_Close(nullptr);
    SNDX_Thread_Close(nullptr);
}

TEST_F(Threads, NoSoundOutputRunsTheMixerThreadOnTheClock)
{
    // Level metering is on for the channel levels read at the end.
    ASSERT_TRUE(SNDX_Init(44100, 8, SNDX_INIT_LEVELMETERING));
    ASSERT_NE(SNDX_State->mixerthread, nullptr);
    // 4096 frames of 16-bit mono are 8192 bytes, so locking 0 to 8192 spans the whole looping
    // sample; each frame is set to 16384, half of full scale.
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, 4096, SNDX_16BITS | SNDX_MONO | SNDX_LOOP_NORMAL, 44100,
                                            255, 128, 128);
    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, 8192, &p1, &p2, &l1, &l2));
    for (unsigned i = 0; i < l1 / 2; i++)
        ((int16_t*)p1)[i] = 16384;
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    const int handle = SNDX_PlaySound(SNDX_FREE, sample);
    ASSERT_GE(handle, 0);
    // The output's position follows the clock; wait until the thread has
    // mixed the ring twice over.
    const unsigned ring = (unsigned)SNDX_State->buffersamples;
    for (int i = 0; i < 1000 && SNDX_GetCurrentPosition(SNDX_SYSTEMCHANNEL) < 3 * ring; i++)
        Sleep(5);
    EXPECT_GE(SNDX_GetCurrentPosition(SNDX_SYSTEMCHANNEL), 3 * ring);
    float left = 0.0f;
    float right = 0.0f;
    // The channel is looked up under the software lock, as the mixer thread runs alongside.
    SNDX_Software_Lock();
    SNDX_CHANNEL* channel = SNDX_Channel_Get(handle);
    SNDX_Software_Unlock();
    ASSERT_TRUE(SNDX_Software_ChannelGetLevels(channel, &left, &right));
    EXPECT_GT(left, 0.0f);
    EXPECT_LE(left, 1.0f);
    EXPECT_FALSE(SNDX_Software_ChannelGetLevels(nullptr, &left, &right));
    SNDX_Close();
    EXPECT_EQ(SNDX_State->mixerthread, nullptr);
}

}  // namespace
