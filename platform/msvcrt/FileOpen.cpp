/*
 * Opens a wide-named file by converting name and mode to UTF-8 and passing the native form of the
 * path to the regular-stream opener.
 */
#include <string>

#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/RegularFiles.h"
#include "platform/msvcrt/msvcrt.h"

FILE* _wfopen(const wchar_t* fileName, const wchar_t* mode)
{
    if (!fileName || !mode)
        return nullptr;
    std::string name = kb2layer::wideToUtf8(fileName);
    if (name.empty())
        return nullptr;
    std::string narrowMode;
    // Each 't' is dropped, so "rt" reaches the opener as "r".
    for (char c : kb2layer::wideToUtf8(mode)) {
        if (c != 't')
            narrowMode += c;
    }
    return kb2layer::openRegularStream(kb2layer::nativePath(name), narrowMode.c_str());
}
