// Device change notices: while windows exist, a thread of the layer watches
// the CD drives (platform/cdrom) and, when a drive's disc comes or goes,
// posts WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
// to every window. lParam is a volume broadcast record (one drive's bit in
// the unit mask, DBTF_MEDIA) owned by the layer until the message has been
// dispatched or dropped with its window.
#include "platform/cdrom/cdrom.h"
#include "platform/user32/WindowState.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace kb2layer;

constexpr auto kPollInterval = std::chrono::milliseconds(250);

struct Watch {
    std::mutex control; // start and stop, one at a time
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    bool stopping = false;
    // Broadcast records of posted messages, by address.
    std::mutex recordsLock;
    std::set<std::unique_ptr<DEV_BROADCAST_VOLUME>> records;
};

Watch& watch()
{
    // Kept for the whole run, like the layer: a window may go during static
    // destruction.
    static Watch* instance = new Watch;
    return *instance;
}

void postChange(int letter, bool arrived)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Watch& w = watch();
    for (const auto& entry : l.windows) {
        auto record = std::make_unique<DEV_BROADCAST_VOLUME>();
        record->dbcv_size = sizeof(DEV_BROADCAST_VOLUME);
        record->dbcv_devicetype = DBT_DEVTYP_VOLUME;
        record->dbcv_unitmask = 1u << letter;
        record->dbcv_flags = DBTF_MEDIA;
        const LPARAM lParam = reinterpret_cast<LPARAM>(record.get());
        {
            std::lock_guard<std::mutex> records(w.recordsLock);
            w.records.insert(std::move(record));
        }
        post(entry.first, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, lParam);
    }
}

struct Drives {
    unsigned known = 0;   // letters seen mapped at the last look
    unsigned present = 0; // letters that held a disc then
};

// Looks at every drive; posts what changed since `last`.
Drives look(const Drives& last, bool tell)
{
    Drives now;
    now.known = Kb2CdDriveMask();
    for (int letter = 0; letter < 26; letter++) {
        const unsigned bit = 1u << letter;
        if (!(now.known & bit))
            continue;
        const bool disc = Kb2CdDiscPresent(static_cast<char>('A' + letter));
        if (disc)
            now.present |= bit;
        // A drive newly mapped only tells what it holds.
        if (tell && (last.known & bit) && disc != ((last.present & bit) != 0))
            postChange(letter, disc);
    }
    return now;
}

void run(Drives drives)
{
    Watch& w = watch();
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(w.lock);
            if (w.wake.wait_for(guard, kPollInterval, [&w] { return w.stopping; }))
                return;
        }
        drives = look(drives, true);
    }
}

} // namespace

namespace kb2layer {

void startDeviceWatch()
{
    Watch& w = watch();
    std::lock_guard<std::mutex> control(w.control);
    if (w.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(w.lock);
        w.stopping = false;
    }
    // What is there when the watch starts is no change.
    w.thread = std::thread(run, look(Drives(), false));
}

void stopDeviceWatch()
{
    Watch& w = watch();
    std::lock_guard<std::mutex> control(w.control);
    if (!w.thread.joinable())
        return;
    {
        // A window made meanwhile keeps the watch going.
        Layer& l = layer();
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        if (!l.windows.empty())
            return;
    }
    {
        std::lock_guard<std::mutex> guard(w.lock);
        w.stopping = true;
    }
    w.wake.notify_all();
    w.thread.join();
}

void releaseMessageData(const MSG& message)
{
    if (message.message != WM_DEVICECHANGE || !message.lParam)
        return;
    Watch& w = watch();
    std::lock_guard<std::mutex> records(w.recordsLock);
    for (auto it = w.records.begin(); it != w.records.end(); ++it) {
        if (reinterpret_cast<LPARAM>(it->get()) == message.lParam) {
            w.records.erase(it);
            return;
        }
    }
}

} // namespace kb2layer
