// A splash picture whose decoding runs beside the start-up: the sprite
// takes the picture's size from the file's header at once, the picture is
// decoded on a thread of its own (started ahead of the splash by
// decodeAhead, or when the sprite is made), and the sprite waits for it only
// when it is first drawn where it would show (its colour's alpha above 0).
// Until then it draws nothing, which is what a transparent sprite draws.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "engine/core/SmartPtr.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {
class ResourceImage;
} // namespace Kb2

class SplashPicture : public Kb2::Sprite {
public:
    // Waits for the decoding when it still runs.
    ~SplashPicture() override;
    SplashPicture(const SplashPicture&) = delete;
    SplashPicture& operator=(const SplashPicture&) = delete;

    // A sprite at 0, 0 for the picture file, its decoding under way (taken
    // over from decodeAhead when that started this file); null when the
    // file is not read this way (read from the archive, no PNG, a picture
    // larger than one image data's side, or no renderer to decode into),
    // and the caller loads it itself.
    static SplashPicture* create(const std::string& file);
    // Starts decoding the file on a thread, for the sprite that create makes
    // of it later; nothing when it is not read this way.
    static void decodeAhead(const std::string& file);
    // Waits for a decoding started ahead that no sprite took, and drops it.
    static void dropDecodedAhead();

    // The size of a PNG picture on disk as its header gives it; false for a
    // file that is missing, no PNG, or larger than one image data's side.
    static bool headerSize(const std::string& file, int32_t& width, int32_t& height);

    int32_t pictureWidth() const { return m_width; }
    int32_t pictureHeight() const { return m_height; }
    // Waits for the decoding to end (at once when it has) and takes the
    // picture; false when the picture did not load.
    bool finishDecoding();
    bool isDecoding() const { return m_decoding; }

    // Draws nothing while the picture is decoded and would not show.
    void render(Kb2::Graphics& graphics) override;

private:
    // One decoding under way.
    struct Decoding {
        std::string file;
        Kb2::SmartPtr<Kb2::ResourceImage> resource;
        std::thread thread;
        int32_t width = 0;
        int32_t height = 0;
    };
    explicit SplashPicture(Decoding& decoding);
    // Starts decoding the file; false (nothing started) when it is not read
    // this way.
    static bool start(const std::string& file, Decoding& decoding);
    static Decoding& ahead();

    Decoding m_work;
    bool m_decoding;
    bool m_loaded;
    int32_t m_width;
    int32_t m_height;
};
