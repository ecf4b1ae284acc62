// The clipboard: SDL's while its video part runs, else one of this process.
#include <SDL.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"

namespace {

// Guards g_open, g_openedBy and g_blocks; every public call below holds it for its whole body.
std::mutex g_clipboardMutex;
// The clipboard is held by at most one thread at a time, known by its thread id; the id is 0 while
// it is closed.
bool g_open = false;
DWORD g_openedBy = 0;
// Blocks set or handed out, owned here; kept for the whole run.
std::map<UINT, HGLOBAL>& g_blocks = *new std::map<UINT, HGLOBAL>;

// Checked on each call, so the choice between SDL's clipboard and the local blocks follows whether
// SDL's video part runs at that moment.
bool usingSdl()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool isText(UINT format)
{
    return format == CF_TEXT || format == CF_UNICODETEXT;
}

void freeBlocks()
{
    for (auto& entry : g_blocks)
        GlobalFree(entry.second);
    g_blocks.clear();
}

// The text of a block in a text format, as UTF-8.
std::string blockText(UINT format, HGLOBAL block)
{
    std::string text;
    // At most GlobalSize bytes are read, so text without a terminator still ends inside the block;
    // a 12-byte CF_UNICODETEXT block holds 12 / sizeof(wchar_t) units.
    SIZE_T size = GlobalSize(block);
    const void* data = GlobalLock(block);
    // A block that cannot be locked reads as empty text.
    if (!data)
        return text;
    if (format == CF_UNICODETEXT) {
        const wchar_t* wide = static_cast<const wchar_t*>(data);
        size_t units = size / sizeof(wchar_t);
        std::wstring w(wide, wcsnlen(wide, units));
        text = kb2layer::wideToUtf8(w.c_str());
    } else {
        const char* bytes = static_cast<const char*>(data);
        text.assign(bytes, strnlen(bytes, size));
    }
    GlobalUnlock(block);
    return text;
}

// Returns a new movable block with the text and its terminator in the asked format, or null when
// the allocation fails.
HGLOBAL makeBlock(UINT format, const std::string& utf8)
{
    HGLOBAL block;
    if (format == CF_UNICODETEXT) {
        std::wstring wide = kb2layer::utf8ToWide(utf8);
        block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
        if (block) {
            auto* out = static_cast<wchar_t*>(GlobalLock(block));
            std::wmemcpy(out, wide.c_str(), wide.size() + 1);
            GlobalUnlock(block);
        }
    } else {
        block = GlobalAlloc(GMEM_MOVEABLE, utf8.size() + 1);
        if (block) {
            auto* out = static_cast<char*>(GlobalLock(block));
            std::memcpy(out, utf8.c_str(), utf8.size() + 1);
            GlobalUnlock(block);
        }
    }
    return block;
}

bool textAvailable()
{
    if (usingSdl())
        return SDL_HasClipboardText() == SDL_TRUE;
    return g_blocks.count(CF_TEXT) || g_blocks.count(CF_UNICODETEXT);
}

// True only for the thread that opened the clipboard; other threads' calls fail with
// ERROR_CLIPBOARD_NOT_OPEN.
bool openedHere()
{
    return g_open && g_openedBy == GetCurrentThreadId();
}

} // namespace

BOOL WINAPI OpenClipboard(HWND)
{
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    // The thread that holds the clipboard may open it again.
    if (g_open && g_openedBy != GetCurrentThreadId())
        return FALSE;
    g_open = true;
    g_openedBy = GetCurrentThreadId();
    return TRUE;
}

BOOL WINAPI CloseClipboard()
{
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    if (!openedHere()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    g_open = false;
    g_openedBy = 0;
    return TRUE;
}

BOOL WINAPI EmptyClipboard()
{
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    if (!openedHere()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    freeBlocks();
    // SDL's text is emptied as well, so the system clipboard does not keep text the local blocks
    // no longer have.
    if (usingSdl())
        SDL_SetClipboardText("");
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE memory)
{
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    if (!openedHere()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    // Only the two text formats are kept, and a null handle is refused.
    if (!isText(format) || !memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string text = blockText(format, memory);
    // The system clipboard is set first, so a failure there leaves the local blocks as they were.
    if (usingSdl() && SDL_SetClipboardText(text.c_str()) != 0) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    freeBlocks(); // the other text format would be stale now
    // From here the clipboard owns the caller's block; the next EmptyClipboard or SetClipboardData
    // frees it.
    g_blocks[format] = memory;
    return memory;
}

HANDLE WINAPI GetClipboardData(UINT format)
{
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    if (!openedHere()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (!isText(format))
        return nullptr;
    std::string text;
    // With SDL, each call copies the system's text into a fresh block of the asked format.
    if (usingSdl()) {
        if (SDL_HasClipboardText() != SDL_TRUE)
            return nullptr;
        char* sdlText = SDL_GetClipboardText();
        text = sdlText ? sdlText : "";
        SDL_free(sdlText);
    } else {
        auto same = g_blocks.find(format);
        // Locally, a block stored in the asked format is handed out as it is; else the text is
        // converted from the other text format, for example from CF_TEXT to CF_UNICODETEXT.
        if (same != g_blocks.end())
            return same->second;
        UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
        auto it = g_blocks.find(other);
        if (it == g_blocks.end())
            return nullptr;
        text = blockText(other, it->second);
    }
    HGLOBAL block = makeBlock(format, text);
    if (!block)
        return nullptr;
    // The block handed out last for this format is freed and replaced, so a caller's handle stays
    // valid only until the next call for that format, or until the clipboard is emptied or set.
    auto old = g_blocks.find(format);
    if (old != g_blocks.end())
        GlobalFree(old->second);
    g_blocks[format] = block;
    return block;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format)
{
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    // Needs no open clipboard; any text on the clipboard makes both text formats available.
    return isText(format) && textAvailable() ? TRUE : FALSE;
}

int WINAPI GetPriorityClipboardFormat(UINT* formats, int count)
{
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    // Returns 0 when the clipboard holds no text. Otherwise it gives the first text format in the
    // list, or -1 when the list names none; a null list counts as naming none.
    if (!textAvailable())
        return 0;
    for (int i = 0; formats && i < count; ++i) {
        if (isText(formats[i]))
            return static_cast<int>(formats[i]);
    }
    return -1;
}
