// The GStreamer functions (with those of GObject and GLib) the filter graph
// calls, opened on first use.
#pragma once

#include <gst/gst.h>

#include "platform/delayload/LazyLibrary.h"

// The one list of function names, each handed to F as written: KB2_LAZY_DECLARATIONS expands it in
// this header and KB2_LAZY_DEFINITIONS in GstreamerFunctions.cpp, so a name added or removed here
// changes both sides at once and they cannot drift apart. A GStreamer, GObject or GLib function
// the graph starts calling belongs here. Every line but the last ends in a backslash to continue
// the macro; a name appended after gst_value_array_get_value needs a backslash added to that line
// first, or the macro ends early and the new line is left as stray code.
#define KB2_GSTREAMER_FUNCTIONS(F)      \
    F(g_error_free)                     \
    F(g_error_new_literal)              \
    F(g_free)                           \
    F(g_object_class_find_property)     \
    F(g_object_get)                     \
    F(g_object_get_data)                \
    F(g_object_set)                     \
    F(g_object_set_data)                \
    F(g_object_weak_ref)                \
    F(g_rec_mutex_lock)                 \
    F(g_rec_mutex_unlock)               \
    F(g_signal_connect_data)            \
    F(g_signal_emit_by_name)            \
    F(g_signal_handler_disconnect)      \
    F(g_strdup)                         \
    F(g_type_name)                      \
    F(g_usleep)                         \
    F(g_value_get_boxed)                \
    F(g_weak_ref_clear)                 \
    F(g_weak_ref_get)                   \
    F(g_weak_ref_init)                  \
    F(gst_bin_get_by_name)              \
    F(gst_buffer_list_get)              \
    F(gst_buffer_list_length)           \
    F(gst_buffer_map)                   \
    F(gst_buffer_unmap)                 \
    F(gst_bus_set_sync_handler)         \
    F(gst_bus_timed_pop_filtered)       \
    F(gst_caps_get_size)                \
    F(gst_caps_get_structure)           \
    F(gst_caps_unref)                   \
    F(gst_element_factory_find)         \
    F(gst_element_factory_get_metadata) \
    F(gst_element_factory_make)         \
    F(gst_element_get_bus)              \
    F(gst_element_get_factory)          \
    F(gst_element_get_state)            \
    F(gst_element_get_static_pad)       \
    F(gst_element_post_message)         \
    F(gst_element_query_duration)       \
    F(gst_element_query_position)       \
    F(gst_element_seek_simple)          \
    F(gst_element_set_state)            \
    F(gst_event_parse_caps)             \
    F(gst_filename_to_uri)              \
    F(gst_init_check)                   \
    F(gst_message_new_error)            \
    F(gst_message_unref)                \
    F(gst_object_ref)                   \
    F(gst_object_ref_sink)              \
    F(gst_object_unref)                 \
    F(gst_pad_add_probe)                \
    F(gst_pad_get_current_caps)         \
    F(gst_pad_get_parent_element)       \
    F(gst_pad_remove_probe)             \
    F(gst_parse_bin_from_description)   \
    F(gst_parse_launch)                 \
    F(gst_stream_error_quark)           \
    F(gst_structure_get_int)            \
    F(gst_structure_get_name)           \
    F(gst_structure_get_value)          \
    F(gst_uri_is_valid)                 \
    F(gst_util_uint64_scale)            \
    F(gst_util_uint64_scale_round)      \
    F(gst_value_array_get_size)         \
    F(gst_value_array_get_value)

namespace Gstreamer {

// GStreamer's, GObject's and GLib's libraries with the functions above:
// Gstreamer::library().load() opens them.
KB2_LAZY_DECLARATIONS(KB2_GSTREAMER_FUNCTIONS)

} // namespace Gstreamer
