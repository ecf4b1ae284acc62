// The ASPI manager over the simulated drive: support, adapter and device
// queries, SCSI commands with each way of completing, and the status codes
// of blocks it refuses.
#include "platform/kernel32/kernel32.h"
#include "platform/wnaspi32/wnaspi32.h"
#include "tests/support/CdImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Bytes in one raw sector. At 4 bytes per frame that is 588 frames, which is why sector numbers
// are multiplied by 588 in the tests.
constexpr int kSector = 2352;

// Builds a data-in SRB with a 12-byte command block. The sector number goes big-endian into bytes
// 2 to 5 and the sector count into the three bytes 6 to 8. For example, lba 10 and count 4 give 00
// 00 00 0A and 00 00 04.
SRB_ExecSCSICmd ReadCd(int adapter, int target, int lun, uint32_t lba, uint32_t count, uint8_t* buffer,
                       DWORD length)
{
    SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = (BYTE)adapter;
    srb.SRB_Flags = SRB_DIR_IN;
    srb.SRB_Target = (BYTE)target;
    srb.SRB_Lun = (BYTE)lun;
    srb.SRB_BufLen = length;
    srb.SRB_BufPointer = buffer;
    srb.SRB_SenseLen = SENSE_LEN;
    srb.SRB_CDBLen = 12;
    const uint8_t cdb[12] = {0xBE, 0, (uint8_t)(lba >> 24), (uint8_t)(lba >> 16), (uint8_t)(lba >> 8), (uint8_t)lba,
                             (uint8_t)(count >> 16), (uint8_t)(count >> 8), (uint8_t)count, 0xF8, 0, 0};
    memcpy(srb.CDBByte, cdb, sizeof(cdb));
    return srb;
}

// Starts from the status SendASPI32Command returned, and polls the block's status once a
// millisecond for up to 10000 tries while it is still pending. An acquire load is used because
// another thread writes the status. If the command never finishes, SS_PENDING is returned.
DWORD WaitFor(SRB_ExecSCSICmd& srb, DWORD status)
{
    for (int i = 0; status == SS_PENDING && i < 10000; i++) {
        Sleep(1);
        status = __atomic_load_n(&srb.SRB_Status, __ATOMIC_ACQUIRE);
    }
    return status;
}

// Compares each 4-byte frame in the buffer with the reference frame the test image makes for that
// frame number, starting at firstFrame.
bool IsDisc(const uint8_t* data, uint32_t firstFrame, uint32_t frames)
{
    for (uint32_t i = 0; i < frames; i++) {
        int16_t frame[2];
        kb2test::FrameOf(firstFrame + i, frame);
        if (memcmp(data + i * 4, frame, 4) != 0)
            return false;
    }
    return true;
}

// Atomic because the post routine runs on another thread. Only completions that report SS_COMP are
// counted.
std::atomic<int> g_posted{0};
void Posted(SRB_ExecSCSICmd* srb)
{
    if (srb->SRB_Status == SS_COMP)
        g_posted++;
}

