// The check of what each audio decoder of a playbin is handed: the codec's
// own header (Vorbis, Opus, Speex, FLAC, WavPack's every block), read from
// the stream headers of the decoder's caps and from the buffers it gets,
// and the rate and channel count of raw audio as a demultiplexer or parser
// gives it out. The containers' own fields, which the caps carry, may
// differ from the header the decoder reads; a header claiming a rate or
// channel count GStreamer cannot lay out sends it into an assertion and
// then a division by zero that ends the process.
#pragma once

#include <glib-object.h>

#include <atomic>
#include <list>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstObject GstObject;
typedef struct _GstPad GstPad;

class AudioHeaderCheck final {
public:
    // The highest rate the graph takes (that of the library's readers).
    static constexpr long long MAX_RATE = 705600;
    // The most channels GStreamer's audio layout holds; past it decoders
    // assert and then end the process. The sink chain downmixes at most 8
    // positioned channels: a stream of 9 up to this many fails to link
    // (the open fails with error 10) rather than playing.
    static constexpr long long MAX_CHANNELS = 64;

    // What a header tells: nothing known, a rate and channel count the
    // graph plays, or ones it refuses.
    enum class Verdict { Unknown, Playable, Refused };

    // Watches the decoders, demultiplexers and parsers the playbin sets up
    // from now on. The check must outlive the playbin's streaming.
    void watch(GstElement* playbin);
    // Removes every signal handler and pad probe the check has added, once
    // the playbin's streaming threads have ended: nothing reaches the
    // check from then on, whatever of the playbin lives on.
    void unwatch();
    // The graph is built (it has pre-rolled).
    void built() { built_ = true; }
    // The graph's playbin is built again for the same file, once the old
    // one has been let go (unwatch has run): the new one is not built yet
    // and nothing is refused or taken in it, and nothing of the old one is
    // held. Mark it built() again once it has pre-rolled.
    void restart();
    // Whether a header was refused before any was taken, while the graph
    // was being built: the graph fails.
    bool refused() const { return refusedEarly_; }
    // Whether a header was refused after one was taken (a later link, or
    // a stream beside one that plays): that stream's data is dropped and
    // its end of stream passes, so that the sound ends where it begins;
    // every stream a demultiplexer begins after it is dropped too.
    bool ended() const { return ended_; }

    // What a codec header (a packet or a stream header) claims. `flac`
    // reads a lone FLAC metadata block as STREAMINFO. The one reader
    // of these headers: what is read of a file before it reaches a graph
    // is judged here too.
    static Verdict Judge(const unsigned char* bytes, unsigned long size, bool flac);
    static bool Playable(long long channels, long long rate);

    // A header or raw format was taken: a refusal from now on ends the
    // stream rather than failing the graph.
    void taken() { taken_ = true; }
    // Marks the pad refused. Before a header was taken and while the
    // graph is built, posts an error from the pad's element so that the
    // state change fails at once.
    void refuse(GstPad* pad);
    // Notes a signal handler (on an element) or a pad probe (on a pad) the
    // check has added, for unwatch. What it was added to is held by a weak
    // reference: an element or pad the playbin drops (a chained file's
    // earlier links) goes, and its handler or probe with it.
    void attached(GstObject* object, unsigned long id, bool probe);

private:
    struct Attachment {
        GWeakRef object;  // stays where it is: GObject keeps its address
        unsigned long id;
        bool probe;
    };
    std::mutex attachmentsLock_;
    std::list<Attachment> attachments_;

    std::atomic<bool> built_{false};
    std::atomic<bool> refusedEarly_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> taken_{false};
};
