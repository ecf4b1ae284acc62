// For the scene tests that run scripts: the script function failure(f, ...),
// which calls f with the arguments in protected mode and answers 'no error'
// or the error message.
#pragma once

#include "tests/engine/scene/LuaTestSupport.h"

namespace SceneTest {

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
