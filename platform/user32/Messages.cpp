// The message queue: posting, peeking, translating and dispatching messages.
#include <SDL.h>

#include <thread>

#include "platform/kernel32/kernel32.h"
#include "platform/user32/WindowState.h"

namespace {

using namespace kb2layer;

// Does nothing until SDL video is up; then it first shows the frames held for this thread's
// windows and only after that drains SDL's events, handing each one to translate.
void pump()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    showPendingFrames();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        translate(event);
}

} // namespace

namespace kb2layer {

// Drops every queued message for the handle after releasing its data. A WM_DROPFILES message
// carries a Drop pointer in wParam, which is deleted only when it was still listed in drops, so it
// is never freed twice.
void purgeMessagesOf(HWND handle)
{
    Layer& l = layer();
    for (auto it = l.queue.begin(); it != l.queue.end();) {
        if (it->hwnd == handle) {
            releaseMessageData(*it);
            if (it->message == WM_DROPFILES) {
                Drop* drop = reinterpret_cast<Drop*>(it->wParam);
                if (l.drops.erase(drop))
                    delete drop;
            }
            it = l.queue.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kb2layer

using namespace kb2layer;

// The window and range filters are ignored. When the queue is empty, the steps run in order: pump
// SDL, play each scripted event whose frame has come, then post WM_CLOSE to the first window,
// once.
BOOL WINAPI PeekMessageA(LPMSG message, HWND, UINT, UINT, UINT removeMessage)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    if (!message)
        return FALSE;
    if (l.queue.empty())
        pump();
    if (l.queue.empty()) {
        while (!l.script.empty() && l.script.front().frame <= l.frames) {
            InputEvent event = l.script.front();
            l.script.pop_front();
            playEvent(event);
        }
    }
    // For example, with quitAfterFrames at 300, the close comes on the first empty peek after 300
    // frames, or at once when input failed.
    const bool quitDue = l.inputFailed || (l.quitAfterFrames > 0 && l.frames >= static_cast<DWORD>(l.quitAfterFrames));
    if (l.queue.empty() && quitDue && !l.quitPosted && l.firstWindow) {
        l.quitPosted = true;
        post(l.firstWindow, WM_CLOSE, 0, 0);
    }
    // An empty peek with PM_REMOVE ends a frame: frames counts up and the peeking thread is
    // recorded as the loop's thread.
    if (l.queue.empty()) {
        if (removeMessage & PM_REMOVE) {
            ++l.frames;
            l.loopThread = std::this_thread::get_id();
        }
        return FALSE;
    }
    *message = l.queue.front();
    if (removeMessage & PM_REMOVE)
        l.queue.pop_front();
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* message)
{
    if (!message)
        return FALSE;
    bool keyMessage = message->message == WM_KEYDOWN || message->message == WM_KEYUP ||
                      message->message == WM_SYSKEYDOWN || message->message == WM_SYSKEYUP;
    if (!keyMessage)
        return FALSE;
    // Typed text arrives as text events; the control characters that keys
    // type come from here, right behind their key.
    WPARAM vk = message->wParam;
    // Returns TRUE for any key message, but only these four keys pushed down make a WM_CHAR. It
    // goes to the front of the queue, so it is the next message peeked.
    if (message->message == WM_KEYDOWN && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)) {
        Layer& l = layer();
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        MSG character = *message;
        character.message = WM_CHAR;
        l.queue.push_front(character);
    }
    return TRUE;
}

// The lock is held only to look up the procedure, so a procedure may post or send in turn. The
// message data is released whether or not a window was found.
LRESULT WINAPI DispatchMessageA(const MSG* message)
{
    if (!message || !message->hwnd)
        return 0;
    WNDPROC proc = nullptr;
    {
        Layer& l = layer();
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        Window* w = findWindow(message->hwnd);
        if (w)
            proc = w->proc;
    }
    const LRESULT result = proc ? proc(message->hwnd, message->message, message->wParam, message->lParam) : 0;
    releaseMessageData(*message);
    return result;
}

// A null handle is allowed and posts a thread message; a handle that names no window fails with
// last error 1400.
BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    if (handle && !findWindow(handle)) {
        SetLastError(1400);
        return FALSE;
    }
    post(handle, message, wParam, lParam);
    return TRUE;
}

// Bypasses the queue: the procedure runs at once on this thread, and a null handle yields 0.
LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = handle;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return DispatchMessageA(&msg);
}

void WINAPI PostQuitMessage(int exitCode)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    // WM_QUIT has no window and carries the exit code in wParam.
    post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}
