/*
 * Defines, inside Gstreamer, each function the shared list names.
 */
#include "platform/quartz/GstreamerFunctions.h"

namespace Gstreamer {

KB2_LAZY_DEFINITIONS(KB2_GSTREAMER_FUNCTIONS, KB2_GSTREAMER_SONAMES)

} // namespace Gstreamer
