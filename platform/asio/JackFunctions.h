// The JACK functions the ASIO driver calls, opened on first use.
#pragma once

#include <jack/jack.h>

#include "platform/delayload/LazyLibrary.h"

#define KB2_JACK_FUNCTIONS(F)    \
    F(jack_activate)             \
    F(jack_client_close)         \
    F(jack_client_open)          \
    F(jack_connect)              \
    F(jack_deactivate)           \
    F(jack_free)                 \
    F(jack_get_buffer_size)      \
    F(jack_get_ports)            \
    F(jack_get_sample_rate)      \
    F(jack_port_get_buffer)      \
    F(jack_port_name)            \
    F(jack_port_register)        \
    F(jack_set_process_callback) \
    F(jack_set_sample_rate_callback)

namespace Jack {

// JACK's client library with the functions above: Jack::library().load()
// opens them.
KB2_LAZY_DECLARATIONS(KB2_JACK_FUNCTIONS)

} // namespace Jack