TEST(Aspi, AnswersForTheDrivesAsTargetsOfItsAdapters)
{
    kb2test::CdImage disc;
    HMODULE module = LoadLibraryA("wnaspi32.dll");
    ASSERT_NE(module, nullptr);
    auto support = (DWORD(*)(void))GetProcAddress(module, "GetASPI32SupportInfo");
    auto send = (DWORD(*)(LPSRB))GetProcAddress(module, "SendASPI32Command");
    ASSERT_NE(support, nullptr);
    ASSERT_NE(send, nullptr);
    // The support word carries SS_COMP in its second byte and 1 in its low byte. Without drives it
    // carries SS_NO_ADAPTERS and 0.
    EXPECT_EQ(support(), ((DWORD)SS_COMP << 8) | 1u);

    SRB_HAInquiry inquiry{};
    inquiry.SRB_Cmd = SC_HA_INQUIRY;
    EXPECT_EQ(send(&inquiry), (DWORD)SS_COMP);
    EXPECT_EQ(inquiry.SRB_Status, SS_COMP);
    EXPECT_EQ(inquiry.HA_Count, 1);
    EXPECT_EQ(inquiry.HA_Unique[3], 8);
    inquiry.SRB_HaId = 1;
    EXPECT_EQ(send(&inquiry), (DWORD)SS_INVALID_HA);

    const struct {
        int adapter, target, lun;
        DWORD status;
    } devices[] = {{0, 0, 0, SS_COMP}, {0, 1, 0, SS_NO_DEVICE}, {0, 0, 1, SS_NO_DEVICE}, {1, 0, 0, SS_INVALID_HA}};
    for (const auto& d : devices) {
        SRB_GDEVBlock type{};
        type.SRB_Cmd = SC_GET_DEV_TYPE;
        type.SRB_HaId = (BYTE)d.adapter;
        type.SRB_Target = (BYTE)d.target;
        type.SRB_Lun = (BYTE)d.lun;
        EXPECT_EQ(send(&type), d.status) << d.adapter << d.target << d.lun;
        if (d.status == SS_COMP) {
            EXPECT_EQ(type.SRB_DeviceType, DTYPE_CDROM);
        }
    }
    FreeLibrary(module);

    // Without drives there is no adapter.
    setenv("KB2_CDROM", "", 1);
    Kb2CdDrivesReset();
    EXPECT_EQ(GetASPI32SupportInfo(), (DWORD)SS_NO_ADAPTERS << 8);
}

TEST(Aspi, CommandsCompleteByStatusPostRoutineOrEvent)
{
    kb2test::CdImage disc;
    std::vector<uint8_t> buffer(4 * kSector);

    // Polled.
    SRB_ExecSCSICmd polled = ReadCd(0, 0, 0, 10, 4, buffer.data(), (DWORD)buffer.size());
    EXPECT_EQ(WaitFor(polled, SendASPI32Command(&polled)), (DWORD)SS_COMP);
    EXPECT_EQ(polled.SRB_TargStat, STATUS_GOOD);
    // Four sectors from sector 10 cover frames 5880 onwards, 4 × 588 of them.
    EXPECT_TRUE(IsDisc(buffer.data(), 10 * 588, 4 * 588));

    // Posted: the routine sees the finished block.
    g_posted = 0;
    SRB_ExecSCSICmd posted = ReadCd(0, 0, 0, 20, 1, buffer.data(), kSector);
    posted.SRB_Flags |= SRB_POSTING;
    posted.SRB_PostProc = (void*)&Posted;
    EXPECT_EQ(WaitFor(posted, SendASPI32Command(&posted)), (DWORD)SS_COMP);
    // The status can become SS_COMP before the post routine has counted it, so the test waits for
    // the counter as well.
    for (int i = 0; i < 1000 && g_posted == 0; i++)
        Sleep(1);
    EXPECT_EQ(g_posted, 1);
    EXPECT_TRUE(IsDisc(buffer.data(), 20 * 588, 588));

    // An event set when done.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SRB_ExecSCSICmd signalled = ReadCd(0, 0, 0, 30, 2, buffer.data(), 2 * kSector);
    signalled.SRB_Flags |= SRB_EVENT_NOTIFY;
    signalled.SRB_PostProc = event;
    const DWORD first = SendASPI32Command(&signalled);
    // The event is waited for only if the command was still pending when the call returned.
    if (first == SS_PENDING) {
        EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    }
    EXPECT_EQ(signalled.SRB_Status, SS_COMP);
    EXPECT_TRUE(IsDisc(buffer.data(), 30 * 588, 2 * 588));
    CloseHandle(event);

    // A read past the end of the disc fails with check condition.
    SRB_ExecSCSICmd failed = ReadCd(0, 0, 0, 524, 4, buffer.data(), (DWORD)buffer.size());
    EXPECT_EQ(WaitFor(failed, SendASPI32Command(&failed)), (DWORD)SS_ERR);
    EXPECT_EQ(failed.SRB_TargStat, STATUS_CHKCOND);
}

