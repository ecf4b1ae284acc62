// The ASPI manager over the CD layer's drives: adapter and device queries
// answered at once, SCSI commands carried out in order on a thread of the
// layer, which runs while there are commands to carry out.
#include "platform/wnaspi32/wnaspi32.h"

#include "platform/cdrom/CdDrive.h"
#include "platform/cdrom/cdrom.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Drives per host adapter: with 10 drives, adapters 0 and 1 exist and the tenth drive is adapter 1
// target 1.
constexpr int kTargetsPerAdapter = 8;
// Largest SRB_BufLen accepted; larger requests get SS_BUFFER_TO_BIG. Also reported in HA_Unique
// bytes 4-7.
constexpr DWORD kLongestTransfer = 0x20000;
// The SCSI id reported in HA_SCSI_ID for the host adapter itself.
constexpr BYTE kAdapterId = 7;

// Shared by Enqueue, Work and Abort, always under lock. running is the block Work took out of
// waiting and executes without the lock; done is signalled after each block finishes.
struct Queue {
    std::mutex lock;
    std::condition_variable done;
    std::deque<SRB_ExecSCSICmd*> waiting;
    SRB_ExecSCSICmd* running = nullptr;
    // The worker runs while requests wait and is never joined: once it
    // found the queue empty it has nothing left to do, and the next
    // request starts another.
    bool working = false;
};

Queue& TheQueue()
{
    // Kept for the whole run: the thread may outlive static destruction.
    static Queue* queue = new Queue;
    return *queue;
}

// The drive letters, in order.
int Letters(char* letters)
{
    // Bit i of the mask is letter 'A' + i, so letters come out in drive-letter order, at most 26.
    const unsigned mask = Kb2CdDriveMask();
    int count = 0;
    for (int i = 0; i < 26; i++)
        if (mask & (1u << i))
            letters[count++] = (char)('A' + i);
    return count;
}

int AdapterCount()
{
    char letters[26];
    const int drives = Letters(letters);
    // Ceiling division: 1-8 drives give 1 adapter, 9 give 2, none give 0.
    return (drives + kTargetsPerAdapter - 1) / kTargetsPerAdapter;
}

// The drive at an adapter, target and LUN; *validAdapter tells whether the
// adapter exists.
std::shared_ptr<CdDrive> DriveAt(int adapter, int target, int lun, bool* validAdapter)
{
    char letters[26];
    const int drives = Letters(letters);
    *validAdapter = adapter < (drives + kTargetsPerAdapter - 1) / kTargetsPerAdapter;
    // Only LUN 0 exists. Targets past eight, or past the last drive on the final adapter, have no
    // drive.
    if (!*validAdapter || target >= kTargetsPerAdapter || lun != 0)
        return nullptr;
    const int index = adapter * kTargetsPerAdapter + target;
    // Example: adapter 1 target 2 is index 10, the eleventh letter.
    return index < drives ? Kb2CdDriveFor(letters[index]) : nullptr;
}

void SetStatus(BYTE* status, BYTE value)
{
    // A release store, so a caller polling SRB_Status sees the sense data, counts and buffer
    // written before the status.
    __atomic_store_n(status, value, __ATOMIC_RELEASE);
}

void Finish(SRB_ExecSCSICmd* srb, BYTE status)
{
    const BYTE flags = srb->SRB_Flags;
    void* post = srb->SRB_PostProc;
    SetStatus(&srb->SRB_Status, status);
    // The caller may free the block as soon as it sees the status: only
    // what was read before is used from here on.
    if ((flags & SRB_POSTING) && post)
        reinterpret_cast<ASPIPOSTPROC>(post)(srb);
    else if ((flags & SRB_EVENT_NOTIFY) && post)
        SetEvent(static_cast<HANDLE>(post));
}

// Runs on the worker without the queue lock. The drive is looked up again here; without one, the
// command ends with check condition.
void Execute(SRB_ExecSCSICmd* srb)
{
    bool validAdapter = false;
    std::shared_ptr<CdDrive> drive = DriveAt(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun, &validAdapter);
    uint8_t cdb[16];
    memcpy(cdb, srb->CDBByte, sizeof(cdb));
    // Commands without SRB_DIR_IN transfer no data, whatever SRB_BufLen says.
    const int length = (srb->SRB_Flags & SRB_DIR_IN) ? (int)srb->SRB_BufLen : 0;
    int transferred = 0;
    const bool good = drive && drive->command(cdb, srb->SRB_CDBLen, srb->SRB_BufPointer, length, &transferred);
    srb->SRB_HaStat = HASTAT_OK;
    srb->SRB_TargStat = good ? STATUS_GOOD : STATUS_CHKCOND;
    // Sense is cleared on every completion; only a failure with room for 14 bytes gets the
    // not-ready sense.
    memset(srb->SenseArea, 0, sizeof(srb->SenseArea));
    if (!good && srb->SRB_SenseLen >= 14) {
        // Fixed-format sense: a drive that fails a command is not ready.
        srb->SenseArea[0] = 0x70;
        srb->SenseArea[2] = 0x02;
        srb->SenseArea[7] = 6;
    }
    if (good && (srb->SRB_Flags & SRB_ENABLE_RESIDUAL_COUNT))
        srb->SRB_BufLen = (DWORD)(length - transferred);
    Finish(srb, good ? SS_COMP : SS_ERR);
}

