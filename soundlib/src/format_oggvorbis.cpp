#include "soundlib/src/format_oggvorbis.h"

#include "soundlib/src/OggLinkView.h"
#include "soundlib/src/OggPage.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_tag.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <new>

namespace {

// A decode that meets this many holes in a row stops: the data is lost.
constexpr int OGG_MAXHOLES = 64;

// The decoder reads the file through a view in which every link has
// serial numbers no other link has (OggLinkView), so that it finds each
// link and reads it with its own headers; the view has walked the file's
// pages first and refused what the decoder would refuse or what passes a
// bound of a local open.
size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    if (size == 0 || count == 0)
        return 0;
    const unsigned long long bytes = (unsigned long long)size * count;
    const int wanted = bytes > 0x7FFFFFFF ? 0x7FFFFFFF : (int)bytes;
    const int got = ((OggLinkView*)source)->Read(buffer, wanted);
    return got > 0 ? (size_t)got / size : 0;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin)
{
    if (origin < 0 || origin > 2)
        return -1;
    return ((OggLinkView*)source)->Seek((int)(offset & 0xFFFFFFFF), origin) < 0 ? -1 : 0;
}

long TellCallback(void* source)
{
    return (long)((OggLinkView*)source)->Tell();
}

// A view of the file for its decoder; null when memory ran out.
OggLinkView* NewView(SNDX_FILE* file)
{
    void* memory = SNDX_CALLOC(sizeof(OggLinkView));
    if (!memory)
        return nullptr;
    OggLinkView* view = new (memory) OggLinkView(file);
    if (!view->Valid()) {
        view->~OggLinkView();
        SNDX_MEMFREE(view);
        return nullptr;
    }
    return view;
}

void FreeView(void* view)
{
    if (!view)
        return;
    ((OggLinkView*)view)->~OggLinkView();
    SNDX_MEMFREE(view);
}

// Whether the link being read is in `channels` at `rate`.
bool LinkIs(OggVorbis_File* vf, int channels, long rate)
{
    const vorbis_info* info = ov_info(vf, -1);
    return info && info->channels == channels && info->rate == rate;
}

// Reads until `bytes` are decoded, the data ends or an error stops it;
// holes (lost data) are passed over. The data ends too where a later link
// of a chained file changes the channels or the rate from `channels` and
// `rate` (the first link's): its sound, read as the first link's format,
// would play as noise, so none of it is taken.
int ReadPcm(OggVorbis_File* vf, char* buffer, int bytes, int channels, long rate)
{
    int done = 0;
    int holes = 0;
    while (done < bytes) {
        int bitstream = 0;
        const long got = ov_read(vf, buffer + done, bytes - done, 0, 2, 1, &bitstream);
        if (got == OV_HOLE && ++holes < OGG_MAXHOLES)
            continue;
        if (got <= 0 || !LinkIs(vf, channels, rate))
            break;
        holes = 0;
        done += (int)got;
    }
    return done;
}

bool StreamRead(SNDX_STREAM* stream, void* destination, int bytes, int* produced)
{
    *produced = ReadPcm((OggVorbis_File*)stream->decoder, (char*)destination, bytes, stream->channels,
                        stream->frequency);
    return *produced == bytes;
}

bool StreamSeek(SNDX_STREAM* stream, unsigned pcm)
{
    return ov_pcm_seek((OggVorbis_File*)stream->decoder, (ogg_int64_t)pcm) == 0;
}

void StreamClose(SNDX_STREAM* stream)
{
    SNDX_OGG_Free(stream->decoder);
    stream->decoder = nullptr;
}

// What a failed open answers the probe: a file that begins as Ogg Vorbis
// is this reader's, whatever it claims further on (a rate or a channel
// count no channel plays, more than two channels, a later link that breaks
// the rules), and no other reader is to try it; any other is not its format.
int RefusalOf(SNDX_FILE* file)
{
    return SNDX_OGG_IsVorbisFile(file) ? SNDX_ERR_FILE_REFUSED : SNDX_ERR_FILE_FORMAT;
}

}  // namespace

void SNDX_OGG_Init()
{
}

bool SNDX_OGG_Playable(int channels, long rate)
{
    return channels >= 1 && channels <= 2 && SNDX_Format_RatePlayable(rate);
}

