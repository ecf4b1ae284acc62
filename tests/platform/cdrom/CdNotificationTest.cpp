// What the layer tells windows about CD drives, on the simulated drive: a
// disc taken out and put back (WM_DEVICECHANGE), and the outcome of media
// control commands sent with MCI_NOTIFY (MM_MCINOTIFY).
#include "platform/cdrom/cdrom.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"
#include "platform/winmm/Mci.h"
#include "tests/support/CdImage.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DEV_BROADCAST_VOLUME volume; // copied while the message is dispatched
};

std::vector<Received> g_received;

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE || message == MM_MCINOTIFY) {
        Received r{message, wParam, lParam, {}};
        if (message == WM_DEVICECHANGE && lParam)
            r.volume = *(const DEV_BROADCAST_VOLUME*)lParam;
        g_received.push_back(r);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class CdNotification : public ::testing::Test {
public:
    void SetUp() override
    {
        g_received.clear();
        // The disc is in the drive before the window is there to be told.
        disc = std::make_unique<kb2test::CdImage>();
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Record;
        windowClass.lpszClassName = "CdNotificationTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        window = CreateWindowExA(WS_EX_TOOLWINDOW, "CdNotificationTest", "CD", WS_POPUP | WS_DISABLED, 0, 0, 1, 1,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(window);
        UnregisterClassA("CdNotificationTest", nullptr);
        disc.reset();
    }

    // Dispatches messages until `done` holds (at most about five seconds).
    static bool PumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500; i++) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            if (done())
                return true;
            SDL_Delay(10);
        }
        return false;
    }
    static std::vector<Received> Of(UINT message)
    {
        std::vector<Received> out;
        for (const Received& r : g_received)
            if (r.message == message)
                out.push_back(r);
        return out;
    }

    MCIDEVICEID Open()
    {
        MCI_OPEN_PARMSA open{};
        open.lpstrDeviceType = "cdaudio";
        open.lpstrElementName = "D:";
        EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE,
                                  (DWORD_PTR)&open),
                  0u);
        MCI_SET_PARMS set{};
        set.dwTimeFormat = MCI_FORMAT_TMSF;
        EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT, (DWORD_PTR)&set), 0u);
        return open.wDeviceID;
    }
    // Plays from second `second` of a track to the end of the disc.
    MCIERROR Play(MCIDEVICEID device, int track, int second, bool notify)
    {
        MCI_PLAY_PARMS play{};
        play.dwCallback = (DWORD_PTR)window;
        play.dwFrom = MCI_MAKE_TMSF(track, 0, second, 0);
        return mciSendCommandA(device, MCI_PLAY, MCI_FROM | (notify ? MCI_NOTIFY : 0), (DWORD_PTR)&play);
    }
    MCIERROR Simple(MCIDEVICEID device, UINT command, bool notify)
    {
        MCI_GENERIC_PARMS p{};
        p.dwCallback = (DWORD_PTR)window;
        return mciSendCommandA(device, command, notify ? MCI_NOTIFY : 0, (DWORD_PTR)&p);
    }

    std::unique_ptr<kb2test::CdImage> disc;
    HWND window = nullptr;
};

TEST_F(CdNotification, DiscTakenOutAndPutBackIsBroadcastForItsDriveLetter)
{
    ASSERT_TRUE(Kb2CdDiscPresent('D'));
    disc->eject();
    ASSERT_TRUE(PumpUntil([] { return !Of(WM_DEVICECHANGE).empty(); }));
    EXPECT_FALSE(Kb2CdDiscPresent('D'));
    disc->insert();
    ASSERT_TRUE(PumpUntil([] { return Of(WM_DEVICECHANGE).size() >= 2; }));
    EXPECT_TRUE(Kb2CdDiscPresent('D'));

    const std::vector<Received> changes = Of(WM_DEVICECHANGE);
    ASSERT_EQ(changes.size(), 2u);
    const WPARAM expected[] = {DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL};
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(changes[i].wParam, expected[i]);
        EXPECT_EQ(changes[i].volume.dbcv_size, sizeof(DEV_BROADCAST_VOLUME));
        EXPECT_EQ(changes[i].volume.dbcv_devicetype, DBT_DEVTYP_VOLUME);
        EXPECT_EQ(changes[i].volume.dbcv_unitmask, 1u << 3);
        EXPECT_EQ(changes[i].volume.dbcv_flags, DBTF_MEDIA);
    }
}

