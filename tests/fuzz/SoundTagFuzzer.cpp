// Feeds arbitrary bytes to the sound library's tag reader alone (ID3v1,
// ID3v2 in all its versions, found by header or footer, and the other tag
// kinds), then to the ID3v2 skip that every reader runs first.
#include <cstddef>
#include <cstdint>

#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    SNDX_FILE* file = SNDX_File_Open(data, SNDX_FILE_MEMORY, static_cast<int>(size));
    if (!file)
        return 0;
    SNDX_TAG* tags = nullptr;
    SNDX_Tag_ReadAll(file, &tags);
    if (tags)
        SNDX_Tag_FreeList(&tags);
    SNDX_File_Seek(file, 0, 0);
    SNDX_Tag_SkipID3v2(file);
    SNDX_File_Close(file);
    return 0;
}
