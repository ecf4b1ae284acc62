#include "engine/app/CurlFunctions.h"

namespace Kb2 {
namespace Curl {

KB2_LAZY_DEFINITIONS(KB2_CURL_FUNCTIONS, KB2_CURL_SONAMES)

} // namespace Curl
} // namespace Kb2