bool SNDX_OGG_Free(void* decoder)
{
    if (!decoder)
        return false;
    OggVorbis_File* vf = (OggVorbis_File*)decoder;
    // The file belongs to the caller: nothing may close it. The view over
    // it is the decoder's.
    FreeView(vf->datasource);
    vf->datasource = nullptr;
    ov_clear(vf);
    SNDX_MEMFREE(vf);
    return true;
}

bool SNDX_OGG_IsVorbisFile(SNDX_FILE* file)
{
    unsigned char header[OGG_PAGEHEADER + 255];
    unsigned char body[7];
    SNDX_File_Seek(file, 0, 0);
    if (!SNDX_File_ReadExact(file, header, OGG_PAGEHEADER) || memcmp(header, "OggS", 4) != 0
        || !SNDX_File_ReadExact(file, header + OGG_PAGEHEADER, header[26]))
        return false;
    const long bodybytes = SNDX_File_Read(body, 1, sizeof(body), file);
    const ogg_page page{header, OGG_PAGEHEADER + header[26], body, bodybytes > 0 ? bodybytes : 0};
    return OggPage_BeginsVorbis(&page);
}

bool SNDX_OGG_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int* filesize, int* lengthpcm, void** decoder,
                   int* reserved, int* dataoffset, int* lengthms, SNDX_TAG** tags)
{
    *filesize = 0;
    *reserved = 0;
    *decoder = nullptr;
    if (!file)
        return false;
    SNDX_File_Seek(file, 0, 0);
    char magic[4];
    if (SNDX_File_Read(magic, 1, 4, file) != 4 || memcmp(magic, "OggS", 4) != 0) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    OggVorbis_File* vf = (OggVorbis_File*)SNDX_CALLOC(sizeof(OggVorbis_File));
    if (!vf) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    *filesize = SNDX_File_Seek(file, 0, 2);
    SNDX_File_Seek(file, 0, 0);
    ov_callbacks callbacks;
    callbacks.read_func = ReadCallback;
    callbacks.seek_func = SeekCallback;
    callbacks.close_func = nullptr;
    callbacks.tell_func = TellCallback;
    OggLinkView* view = NewView(file);
    if (!view) {
        SNDX_MEMFREE(vf);
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    if (view->Refused()) {
        FreeView(view);
        SNDX_MEMFREE(vf);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    if (ov_open_callbacks(view, vf, nullptr, 0, callbacks) < 0) {
        FreeView(view);
        SNDX_MEMFREE(vf);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    view->Opened();
    // Where the view hid a page from the decoder's search for links, the
    // decoder has not read the file as it is: refused, now that every link
    // it found is its own to free.
    if (view->Hid()) {
        SNDX_OGG_Free(vf);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    const vorbis_info* info = ov_info(vf, -1);
    if (!info || !SNDX_OGG_Playable(info->channels, info->rate)) {
        SNDX_OGG_Free(vf);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    const ogg_int64_t total = ov_pcm_total(vf, 0);
    if (total <= 0) {
        SNDX_OGG_Free(vf);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    // The length comes from the last page's granule position. A packet is at
    // least one byte and adds at most half a long block of samples: a
    // length beyond that is a lie that must not size a buffer.
    const long blocksize = vorbis_info_blocksize(const_cast<vorbis_info*>(info), 1);
    const ogg_int64_t limit = (ogg_int64_t)*filesize * (blocksize > 0 ? blocksize / 2 : 4096);
    if (total > limit || total > 0x7FFFFFFF / 4) {
        SNDX_OGG_Free(vf);
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    // The comments become tags while the list stays within the tags' bound
    // (SNDX_TAG_MOSTFILEBYTES, the tags the file's ID3 records gave
    // counted): the rest are left out, whatever their count.
    if (tags) {
        vorbis_comment* comment = ov_comment(vf, -1);
        if (comment && !SNDX_Tag_AddVorbisComments(comment->user_comments, comment->comment_lengths,
                                                   comment->comments, tags)) {
            SNDX_OGG_Free(vf);
            SNDX_SetError(SNDX_ERR_MEMORY);
            return false;
        }
    }
    *mode = (*mode & ~(SNDX_8BITS | SNDX_MONO | SNDX_STEREO | SNDX_UNSIGNED)) | SNDX_16BITS | SNDX_SIGNED
            | (info->channels == 1 ? SNDX_MONO : SNDX_STEREO);
    *frequency = (int)info->rate;
    *lengthpcm = (int)total;
    *dataoffset = (int)ov_raw_tell(vf);
    // The time of the links that are played: up to one that changes the
    // channels or the rate, where the sound ends.
    double seconds = 0.0;
    for (int link = 0; link < ov_streams(vf); link++) {
        const vorbis_info* linkinfo = ov_info(vf, link);
        if (!linkinfo || linkinfo->channels != info->channels || linkinfo->rate != info->rate)
            break;
        seconds += ov_time_total(vf, link);
    }
    *lengthms = (int)(seconds * 1000.0);
    *decoder = vf;
    return true;
}

bool SNDX_OGG_Decode(void* decoder, void*, void*, void* buffer, int* bytes)
{
    if (!decoder || !buffer || !bytes)
        return false;
    int bitstream = 0;
    OggVorbis_File* vf = (OggVorbis_File*)decoder;
    const long got = ov_read(vf, (char*)buffer, *bytes, 0, 2, 1, &bitstream);
    const vorbis_info* first = ov_info(vf, 0);
    if (got < 0 || !first || !LinkIs(vf, first->channels, first->rate)) {
        *bytes = 0;
        return false;
    }
    *bytes = (int)got;
    return true;
}

SNDX_SAMPLE* SNDX_OGG_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error)
{
    unsigned datamode = mode;
    int frequency = 0;
    int filesize = 0;
    int samples = 0;
    int reserved = 0;
    int dataoffset = 0;
    int lengthms = 0;
    void* decoder = nullptr;
    if (!SNDX_OGG_Open(file, &datamode, &frequency, &filesize, &samples, &decoder, &reserved, &dataoffset, &lengthms,
                       nullptr)) {
        *error = SNDX_GetThreadError() == SNDX_ERR_MEMORY ? SNDX_ERR_MEMORY : RefusalOf(file);
        return nullptr;
    }
    const bool stereo = (datamode & SNDX_STEREO) != 0;
    SNDX_SAMPLE* sample = SNDX_Sample_AllocForData(index, samples, mode, datamode, frequency);
    if (!sample) {
        SNDX_OGG_Free(decoder);
        *error = SNDX_GetThreadError();
        return nullptr;
    }
    sample->decoder = decoder;
    const int bytes = samples * 2 * (stereo ? 2 : 1);
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned l1 = 0;
    unsigned l2 = 0;
    if (SNDX_Sample_Lock(sample, 0, bytes, &p1, &p2, &l1, &l2) && p1) {
        const int wanted = (int)l1 < bytes ? (int)l1 : bytes;
        const int done = ReadPcm((OggVorbis_File*)decoder, (char*)p1, wanted, stereo ? 2 : 1, frequency);
        // Whatever the data did not fill stays silent.
        memset((char*)p1 + done, 0, (size_t)(wanted - done));
        SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    }
    SNDX_Sample_SetLoopPoints(sample, 0, bytes / 2 / (stereo ? 2 : 1) - 1);
    sample->decoder = nullptr;
    SNDX_OGG_Free(decoder);
    *error = SNDX_ERR_NONE;
    return sample;
}

bool SNDX_OGG_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error)
{
    int frequency = 0;
    int filesize = 0;
    int samples = 0;
    int reserved = 0;
    int dataoffset = 0;
    int lengthms = 0;
    void* decoder = nullptr;
    if (!SNDX_OGG_Open(file, &mode, &frequency, &filesize, &samples, &decoder, &reserved, &dataoffset, &lengthms,
                       &stream->tags)) {
        *error = SNDX_GetThreadError() == SNDX_ERR_FILE_FORMAT ? RefusalOf(file) : SNDX_GetThreadError();
        return false;
    }
    stream->mode = mode;
    stream->frequency = frequency;
    stream->channels = (mode & SNDX_STEREO) ? 2 : 1;
    stream->framebytes = 2 * stream->channels;
    stream->lengthpcm = (unsigned)samples;
    stream->lengthms = lengthms;
    stream->datastart = dataoffset;
    stream->databytes = filesize - dataoffset;
    stream->decoder = decoder;
    stream->blockbytes = stream->framebytes;
    stream->read = StreamRead;
    stream->seek = StreamSeek;
    stream->close = StreamClose;
    *error = SNDX_ERR_NONE;
    return true;
}