std::atomic<bool> g_holdPosting{false};
void Holding(SRB_ExecSCSICmd*)
{
    while (g_holdPosting)
        Sleep(1);
}

TEST(Aspi, AbortTakesBackACommandThatHasNotRun)
{
    kb2test::CdImage disc;
    std::vector<uint8_t> buffer(2 * kSector);
    // The first command's post routine holds the queue, so the second waits.
    g_holdPosting = true;
    SRB_ExecSCSICmd first = ReadCd(0, 0, 0, 0, 1, buffer.data(), kSector);
    first.SRB_Flags |= SRB_POSTING;
    first.SRB_PostProc = (void*)&Holding;
    SRB_ExecSCSICmd second = ReadCd(0, 0, 0, 1, 1, buffer.data() + kSector, kSector);
    ASSERT_EQ(SendASPI32Command(&first), (DWORD)SS_PENDING);
    ASSERT_EQ(SendASPI32Command(&second), (DWORD)SS_PENDING);
    SRB_Abort abort{};
    abort.SRB_Cmd = SC_ABORT_SRB;
    abort.SRB_ToAbort = &second;
    // The abort succeeds and marks the still-queued command SS_ABORTED.
    EXPECT_EQ(SendASPI32Command(&abort), (DWORD)SS_COMP);
    EXPECT_EQ(second.SRB_Status, SS_ABORTED);
    g_holdPosting = false;
    // Clearing the flag lets the first command's post routine return, so that command can finish.
    EXPECT_EQ(WaitFor(first, SS_PENDING), (DWORD)SS_COMP);
    // Once a command has run, it can no longer be taken back.
    abort.SRB_ToAbort = &first;
    // The first command has already finished, so the abort is refused with SS_ABORT_FAIL.
    EXPECT_EQ(SendASPI32Command(&abort), (DWORD)SS_ABORT_FAIL);
}

TEST(Aspi, RefusedBlocksSayWhy)
{
    kb2test::CdImage disc;
    uint8_t buffer[kSector];
    const struct {
        const char* what;
        void (*change)(SRB_ExecSCSICmd&);
        DWORD status;
    } cases[] = {
        {"no adapter", [](SRB_ExecSCSICmd& s) { s.SRB_HaId = 3; }, SS_INVALID_HA},
        {"no device", [](SRB_ExecSCSICmd& s) { s.SRB_Target = 5; }, SS_NO_DEVICE},
        {"short command", [](SRB_ExecSCSICmd& s) { s.SRB_CDBLen = 5; }, SS_INVALID_SRB},
        {"data out", [](SRB_ExecSCSICmd& s) { s.SRB_Flags = SRB_DIR_OUT; }, SS_INVALID_SRB},
        {"no buffer", [](SRB_ExecSCSICmd& s) { s.SRB_BufPointer = nullptr; }, SS_INVALID_SRB},
        {"too long", [](SRB_ExecSCSICmd& s) { s.SRB_BufLen = 0x100000; }, SS_BUFFER_TO_BIG},
        {"unknown command", [](SRB_ExecSCSICmd& s) { s.SRB_Cmd = 0x07; }, SS_INVALID_CMD},
    };
    // Each case changes one field of an otherwise valid one-sector read. The refusal must be
    // returned by the call and also stored in the block's status.
    for (const auto& c : cases) {
        SRB_ExecSCSICmd srb = ReadCd(0, 0, 0, 0, 1, buffer, kSector);
        c.change(srb);
        EXPECT_EQ(SendASPI32Command(&srb), c.status) << c.what;
        EXPECT_EQ(srb.SRB_Status, c.status) << c.what;
    }
}

} // namespace
