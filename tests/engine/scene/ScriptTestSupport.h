// For the scene tests that run scripts: the script function failure(f, ...),
// which calls f with the arguments in protected mode and answers 'no error'
// or the error message, and the folder of the script host's fixtures.
#pragma once

#include <string>

#include "tests/engine/scene/LuaTestSupport.h"

namespace SceneTest {

inline std::string scriptFixtureFolder()
{
    return std::string(KB2_SOURCE_DIR) + "/tests/fixtures/scripthost";
}

inline void defineFailure(const AppTest::ScriptHost& host)
{
    host.run(R"(
        function failure(f, ...)
            local ok, message = pcall(f, ...)
            return ok and 'no error' or message
        end
    )");
}

} // namespace SceneTest
