// The result of a script call made by name. It has no kind: the caller reads
// the member it expects, and every other member keeps its zero value.
#pragma once

#include "engine/core/UTF8String.h"

namespace Kb2 {

class GameNode;

class LuaResult {
public:
    LuaResult() : number(0.0), boolean(false), node(nullptr), failed(false) {}

    // The returned number, else 0.
    double number;
    // True only for a returned boolean true.
    bool boolean;
    // The returned string up to its first zero byte, else empty.
    UTF8String text;
    // The node of a returned script table bound to a live game node, else null.
    GameNode* node;
    // True when no answer came: there is no function of that name, or its
    // call raised an error, ran too long or used too much memory and was
    // stopped. A caller waiting for the script goes on as without it.
    bool failed;
};

} // namespace Kb2
