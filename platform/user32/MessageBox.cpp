// Message boxes through SDL, standard error when headless, or a test hook.
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel32/LayerSupport.h"
#include "platform/user32/MessageBoxLayout.h"
#include "platform/user32/WindowLayer.h"
#include "platform/user32/user32.h"

namespace {

// g_hook replaces the whole box. g_displayHook replaces only the display and receives the already
// wrapped text and the screen width.
kb2layer::HookSlot<Kb2MessageBoxHook> g_hook;
kb2layer::HookSlot<Kb2MessageBoxDisplayHook> g_displayHook;

struct Button {
    int id;
    const char* label;
};

// The low four bits of the type pick the buttons; any other value gives a lone OK.
std::vector<Button> buttonsOf(UINT type)
{
    switch (type & 0x0Fu) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

int defaultButton(UINT type)
{
    std::vector<Button> buttons = buttonsOf(type);
    // DEFBUTTON3 is checked before DEFBUTTON2. An index past the set falls back to the first
    // button, so MB_OK | MB_DEFBUTTON2 gives IDOK.
    size_t index = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    if (index >= buttons.size())
        index = 0;
    return buttons[index].id;
}

// Prints the box and answers with its default button, as if the user had pressed it.
int toStandardError(const std::string& text, const std::string& caption, UINT type)
{
    // A box without a caption has none to put before its text.
    if (caption.empty())
        std::fprintf(stderr, "[message box] %s\n", text.c_str());
    else
        std::fprintf(stderr, "[message box] %s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return defaultButton(type);
}

int showWithSdl(const std::string& text, const std::string& caption, UINT type)
{
    // SDL2's box takes the width of its longest line, which runs off the
    // screen: lines wrapped as the system wraps them keep it on.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const std::string shown = kb2layer::wrapMessageBoxText(text, kb2layer::messageBoxColumns(screenWidth));
    void* context = nullptr;
    if (Kb2MessageBoxDisplayHook display = g_displayHook.current(context))
        return display(shown.c_str(), caption.c_str(), type, screenWidth, context);
    std::vector<Button> buttons = buttonsOf(type);
    std::vector<SDL_MessageBoxButtonData> data;
    int def = defaultButton(type);
    // SDL lays buttons out in reverse order on some systems; list them in
    // reverse so they read in the usual order.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        SDL_MessageBoxButtonData button{};
        button.buttonid = it->id;
        button.text = it->label;
        if (it->id == def)
            button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape maps to Cancel or No, or to the only button when there is one.
        if (it->id == IDCANCEL || it->id == IDNO || buttons.size() == 1)
            button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(button);
    }
    SDL_MessageBoxData box{};
    // Bits 4 to 7 hold the icon. MB_ICONHAND shows as an error, MB_ICONEXCLAMATION as a warning,
    // and anything else as information.
    UINT icon = type & 0xF0u;
    box.flags = icon == MB_ICONHAND ? SDL_MESSAGEBOX_ERROR
                : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                             : SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = caption.c_str();
    box.message = shown.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = -1;
    // If SDL cannot show the box, it goes to standard error with the unwrapped text.
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return toStandardError(text, caption, type);
    // A box closed without a button answers IDOK when it had one button, else IDCANCEL.
    return pressed < 0 ? (buttons.size() == 1 ? IDOK : IDCANCEL) : pressed;
}

int show(const std::string& text, const std::string& caption, UINT type)
{
    void* context = nullptr;
    Kb2MessageBoxHook hook = g_hook.current(context);
    if (hook)
        return hook(text.c_str(), caption.c_str(), type, context);
    void* displayContext = nullptr;
    // A headless run writes to standard error unless a display hook is installed, which then still
    // gets the wrapped text.
    if (kb2layer::headlessEnvironment() && !g_displayHook.current(displayContext))
        return toStandardError(text, caption, type);
    return showWithSdl(text, caption, type);
}

} // namespace

Kb2MessageBoxHook Kb2SetMessageBoxHook(Kb2MessageBoxHook hook, void* context)
{
    return g_hook.install(hook, context);
}

Kb2MessageBoxDisplayHook Kb2SetMessageBoxDisplayHook(Kb2MessageBoxDisplayHook hook, void* context)
{
    return g_displayHook.install(hook, context);
}

int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    // A null caption becomes "Error".
    return show(kb2layer::wideToUtf8(text), caption ? kb2layer::wideToUtf8(caption) : "Error", type);
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    // A null text becomes an empty message.
    return show(text ? text : "", caption ? caption : "Error", type);
}
