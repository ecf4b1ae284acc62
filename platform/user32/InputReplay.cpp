// The test settings of the window layer: input played back from a file, and
// the end of the program after a number of frames.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/user32/WindowState.h"

namespace {

using namespace kb2layer;

// Maps a button word to its SDL button. An unknown word returns false and leaves `button` as it
// was, so parseInputLine rejects the whole line.
bool parseButton(const std::string& word, int& button)
{
    if (word == "left")
        button = SDL_BUTTON_LEFT;
    else if (word == "middle")
        button = SDL_BUTTON_MIDDLE;
    else if (word == "right")
        button = SDL_BUTTON_RIGHT;
    else
        return false;
    return true;
}

// The line without its comment: a "#" at the start of a word starts a
// comment that runs to the end of the line.
std::string withoutComment(const std::string& line)
{
    // A "#" counts only at the start of the line or after a space or tab. So "10 text C# code"
    // keeps "C#", while "10 move 1 2 # go" drops " # go".
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    }
    return line;
}

// Reads one "<frame> <kind> <arguments>" line and appends its events to `out` only once the whole
// line has parsed. A false return therefore leaves `out` untouched.
bool parseInputLine(const std::string& line, std::vector<InputEvent>& out)
{
    std::istringstream in(withoutComment(line));
    long long frame = -1;
    InputEvent event;
    // The frame is read as a long long, so negative frames and frames above 32 bits are refused
    // before narrowing to DWORD. For example, "4294967296 move 1 2" fails.
    if (!(in >> frame) || frame < 0 || frame > 0xFFFFFFFFLL || !(in >> event.kind))
        return false;
    event.frame = static_cast<DWORD>(frame);
    std::string rest;
    // Everything after the kind is kept as one string and trimmed of leading spaces and tabs and
    // trailing spaces, tabs and CR. This lets CRLF files parse and keeps inner spaces in text and
    // key names.
    std::getline(in, rest);
    size_t start = rest.find_first_not_of(" \t");
    rest = start == std::string::npos ? std::string() : rest.substr(start);
    size_t end = rest.find_last_not_of(" \t\r");
    rest = end == std::string::npos ? std::string() : rest.substr(0, end + 1);
    std::istringstream args(rest);
    const std::string& kind = event.kind;
    std::string extra;
    if (kind == "move") {
        // If a further word can still be read, the line has too many arguments. For example, "5
        // move 1 2 3" is refused.
        if (!(args >> event.x >> event.y) || args >> extra)
            return false;
    } else if (kind == "down" || kind == "up" || kind == "click" || kind == "dblclick") {
        std::string button;
        if (!(args >> button >> event.x >> event.y) || !parseButton(button, event.button) || args >> extra)
            return false;
    } else if (kind == "wheel") {
        if (!(args >> event.wheel) || args >> extra)
            return false;
    } else if (kind == "close" || kind == "maximize") {
        if (!rest.empty())
            return false;
    } else if (kind == "keydown" || kind == "keyup" || kind == "key") {
        // The key is named by its SDL scancode name, taken from the whole trimmed rest, so names
        // containing spaces work. An unknown name is refused.
        event.scancode = SDL_GetScancodeFromName(rest.c_str());
        if (event.scancode == SDL_SCANCODE_UNKNOWN)
            return false;
    } else if (kind == "text") {
        if (rest.empty())
            return false;
        event.text = rest;
    } else {
        return false;
    }
    // The compound events become their parts.
    if (kind == "click" || kind == "dblclick") {
        // A click becomes a down and an up, and a dblclick becomes two such pairs. Each pair
        // carries its click count (1, then 2) in `wheel`, which playEvent passes on as the count.
        int presses = kind == "click" ? 1 : 2;
        for (int i = 1; i <= presses; ++i) {
            InputEvent down = event;
            down.kind = "down";
            down.wheel = i; // the click count
            InputEvent up = event;
            up.kind = "up";
            up.wheel = i;
            out.push_back(down);
            out.push_back(up);
        }
    } else if (kind == "key") {
        InputEvent down = event;
        down.kind = "keydown";
        InputEvent up = event;
        up.kind = "keyup";
        out.push_back(down);
        out.push_back(up);
    } else {
        // A plain down or up is a single click.
        if (kind == "down" || kind == "up")
            event.wheel = 1;
        out.push_back(event);
    }
    return true;
}

// Blank lines and lines led by "#" are skipped but still counted, so the reported number is the
// file's own line. The first bad line stops the load and leaves the layer's script as it was.
bool loadInputFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "Input file %s cannot be read\n", path.c_str());
        return false;
    }
    std::vector<InputEvent> events;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (!parseInputLine(line, events)) {
            std::fprintf(stderr, "Input file %s, line %d not understood: %s\n", path.c_str(), number, line.c_str());
            return false;
        }
    }
    // The sort is stable, so events of one frame keep their file order. This keeps an expanded
    // "key" as keydown before keyup, and lets a file list frames out of order.
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.script.assign(events.begin(), events.end());
    return true;
}

} // namespace

