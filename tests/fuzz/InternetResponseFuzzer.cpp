// Feeds arbitrary bytes as a server's answer to an internet stream's
// request, from memory (no socket, no network thread): the status line and
// headers (with redirects and the tags they carry), then the body with the
// in-band ICY metadata taken out of it and read as tags. Its seeds are ICY,
// Icecast and HTTP answers (SoundSeedWriter).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "soundlib/include/sndx.h"
#include "soundlib/src/format_netstream.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_net.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME);
        return SNDX_Init(44100, 8, 0) != 0;
    }();
    if (!started)
        abort();
    // The whole answer has arrived and the server has closed.
    SNDX_NETCONNECTION* connection = SNDX_Net_AddConnection(-1, (int)size + 1, 0);
    if (!connection)
        abort();
    {
        std::lock_guard<std::mutex> guard(connection->lock);
        if (size > 0)
            memcpy(connection->ring, data, size);
        connection->writepos = connection->fill = (int)size;
        connection->flags |= SNDX_NETFLAG_REMOTECLOSED;
    }
    SNDX_STREAM* stream = (SNDX_STREAM*)calloc(1, sizeof(SNDX_STREAM));
    SNDX_NETSTREAM* record = SNDX_NetStream_Create(stream, connection);
    if (!stream || !record)
        abort();
    char location[2048];
    const int answer = SNDX_NetStream_ReadResponse(record, &stream->tags, location, (int)sizeof(location));
    if (answer == 2 && strlen(location) >= sizeof(location))
        abort();
    if (answer == 1) {
        std::vector<unsigned char> body(1000);
        while (SNDX_NetStream_ReadMeta(record, body.data(), (int)body.size()) >= 0) {
        }
    }
    SNDX_NetStream_Free(record);  // frees the connection too
    if (stream->tags)
        SNDX_Tag_FreeList(&stream->tags);
    free(stream);
    return 0;
}
