/*
 * Each public constructor delegates to the private one, setting only the member that its kind is
 * read from and leaving the others at 0, false or empty.
 */
#include "engine/scene/LuaValue.h"

#include "engine/scene/GameNode.h"
#include "engine/scene/iSceneScriptHost.h"

namespace Kb2 {

LuaValue::LuaValue(int32_t kind, double number, const std::string& text, bool boolean, int32_t ref)
    : number(number), text(text), boolean(boolean), ref(ref), kind(kind)
{
}

LuaValue::LuaValue(bool value) : LuaValue(KIND_BOOLEAN, 0.0, std::string(), value, 0) {}

LuaValue::LuaValue(double value) : LuaValue(KIND_NUMBER, value, std::string(), false, 0) {}

LuaValue::LuaValue(int32_t value) : LuaValue(KIND_NUMBER, value, std::string(), false, 0) {}

// A null pointer becomes an empty string, not a missing value.
LuaValue::LuaValue(const char* value) : LuaValue(KIND_STRING, 0.0, value ? value : "", false, 0) {}

LuaValue::LuaValue(const std::string& value) : LuaValue(KIND_STRING, 0.0, value, false, 0) {}

// A null node gives NO_REFERENCE; the header says such a value appears as nil in the script.
LuaValue::LuaValue(const GameNode* node)
    : LuaValue(KIND_OBJECT, 0.0, std::string(), false,
               node ? node->scriptReference() : iSceneScriptHost::NO_REFERENCE)
{
}

LuaValue LuaValue::object(int32_t reference)
{
    return LuaValue(KIND_OBJECT, 0.0, std::string(), false, reference);
}

} // namespace Kb2
