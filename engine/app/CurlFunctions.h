// The libcurl functions the URL connection calls, opened on first use.
#pragma once

// curl_easy_setopt is called through a pointer, which libcurl's type
// checking macro of the same name would hide.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/delayload/LazyLibrary.h"

#define KB2_CURL_FUNCTIONS(F) \
    F(curl_easy_cleanup)      \
    F(curl_easy_init)         \
    F(curl_easy_perform)      \
    F(curl_easy_setopt)       \
    F(curl_global_init)

namespace Kb2 {
namespace Curl {

// libcurl with the functions above: Curl::library().load() opens them.
KB2_LAZY_DECLARATIONS(KB2_CURL_FUNCTIONS)

} // namespace Curl
} // namespace Kb2