// Takes blocks one at a time and drops the lock while executing, so new requests and aborts can
// proceed. working is cleared under the lock once the queue is empty, so a concurrent Enqueue
// either leaves its block to this loop or starts a new worker.
void Work()
{
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> guard(q.lock);
    while (!q.waiting.empty()) {
        q.running = q.waiting.front();
        q.waiting.pop_front();
        guard.unlock();
        Execute(q.running);
        guard.lock();
        q.running = nullptr;
        q.done.notify_all();
    }
    q.working = false;
}

// Pending is stored under the lock before the block is visible to the worker, so it can't
// overwrite the worker's final status.
DWORD Enqueue(SRB_ExecSCSICmd* srb)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    SetStatus(&srb->SRB_Status, SS_PENDING);
    q.waiting.push_back(srb);
    if (!q.working) {
        q.working = true;
        std::thread(Work).detach();
    }
    return SS_PENDING;
}

// A block still waiting is removed and finished as aborted. Otherwise the call waits until that
// block is no longer running, which returns at once for blocks already finished or never queued,
// then reports SS_ABORT_FAIL.
DWORD Abort(SRB_Abort* request)
{
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> guard(q.lock);
    SRB_ExecSCSICmd* target = static_cast<SRB_ExecSCSICmd*>(request->SRB_ToAbort);
    for (auto it = q.waiting.begin(); it != q.waiting.end(); ++it) {
        if (*it == target) {
            q.waiting.erase(it);
            guard.unlock();
            // Finished outside the lock, because Finish may call the caller's post routine.
            Finish(target, SS_ABORTED);
            return SS_COMP;
        }
    }
    q.done.wait(guard, [&q, target] { return q.running != target; });
    return SS_ABORT_FAIL;
}

DWORD Answer(SRB_Header* header, BYTE status)
{
    SetStatus(&header->SRB_Status, status);
    return status;
}

} // namespace

// Status goes in bits 8-15 and the adapter count in bits 0-7: with 3 drives the result is 0x0101.
DWORD GetASPI32SupportInfo(void)
{
    const int adapters = AdapterCount();
    if (adapters == 0)
        return (DWORD)SS_NO_ADAPTERS << 8;
    return ((DWORD)SS_COMP << 8) | (DWORD)adapters;
}

DWORD SendASPI32Command(LPSRB block)
{
    if (!block)
        return SS_INVALID_SRB;
    SRB_Header* header = static_cast<SRB_Header*>(block);
    switch (header->SRB_Cmd) {
    case SC_HA_INQUIRY: {
        SRB_HAInquiry* srb = static_cast<SRB_HAInquiry*>(block);
        const int adapters = AdapterCount();
        // With no drives, adapter 0 still answers, so callers can read an HA_Count of 0.
        if (srb->SRB_HaId >= adapters && !(srb->SRB_HaId == 0 && adapters == 0))
            return Answer(header, SS_INVALID_HA);
        srb->HA_Count = (BYTE)adapters;
        srb->HA_SCSI_ID = kAdapterId;
        memcpy(srb->HA_ManagerId, "KB2 ASPI v1.0   ", 16);
        memcpy(srb->HA_Identifier, "Linux SG_IO     ", 16);
        memset(srb->HA_Unique, 0, sizeof(srb->HA_Unique));
        // Fills the HA_Unique layout: alignment mask 0, residual count supported, eight targets,
        // and the longest transfer little-endian in bytes 4-7.
        srb->HA_Unique[2] = 1;
        srb->HA_Unique[3] = kTargetsPerAdapter;
        for (int i = 0; i < 4; i++)
            srb->HA_Unique[4 + i] = (BYTE)(kLongestTransfer >> (8 * i));
        return Answer(header, SS_COMP);
    }
    case SC_GET_DEV_TYPE: {
        SRB_GDEVBlock* srb = static_cast<SRB_GDEVBlock*>(block);
        bool validAdapter = false;
        const bool there = DriveAt(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun, &validAdapter) != nullptr;
        if (!validAdapter)
            return Answer(header, SS_INVALID_HA);
        srb->SRB_DeviceType = there ? DTYPE_CDROM : 0x1F;
        return Answer(header, there ? SS_COMP : SS_NO_DEVICE);
    }
    case SC_EXEC_SCSI_CMD: {
        SRB_ExecSCSICmd* srb = static_cast<SRB_ExecSCSICmd*>(block);
        bool validAdapter = false;
        const bool there = DriveAt(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun, &validAdapter) != nullptr;
        if (!validAdapter)
            return Answer(header, SS_INVALID_HA);
        if (!there)
            return Answer(header, SS_NO_DEVICE);
        const bool in = (srb->SRB_Flags & SRB_DIR_IN) != 0;
        const bool out = (srb->SRB_Flags & SRB_DIR_OUT) != 0;
        // Rejects CDB lengths outside 6-16, any write direction, a read with a length but no
        // buffer, and asking for both posting and an event.
        if (srb->SRB_CDBLen < 6 || srb->SRB_CDBLen > 16 || out || (in && srb->SRB_BufLen && !srb->SRB_BufPointer)
            || ((srb->SRB_Flags & SRB_POSTING) && (srb->SRB_Flags & SRB_EVENT_NOTIFY)))
            return Answer(header, SS_INVALID_SRB);
        if (srb->SRB_BufLen > kLongestTransfer)
            return Answer(header, SS_BUFFER_TO_BIG);
        // From here the caller's block must stay alive until its status leaves SS_PENDING.
        return Enqueue(srb);
    }
    case SC_ABORT_SRB: {
        SRB_Abort* srb = static_cast<SRB_Abort*>(block);
        if (!srb->SRB_ToAbort)
            return Answer(header, SS_INVALID_SRB);
        return Answer(header, (BYTE)Abort(srb));
    }
    default:
        return Answer(header, SS_INVALID_CMD);
    }
}
