// Internet streams: an HTTP/1.1 GET (which ICY and Icecast radio servers
// answer too) with redirects, response headers as tags, the ICY in-band
// metadata taken out of the body, and the body decoded as MPEG audio or Ogg
// Vorbis while it arrives. An opened stream's body is decoded by a reader
// thread of its own, ahead of the fills, which only copy what it decoded:
// no fill, and so no stream call, waits for the server. What has not
// arrived plays as silence; a stream that gives no sound for the stall
// time ends, however slowly bytes still trickle in. A close gives its
// connection up at once.
#pragma once

#include "soundlib/src/sndx_format.h"

#include <cstddef>

struct SNDX_NETCONNECTION;
struct SNDX_MPEG_STATE;
struct SNDX_TAG;

// Tag types of response headers: ICY ("icy-") and Icecast ("ice-") fields.
enum { SNDX_TAGTYPE_SHOUTCAST = 3, SNDX_TAGTYPE_ICECAST = 4 };

// Mode bit of an internet stream.
constexpr unsigned SNDX_STREAMMODE_INTERNET = 0x80000000u;
// Attempts of one open: the request and its redirects.
constexpr int SNDX_NET_MAXATTEMPTS = 17;
// Largest ICY metadata block (255 x 16 bytes).
constexpr int SNDX_NET_MAXMETA = 4080;
// Most tags a body names (Vorbis comments, ICY titles); a Vorbis comment
// header is read to this many comments.
constexpr int SNDX_NET_BODYTAGS = 128;
// Longest packet of an Ogg body's Vorbis stream, its comment header aside
// (which is cut to the comments read): the setup header and the sound
// packets of real encoders are a few KB.
constexpr int SNDX_NET_OGGPACKET = 1024 * 1024;

enum : unsigned {
    SNDX_SERVER_ICY = 0x1,
    SNDX_SERVER_ICECAST = 0x2,
    SNDX_SERVER_HTTP = 0x4,
    SNDX_BODY_MPEG = 0x10000,
    SNDX_BODY_OGG = 0x20000
};

struct SNDX_NETSTREAM;

// True for a name that opens an internet stream ("http://" or "http:\\", any case).
bool SNDX_NetStream_IsURL(const char* name);
// Opens `url` into the stream: request, redirects, pre-buffering and the
// body decoder. False with the last error set. The open's time counts from
// the call that asked for it: for a queued open, from the stream's
// `requestcalled`.
bool SNDX_NetStream_Open(SNDX_STREAM* stream, const char* url, unsigned mode);
// A record for `stream` that reads the server's answer from `connection`
// (null: none yet); null when out of memory.
SNDX_NETSTREAM* SNDX_NetStream_Create(SNDX_STREAM* stream, SNDX_NETCONNECTION* connection);
// "HTTP/1.0", "HTTP/1.1" or "ICY" (protocol 0, 1, 2) and a status code.
bool SNDX_NetStream_ParseStatusLine(const char* line, int length, int* protocol, int* code);
// 0 failure, 1 success, 2 redirect (the new URL in `location`, `size` bytes).
int SNDX_NetStream_ReadResponse(SNDX_NETSTREAM* record, SNDX_TAG** tags, char* location, int size);
// Audio bytes with the ICY metadata taken out; -1 once the body has ended.
int SNDX_NetStream_ReadMeta(SNDX_NETSTREAM* record, void* destination, int bytes);
void SNDX_NetStream_Free(SNDX_NETSTREAM* record);
// Before a close: a stream whose open is still running is told to give up,
// and with `wait` the call waits until the opener has let go of it (see the
// note on the open's time in format_netstream.cpp for why this ends soon).
// Without it the close leaves the record to the loader, which frees it once
// the open has ended.
bool SNDX_NetStream_WaitRelease(SNDX_STREAM* stream, bool wait);
// From the library's shut-down, before it waits for the loader: every open
// running now or starting later gives up at once, until
// SNDX_NetStream_Shutdown.
void SNDX_NetStream_StopOpens();
bool SNDX_NetStream_Shutdown();
// How long a whole open may take, from its call to its return (0: the
// default, 130 s); one that runs out fails with error 9 and the time-out
// as the last socket error.
void SNDX_NetStream_SetOpenTimeout(int ms);
// Tests: true while a close waits for the stream's open to let go of it.
bool SNDX_NetStream_CloseWaiting(const SNDX_STREAM* stream);
// Tests: `hook` runs on the opening thread when an open has ended, just
// before it lets go of the stream (null: none).
typedef void (*SNDX_NETSTREAM_FINISHHOOK)(SNDX_STREAM* stream, void* data);
void SNDX_NetStream_SetFinishHook(SNDX_NETSTREAM_FINISHHOOK hook, void* data);
// The decoded sound of an opened stream as its reader gives it, waiting for
// each piece (for tests, which read a body whole); -1 once the body has
// ended and all of it was read.
int SNDX_NetStream_ReadDecoded(SNDX_STREAM* stream, void* destination, int bytes);
// Before a close frees an internet stream (with the stream lock held): its
// reader is told to stop, and the thread to wait for is handed to the
// caller (null: none), who waits for it (SNDX_Thread_Wait) once the lock
// is let go, so that no stream call waits for a reader's last step.
void* SNDX_NetStream_StopReader(SNDX_STREAM* stream);
// Tests: how many tag changes of the body wait to come into force.
int SNDX_NetStream_WaitingTags(SNDX_STREAM* stream);
// Tests: the bytes an Ogg stream holds of what its body brought: the
// decoder's page and packet buffers and the comments it keeps, and the filter in front of it; 0 for
// other streams. Buffers keep the size they grew to, so this is also the
// most they held. Only while the reader does not decode: once the body has
// been read to its end, or while the reader waits for room (after a call
// that takes its lock, such as SNDX_NetStream_WaitingTags).
size_t SNDX_NetStream_OggHeldBytes(SNDX_STREAM* stream);
// True when the stream's body ended by an error (a stall, or a close before
// the announced length) rather than by its end, or when the stream played
// no sound for the stall time.
bool SNDX_NetStream_Failed(const SNDX_STREAM* stream);
// Why a stream's body ended failed.
enum {
    SNDX_NETFAIL_NONE = 0,      // it has not failed
    SNDX_NETFAIL_BROKEN = 1,    // the body broke off or could not be decoded: a stall or a socket
                                // error, a close short of its length, a malformed chunk, bytes the
                                // decoder refused, or no sound for the stall time
    SNDX_NETFAIL_TOOLARGE = 2,  // an Ogg packet past SNDX_NET_OGGPACKET, or a setup header past
                                // VorbisSetupCheck's bounds
    SNDX_NETFAIL_MEMORY = 3,    // memory ran out while the body was read
    SNDX_NETFAIL_FORMAT = 4     // a later link of an Ogg body in other channels or at another rate
                                // than the first (the stream ends after the sound before it)
};
// SNDX_NETFAIL_NONE while SNDX_NetStream_Failed is false.
int SNDX_NetStream_Failure(const SNDX_STREAM* stream);