TEST_F(CdNotification, EmptyDriveOpensButHasNoDisc)
{
    disc->eject();
    const MCIDEVICEID device = Open();
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_MEDIA_PRESENT;
    ASSERT_EQ(mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM, (DWORD_PTR)&status), 0u);
    EXPECT_EQ(status.dwReturn, 0u);
    EXPECT_EQ(Play(device, 1, 0, true), MCIERR_DEVICE_NOT_READY);
    disc->insert();
    ASSERT_EQ(mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM, (DWORD_PTR)&status), 0u);
    EXPECT_EQ(status.dwReturn, 1u);
    EXPECT_EQ(mciSendCommandA(device, MCI_CLOSE, 0, 0), 0u);
    // A command that failed notifies nobody.
    EXPECT_TRUE(Of(MM_MCINOTIFY).empty());
}

TEST_F(CdNotification, NotifyPostsHowEachCommandEnded)
{
    const MCIDEVICEID device = Open();
    struct Step {
        const char* what;
        std::function<MCIERROR(CdNotification&)> act;
        std::vector<WPARAM> codes; // what is posted, in order, once the step has settled
    };
    const Step steps[] = {
        // Played to the end of the disc (track 3 from 0.5 s before its end).
        {"play to the end",
         [device](CdNotification& t) {
             MCI_PLAY_PARMS play{};
             play.dwCallback = (DWORD_PTR)t.window;
             play.dwFrom = MCI_MAKE_TMSF(3, 0, 0, 37);
             return mciSendCommandA(device, MCI_PLAY, MCI_FROM | MCI_NOTIFY, (DWORD_PTR)&play);
         },
         {MCI_NOTIFY_SUCCESSFUL}},
        // A second play with its own notice supersedes the first.
        {"play over play",
         [device](CdNotification& t) {
             t.Play(device, 1, 0, true);
             return t.Play(device, 1, 1, true);
         },
         {MCI_NOTIFY_SUPERSEDED}},
        // Stop cuts the waiting play short, and reports its own end.
        {"stop", [device](CdNotification& t) { return t.Simple(device, MCI_STOP, true); },
         {MCI_NOTIFY_ABORTED, MCI_NOTIFY_SUCCESSFUL}},
        // A pause leaves the play waiting: nothing comes.
        {"pause", [device](CdNotification& t) {
             t.Play(device, 1, 0, true);
             return t.Simple(device, MCI_PAUSE, false);
         },
         {}},
        // Another command with a notice supersedes the paused play's.
        {"status with notify",
         [device](CdNotification& t) {
             MCI_STATUS_PARMS status{};
             status.dwCallback = (DWORD_PTR)t.window;
             status.dwItem = MCI_STATUS_MODE;
             return mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_NOTIFY, (DWORD_PTR)&status);
         },
         {MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_SUCCESSFUL}},
        // The disc taken out while playing: the play fails.
        {"disc removed",
         [device](CdNotification& t) {
             const MCIERROR error = t.Play(device, 1, 0, true);
             t.disc->eject();
             return error;
         },
         {MCI_NOTIFY_FAILURE}},
    };
    for (const Step& step : steps) {
        g_received.clear();
        ASSERT_EQ(step.act(*this), 0u) << step.what;
        const size_t want = step.codes.size();
        if (want)
            PumpUntil([want] { return Of(MM_MCINOTIFY).size() >= want; });
        // Anything more would come soon after.
        SDL_Delay(200);
        PumpUntil([] { return true; });
        const std::vector<Received> notices = Of(MM_MCINOTIFY);
        ASSERT_EQ(notices.size(), want) << step.what;
        for (size_t i = 0; i < want; i++) {
            EXPECT_EQ(notices[i].wParam, step.codes[i]) << step.what << " " << i;
            EXPECT_EQ(notices[i].lParam, (LPARAM)device) << step.what;
        }
    }
    disc->insert();
    // Close aborts a waiting play.
    g_received.clear();
    ASSERT_EQ(Play(device, 1, 0, true), 0u);
    ASSERT_EQ(mciSendCommandA(device, MCI_CLOSE, 0, 0), 0u);
    PumpUntil([] { return !Of(MM_MCINOTIFY).empty(); });
    ASSERT_EQ(Of(MM_MCINOTIFY).size(), 1u);
    EXPECT_EQ(Of(MM_MCINOTIFY)[0].wParam, (WPARAM)MCI_NOTIFY_ABORTED);
}

} // namespace
