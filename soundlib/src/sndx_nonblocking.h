// The non-blocking loader: stream opens made with SNDX_NONBLOCKING are
// queued and performed later by the worker "SNDX SNDX_NONBLOCKING thread"
// (under the update-driven output, by SNDX_Update). The caller learns the
// outcome from the record's flags or its open callback. The worker serves
// local opens in the order of their calls; an internet open is handed to a
// thread of its own as soon as one of the at most 32 is free, so it ends
// (and calls back) when its server lets it, before or after opens called
// earlier.
#pragma once

#include "soundlib/include/sndx.h"

// Clears the stop flag and empties the queue (start-up).
void SNDX_NonBlocking_Init();
// Creates the worker once; false with error 12 when it cannot be made.
bool SNDX_NonBlocking_Start();
// Stops the worker after the request it is serving and waits for it and
// for every internet open still running (call SNDX_NetStream_StopOpens
// first, so that they end at once).
void SNDX_NonBlocking_Shutdown();
unsigned int SNDX_NonBlocking_Thread(void* parameter);

void SNDX_NonBlocking_Queue(SNDX_STREAM* stream);
// From a stream's close: takes its request off the queue; no open callback
// of the stream starts once this has returned. A request being served (by
// the worker, an internet open's thread or SNDX_Update) is waited for on
// whatever thread the close is made, open callbacks included, except when
// it is served on the calling thread (its own open callback closes it),
// when the thread serving it waits, through closes made in open callbacks,
// for the request served here (its callback, already running, is then its
// last), or when the calling thread holds the stream lock (a stream's sync
// or end callback closes it), which the open takes before it ends. True
// when the request is still being served on return: the close then leaves
// the record to be freed once it has been served.
bool SNDX_NonBlocking_Cancel(SNDX_STREAM* stream);
// Whether the stream's request is being served now.
bool SNDX_NonBlocking_IsServing(const SNDX_STREAM* stream);
// While the stream's open is still to be made: stores the sub-stream to
// select after it and returns true; false once it has been made.
bool SNDX_NonBlocking_RequestSubStream(SNDX_STREAM* stream, int index);
// Tests: true while a close waits for the stream's request to be served.
bool SNDX_NonBlocking_CloseWaiting(const SNDX_STREAM* stream);
// Serves every queued request once (internet opens are only handed to
// their threads, while threads are free).
void SNDX_NonBlocking_ServePass();
// Tests: `hook` runs on the serving thread with each request just taken off
// the queue, before it is served (null: none).
typedef void (*SNDX_NONBLOCKING_SERVEHOOK)(SNDX_STREAM* stream, void* data);
void SNDX_NonBlocking_SetServeHook(SNDX_NONBLOCKING_SERVEHOOK hook, void* data);
// Sets the open callback; true when the open has already finished (the
// caller then runs the callback itself).
bool SNDX_NonBlocking_SetCallback(SNDX_STREAM* stream, SNDX_STREAMCALLBACK callback, void* userdata);
