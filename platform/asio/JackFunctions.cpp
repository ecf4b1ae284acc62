/*
 * Expands the definitions for the JACK functions the header declares, from its function list and
 * library names.
 */
#include "platform/asio/JackFunctions.h"

namespace Jack {

KB2_LAZY_DEFINITIONS(KB2_JACK_FUNCTIONS, KB2_JACK_SONAMES)

} // namespace Jack
