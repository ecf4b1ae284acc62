/*
 * Defines the FFmpeg function table, loaded lazily, that the header declares.
 */
#include "platform/wmvcore/FfmpegFunctions.h"

namespace Ffmpeg {

KB2_LAZY_DEFINITIONS(KB2_FFMPEG_FUNCTIONS, KB2_FFMPEG_SONAMES)

} // namespace Ffmpeg
