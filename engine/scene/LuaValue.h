// One argument of a script call made by name (Lua::call0 to call5). The kind
// codes are the script library's own type codes; each value puts exactly one
// value on the script stack.
#pragma once

#include <cstdint>
#include <string>

namespace Kb2 {

class GameNode;

class LuaValue {
public:
    enum Kind : int32_t {
        KIND_BOOLEAN = 1,
        KIND_NUMBER = 3,
        KIND_STRING = 4,
        // A bound object: its script table, found by registry reference.
        KIND_OBJECT = 5,
    };

    explicit LuaValue(bool value);
    explicit LuaValue(double value);
    explicit LuaValue(int32_t value);
    explicit LuaValue(const char* value);
    explicit LuaValue(const std::string& value);
    // The node's script table (nil in the script when the node has none).
    explicit LuaValue(const GameNode* node);

    // The object form from a registry reference of a script table.
    static LuaValue object(int32_t reference);

    double number;
    std::string text;
    bool boolean;
    int32_t ref;
    int32_t kind;

private:
    LuaValue(int32_t kind, double number, const std::string& text, bool boolean, int32_t ref);
};

} // namespace Kb2
