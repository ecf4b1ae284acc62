// Dropped files: the shell's calls that read a WM_DROPFILES message's files.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/shell32/shell32.h"
#include "platform/user32/WindowState.h"

using namespace kb2layer;

void WINAPI DragAcceptFiles(HWND handle, BOOL accept)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    // An unknown window handle is ignored, and no error is set.
    if (Window* w = findWindow(handle))
        w->acceptFiles = accept != FALSE;
}

UINT WINAPI DragQueryFileA(HDROP handle, UINT index, LPSTR file, UINT size)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Drop* drop = static_cast<Drop*>(handle);
    // Only drops the layer still holds are read; a finished or foreign handle gives 0.
    if (!l.drops.count(drop))
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(drop->files.size());
    if (index >= drop->files.size())
        return 0;
    const std::string& name = drop->files[index];
    if (!file || size == 0)
        return static_cast<UINT>(name.size());
    // The name is cut to size - 1 bytes plus a terminator, and the bytes copied are returned; a
    // 10-byte name into a 4-byte buffer copies 3.
    size_t count = std::min<size_t>(name.size(), size - 1);
    std::memcpy(file, name.data(), count);
    file[count] = '\0';
    return static_cast<UINT>(count);
}

BOOL WINAPI DragQueryPoint(HDROP handle, LPPOINT point)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Drop* drop = static_cast<Drop*>(handle);
    if (!l.drops.count(drop) || !point)
        return FALSE;
    *point = drop->point;
    return TRUE;
}

void WINAPI DragFinish(HDROP handle)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    Drop* drop = static_cast<Drop*>(handle);
    // The drop is deleted only when it was still registered, so a second DragFinish on the same
    // handle does nothing.
    if (l.drops.erase(drop))
        delete drop;
}