namespace kb2layer {

// Reads the environment only once, guarded by settingsRead. Kb2SetQuitAfterFrames and
// Kb2LoadInputFile also set that flag, after which the environment is never read.
void readSettings()
{
    Layer& l = layer();
    if (l.settingsRead)
        return;
    l.settingsRead = true;
    // atoi turns text that is not a number into 0.
    if (const char* frames = std::getenv("KB2_QUIT_AFTER_FRAMES"))
        l.quitAfterFrames = std::atoi(frames);
    // An empty KB2_INPUT_FILE loads nothing and does not set inputFailed.
    if (const char* file = std::getenv("KB2_INPUT_FILE")) {
        // A file that cannot be played ends the run at once with an error
        // status instead of running it without its input.
        if (*file && !loadInputFile(absoluteFromStart(file)))
            l.inputFailed = true;
    }
    if (const char* file = std::getenv("KB2_SCREENSHOT"))
        l.screenshotFile = absoluteFromStart(file);
    // A negative step is clamped to 0, which turns the fixed clock off.
    if (const char* step = std::getenv("KB2_FRAME_MS"))
        l.frameMilliseconds = std::max(0, std::atoi(step));
}

// Sends one script event to the layer's first window. findWindow's result may be null, and it is
// passed on as is, except for maximize, which needs a window.
void playEvent(const InputEvent& event)
{
    Layer& l = layer();
    Window* window = findWindow(l.firstWindow);
    if (event.kind == "move") {
        postMouseMove(window, event.x, event.y);
    } else if (event.kind == "down" || event.kind == "up") {
        postButton(window, event.button, event.kind == "down", event.wheel, event.x, event.y);
    } else if (event.kind == "wheel") {
        postWheel(window, event.wheel);
    } else if (event.kind == "keydown" || event.kind == "keyup") {
        postKey(window, event.scancode, event.kind == "keydown", false);
    } else if (event.kind == "text") {
        postText(window, event.text);
    } else if (event.kind == "close") {
        if (l.firstWindow)
            post(l.firstWindow, WM_CLOSE, 0, 0);
    } else if (event.kind == "maximize") {
        // As the window system reports its maximise button.
        if (window)
            post(window->handle, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(window->width, window->height));
    }
}

// Gives a fixed clock when a step is set. Only the loop thread, or the program thread before any
// frame is counted, gets it; others get false and must use their own time. With a 16 ms step,
// frame 0 reads 16 and frame 2 reads 48.
bool frameClock(DWORD* milliseconds)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    readSettings();
    const std::thread::id self = std::this_thread::get_id();
    // This lets startup code on the program thread see the same clock before the loop thread
    // exists.
    const bool beforeLoop = l.frames == 0 && l.programThread == self;
    if (l.frameMilliseconds <= 0 || (l.loopThread != self && !beforeLoop))
        return false;
    // One frame's worth from the start, so the first frame is not 0.
    *milliseconds = (l.frames + 1) * static_cast<DWORD>(l.frameMilliseconds);
    return true;
}

} // namespace kb2layer

using namespace kb2layer;

// Marking the settings read stops a later readSettings from replacing this value with the
// environment's. Clearing frames and quitPosted restarts the count.
void Kb2SetQuitAfterFrames(int frames)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.settingsRead = true;
    l.quitAfterFrames = frames;
    l.quitPosted = false;
    l.frames = 0;
}

// The old script is cleared first, so a failed or null load leaves no script. Marking the settings
// read means KB2_* variables are no longer consulted.
BOOL Kb2LoadInputFile(LPCSTR path)
{
    {
        Layer& l = layer();
        std::lock_guard<std::recursive_mutex> guard(l.lock);
        l.settingsRead = true;
        l.script.clear();
    }
    return path && loadInputFile(absoluteFromStart(path)) ? TRUE : FALSE;
}

// Records the thread that frameClock accepts before the first frame.
void Kb2ProgramStarts()
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.programThread = std::this_thread::get_id();
}

BOOL Kb2InputFileFailed()
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return l.inputFailed ? TRUE : FALSE;
}

void Kb2SetFrameMilliseconds(int milliseconds)
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    // readSettings runs first so that a later first read cannot overwrite this value with
    // KB2_FRAME_MS.
    readSettings();
    l.frameMilliseconds = std::max(0, milliseconds);
}

BOOL Kb2FrameClockFixed()
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    readSettings();
    return l.frameMilliseconds > 0 ? TRUE : FALSE;
}

DWORD Kb2FrameCount()
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return l.frames;
}

// Once SDL video is initialised, the layer's own flag decides; before that, the environment does.
BOOL Kb2IsHeadless()
{
    Layer& l = layer();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    return SDL_WasInit(SDL_INIT_VIDEO) ? (l.headless ? TRUE : FALSE) : (kb2layer::headlessEnvironment() ? TRUE : FALSE);
}
