// The splash's first picture, decoded beside the start-up: decodeAhead
// starts loading the file on a thread of its own as soon as there is a
// renderer to decode it into, and the splash takes the loaded picture over
// when it shows that file.
#pragma once

#include <string>
#include <thread>

#include "engine/core/SmartPtr.h"

namespace Kb2 {
class ResourceImage;
} // namespace Kb2

class SplashPicture {
public:
    SplashPicture() = delete;

    // Starts loading the file on a thread; nothing when there is no file,
    // no renderer, or the files are read from the archive.
    static void decodeAhead(const std::string& file);
    // The picture decodeAhead loaded for this file, once its loading has
    // ended (waited for here); null when none was started for it. It is
    // handed over once.
    static Kb2::SmartPtr<Kb2::ResourceImage> takeDecodedAhead(const std::string& file);
    // Waits for a loading started ahead that nothing took, and drops it.
    static void dropDecodedAhead();

private:
    // The one loading started ahead.
    struct Decoding {
        std::string file;
        Kb2::SmartPtr<Kb2::ResourceImage> resource;
        std::thread thread;
    };
    static Decoding& ahead();
};
