#include "engine/scene/Lua.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "engine/core/FileArchive.h"
#include "engine/core/FileLoading.h"
#include "engine/core/MemoryBuffer_t.h"
#include "engine/core/Paths.h"
#include "engine/core/SystemServices.h"
#include "engine/scene/ButtonScriptBindings.h"
#include "engine/scene/DialogScriptBindings.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/LabelScriptBindings.h"
#include "engine/scene/LuaSceneScriptHost.h"
#include "engine/scene/ScriptBindingsAnimation.h"
#include "engine/scene/ScriptBindingsGameNode.h"
#include "engine/scene/ScriptBindingsSprite.h"
#include "engine/scene/SpriteSetUp.h"

namespace Kb2 {

namespace {

const char* const OBJECT_FIELD = "__c++";

// The engine's class scripts, in the script folder.
const char* const* classScripts()
{
    static const char* const scripts[] = {ScriptBindingsGameNode::SCRIPT_FILE, ScriptBindingsSprite::SCRIPT_FILE,
                                          LabelScriptBindings::SCRIPT_FILE, ButtonScriptBindings::SCRIPT_FILE,
                                          DialogScriptBindings::SCRIPT_FILE, nullptr};
    return scripts;
}

// The loader's text for a script that is not there.
bool isMissingScript(const std::string& text)
{
    return text.rfind("cannot open ", 0) == 0 || text.rfind("cannot read ", 0) == 0;
}

// "_ALERT" and the panic function: takes the message and drops it.
int discardMessage(lua_State* L)
{
    lua_tolstring(L, -1, nullptr);
    lua_pop(L, 1);
    return 0;
}

// How many script instructions run between two looks at the clock.
const int kInstructionsPerCheck = 10000;

// A call by name, run in protected mode. Only plain data lives in the
// frames the script library may jump out of.
struct CallContext {
    const std::string* name;
    const LuaValue* arguments;
    int32_t count;
    LuaResult* result;
    BaseObject* object;
    // Set once the function is being called; its script's short name.
    bool called;
    char script[LUA_IDSIZE];
};

int protectedCallByName(lua_State* L)
{
    CallContext* context = static_cast<CallContext*>(lua_touserdata(L, 1));
    lua_settop(L, 0);

    // The dotted name: walk while the value on top is a table.
    lua_getfield(L, LUA_GLOBALSINDEX, "_G");
    const std::string& name = *context->name;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = name.find('.', start);
        std::size_t end = dot == std::string::npos ? name.size() : dot;
        if (!lua_istable(L, -1))
            break;
        lua_pushlstring(L, name.data() + start, end - start);
        lua_gettable(L, -2);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // Nothing under that name: nothing is called, nothing is reported.
    if (lua_isnil(L, -1))
        return 0;
    if (lua_isfunction(L, -1)) {
        lua_Debug where;
        lua_pushvalue(L, -1);
        if (lua_getinfo(L, ">S", &where) != 0)
            std::memcpy(context->script, where.short_src, sizeof context->script);
    }

    int n = context->count;
    for (int i = 0; i < n; ++i) {
        const LuaValue& value = context->arguments[i];
        switch (value.kind) {
        case LuaValue::KIND_BOOLEAN: lua_pushboolean(L, value.boolean ? 1 : 0); break;
        case LuaValue::KIND_NUMBER: lua_pushnumber(L, value.number); break;
        case LuaValue::KIND_STRING: lua_pushstring(L, value.text.c_str()); break;
        case LuaValue::KIND_OBJECT: lua_rawgeti(L, LUA_REGISTRYINDEX, value.ref); break;
        default: lua_pushnil(L); break;
        }
    }

    lua_getfield(L, LUA_GLOBALSINDEX, "debug");
    if (!lua_istable(L, -1))
        return 0;
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1))
        return 0;
    lua_insert(L, -(n + 3));
    lua_pop(L, 1);
    int handler = lua_gettop(L) - n - 1;
    context->called = true;
    // The error (with its traceback) is raised again for the caller.
    if (lua_pcall(L, n, 1, handler) != 0)
        return lua_error(L);

    LuaResult& result = *context->result;
    switch (lua_type(L, -1)) {
    case LUA_TBOOLEAN: result.boolean = lua_toboolean(L, -1) != 0; break;
    case LUA_TNUMBER: result.number = lua_tonumber(L, -1); break;
    case LUA_TSTRING: result.text = UTF8String(lua_tostring(L, -1)); break;
    case LUA_TTABLE: context->object = Lua::toBoundObject(L, -1); break;
    default: break;
    }
    return 0;
}

// Builds a class table, run in protected mode. The error of a failing class
// script is raised again.
struct ClassContext {
    const char* baseClassName;
    const char* className;
    const char* scriptPath;
    const char* classKey;
    const luaL_Reg* functions;
    bool created;
};

int protectedSetupClass(lua_State* L)
{
    ClassContext* context = static_cast<ClassContext*>(lua_touserdata(L, 1));
    lua_settop(L, 0);

    luaL_getmetatable(L, context->className);
    if (!lua_isnil(L, -1))
        return 0;
    lua_pop(L, 1);

    luaL_newmetatable(L, context->className);
    context->created = true;
    const int meta = lua_gettop(L);

    if (context->baseClassName) {
        luaL_getmetatable(L, context->baseClassName);
        if (lua_istable(L, -1))
            Lua::copyFields(L, lua_gettop(L), meta);
        lua_pop(L, 1);
    }

    if (context->scriptPath) {
        if (Lua::loadChunk(L, context->scriptPath) != 0 || lua_pcall(L, 0, 0, 0) != 0)
            return lua_error(L);
    }

    // The script class tyx[classKey], when the scripts made one.
    int classTable = 0;
    lua_getfield(L, LUA_GLOBALSINDEX, "tyx");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, context->classKey);
        if (lua_istable(L, -1)) {
            classTable = lua_gettop(L);
            Lua::copyFields(L, classTable, meta);
        }
    }

    lua_pushvalue(L, meta);
    lua_setfield(L, meta, "__index");
    lua_pushvalue(L, meta);
    luaL_register(L, nullptr, context->functions);
    lua_pop(L, 1);

    if (classTable) {
        lua_pushvalue(L, meta);
        lua_setmetatable(L, classTable);
    }
    return 0;
}

} // namespace

Lua::Running::Running(Lua* lua) : m_lua(lua)
{
    if (m_lua && m_lua->m_running++ == 0) {
        m_lua->m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_lua->m_timeLimitMs);
        m_lua->m_stoppedForTime = false;
    }
}

Lua::Running::~Running()
{
    // Back to the usual pace of looks at the clock after a stopped entry.
    if (m_lua && --m_lua->m_running == 0 && m_lua->m_state)
        lua_sethook(m_lua->m_state, &Lua::checkTime, LUA_MASKCOUNT, kInstructionsPerCheck);
}

Lua::Lua()
    : m_state(nullptr),
      m_timeLimitMs(DEFAULT_TIME_LIMIT_MS),
      m_memoryLimit(DEFAULT_MEMORY_LIMIT),
      m_memoryUsed(0),
      m_running(0),
      m_stoppedForTime(false),
      m_scriptFolder("script/")
{
}

void Lua::setLimits(uint32_t timeLimitMs, std::size_t memoryLimit)
{
    m_timeLimitMs = timeLimitMs;
    m_memoryLimit = memoryLimit;
}

void* Lua::allocate(void* self, void* block, std::size_t oldSize, std::size_t newSize)
{
    Lua* lua = static_cast<Lua*>(self);
    if (newSize == 0) {
        std::free(block);
        lua->m_memoryUsed -= oldSize;
        return nullptr;
    }
    // Only growth is refused; the script library then raises its memory
    // error, which stops the running script.
    if (newSize > oldSize && lua->m_memoryUsed - oldSize + newSize > lua->m_memoryLimit)
        return nullptr;
    void* moved = std::realloc(block, newSize);
    if (moved)
        lua->m_memoryUsed = lua->m_memoryUsed - oldSize + newSize;
    return moved;
}

void Lua::checkTime(lua_State* state, lua_Debug*)
{
    void* self = nullptr;
    lua_getallocf(state, &self);
    Lua* lua = static_cast<Lua*>(self);
    if (!lua || lua->m_running <= 0 || std::chrono::steady_clock::now() <= lua->m_deadline)
        return;
    // Past its time: from now on the clock is looked at before every
    // instruction, and the error raised again each time, so that a script
    // catching it with pcall is stopped at its next instruction outside.
    lua_sethook(lua->m_state, &Lua::checkTime, LUA_MASKCOUNT, 1);
    if (state != lua->m_state)
        lua_sethook(state, &Lua::checkTime, LUA_MASKCOUNT, 1);
    lua->m_stoppedForTime = true;
    // Inside the hook, level 0 is the function that runs past its time:
    // the error names its own script and line, not its caller's.
    luaL_where(state, 0);
    lua_pushfstring(state, "stopped after running for more than %d ms", static_cast<int>(lua->m_timeLimitMs));
    lua_concat(state, 2);
    lua_error(state);
}

Lua::~Lua()
{
    ScriptBindingsSprite::releaseUnattached();
    if (m_sceneHost && iSceneScriptHost::installed() == m_sceneHost.get()) {
        iSceneScriptHost::install(nullptr);
        SpriteSetUp::uninstall();
        ScriptBindingsAnimation::reset();
    }
    m_sceneHost.reset();
    if (m_state) {
        lua_close(m_state);
        m_state = nullptr;
    }
}

Lua* Lua::createInstance()
{
    Lua* lua = setInstance(new Lua());
    lua->init();
    return lua;
}

bool Lua::init()
{
    m_state = lua_newstate(&Lua::allocate, this);
    if (!m_state)
        return false;
    lua_sethook(m_state, &Lua::checkTime, LUA_MASKCOUNT, kInstructionsPerCheck);
    lua_pushcclosure(m_state, &discardMessage, 0);
    lua_setfield(m_state, LUA_GLOBALSINDEX, "_ALERT");
    lua_atpanic(m_state, &discardMessage);
    luaL_openlibs(m_state);

    m_sceneHost.reset(new LuaSceneScriptHost(*this));
    iSceneScriptHost::install(m_sceneHost.get());
    SpriteSetUp::install();
    return true;
}

bool Lua::runScript(const std::string& fileName)
{
    if (!m_state)
        return false;
    Running running(this);
    int top = lua_gettop(m_state);
    bool ok = true;
    if (loadChunk(m_state, fileName) != 0 || lua_pcall(m_state, 0, LUA_MULTRET, 0) != 0) {
        showError(FileArchive::getDefaultFlags() != 0 ? "Script Error" : ("Script Error in " + fileName).c_str());
        ok = false;
    }
    lua_settop(m_state, top);
    return ok;
}

int Lua::loadChunk(lua_State* state, const std::string& fileName)
{
    const int32_t flags = FileArchive::getDefaultFlags();
    MemoryBuffer_t<unsigned char> buffer;
    std::string notAFile;
    if (loadFile(fileName, buffer, flags, nullptr, &notAFile))
        return luaL_loadbuffer(state, reinterpret_cast<const char*>(buffer.data()), buffer.size(),
                               ("@" + fileName).c_str());
    if (!notAFile.empty()) {
        lua_pushstring(state, ("cannot open " + fileName + ": " + notAFile).c_str());
        return LUA_ERRFILE;
    }
    uint32_t resolved = static_cast<uint32_t>(flags);
    const std::string name = resolveFileName(resolved, normalizePath(fileName));
    const bool fromArchive = (resolved & LOAD_FROM_ARCHIVE) != 0;
    // The whole-file loader refuses an empty file; on disk it is an empty
    // script. A script the archive does not hold is a failure.
    if (!fromArchive && fileExists(name))
        return luaL_loadbuffer(state, "", 0, ("@" + fileName).c_str());
    lua_pushstring(state, ((fromArchive ? "cannot read " : "cannot open ") + fileName).c_str());
    return LUA_ERRFILE;
}

LuaResult Lua::call0(const std::string& name)
{
    return call(name, nullptr, 0);
}

LuaResult Lua::call1(const std::string& name, const LuaValue& a1)
{
    const LuaValue arguments[] = {a1};
    return call(name, arguments, 1);
}

LuaResult Lua::call2(const std::string& name, const LuaValue& a1, const LuaValue& a2)
{
    const LuaValue arguments[] = {a1, a2};
    return call(name, arguments, 2);
}

LuaResult Lua::call3(const std::string& name, const LuaValue& a1, const LuaValue& a2, const LuaValue& a3)
{
    const LuaValue arguments[] = {a1, a2, a3};
    return call(name, arguments, 3);
}

LuaResult Lua::call4(const std::string& name, const LuaValue& a1, const LuaValue& a2, const LuaValue& a3,
                     const LuaValue& a4)
{
    const LuaValue arguments[] = {a1, a2, a3, a4};
    return call(name, arguments, 4);
}

LuaResult Lua::call5(const std::string& name, const LuaValue& a1, const LuaValue& a2, const LuaValue& a3,
                     const LuaValue& a4, const LuaValue& a5)
{
    const LuaValue arguments[] = {a1, a2, a3, a4, a5};
    return call(name, arguments, 5);
}

LuaResult Lua::call(const std::string& name, const LuaValue* arguments, int32_t count)
{
    LuaResult result;
    if (!m_state)
        return result;
    // A function stopped for running past its time would stop the game as
    // long again at every call: it is not called again.
    if (m_stoppedFunctions.count(name)) {
        result.failed = true;
        return result;
    }
    CallContext context = {&name, arguments, count, &result, nullptr, false, {0}};
    int top = lua_gettop(m_state);
    bool failed = false;
    bool stopped = false;
    {
        Running running(this);
        failed = lua_cpcall(m_state, &protectedCallByName, &context) != 0;
        stopped = failed && m_stoppedForTime && m_running == 1;
    }
    if (failed) {
        // The first line: the traceback after it is for script writers.
        std::string reason = messageText(m_state, -1);
        reason = reason.substr(0, reason.find('\n'));
        if (reason.empty())
            reason = "an error without a message";
        result = LuaResult();
        if (stopped) {
            m_stoppedFunctions.insert(name);
            reason += "; it is not called again";
        }
        reportFailure(name, context.script, reason);
    } else if (context.object && context.object->isKindOf(GameNode::classInfo())) {
        result.node = static_cast<GameNode*>(context.object);
    }
    result.failed = failed || !context.called;
    lua_settop(m_state, top);
    return result;
}

void Lua::reportClassFailure(const char* scriptPath, const char* className, const char* baseClassName)
{
    const std::string text = messageText(m_state, -1);
    lua_pop(m_state, 1);
    // Each class script is reported once, however often its classes are
    // set up again.
    if (!m_reportedClassScripts.insert(scriptPath ? scriptPath : "").second)
        return;
    if (!isMissingScript(text)) {
        // The error names the script when a line of it failed; a stop or an
        // error raised outside its lines (the memory limit) may not.
        const std::string script = scriptPath ? scriptPath : "";
        const std::string goOn = baseClassName ? std::string("go on as ") + baseClassName : "have no class";
        showMessageBox("The class script '" + script + "' failed: " + text + "\nThe class " + className +
                           " is not made: its objects " + goOn + ".",
                       "setupMetatableForClass");
        return;
    }
    // A missing one: one box names it and every other class script that is
    // missing too.
    const std::string failed = scriptPath ? scriptPath : "";
    std::string list = failed;
    for (const char* const* script = classScripts(); *script; ++script) {
        const std::string path = m_scriptFolder + *script;
        if (path == failed)
            continue;
        const int top = lua_gettop(m_state);
        if (loadChunk(m_state, path) != 0 && isMissingScript(messageText(m_state, -1))) {
            list += "\n" + path;
            m_reportedClassScripts.insert(path);
        }
        lua_settop(m_state, top);
    }
    showMessageBox("These class scripts are missing:\n" + list + "\nTheir objects run without the script functions.",
                   "setupMetatableForClass");
}

void Lua::reportFailure(const std::string& function, const std::string& script, const std::string& reason)
{
    if (!m_reported.insert(function + "\n" + reason).second)
        return;
    debugPrintf("The script function '%s' (%s) failed: %s\n", function.c_str(),
                script.empty() ? "no script" : script.c_str(), reason.c_str());
}

void Lua::getNumberField(lua_State* state, int index, const char* field, double* out)
{
    lua_getfield(state, index, field);
    if (lua_isnumber(state, -1))
        *out = lua_tonumber(state, -1);
    lua_pop(state, 1);
}

bool Lua::classExists(lua_State* state, const char* className)
{
    luaL_getmetatable(state, className);
    const bool exists = lua_istable(state, -1);
    lua_pop(state, 1);
    return exists;
}

void Lua::copyFields(lua_State* state, int from, int to)
{
    lua_pushnil(state);
    while (lua_next(state, from) != 0) {
        lua_pushvalue(state, -2);
        lua_insert(state, -2);
        lua_settable(state, to);
    }
}

int Lua::setupMetatableForClass(const char* baseClassName, const char* className, const char* scriptPath,
                                const char* classKey, const luaL_Reg* functions)
{
    Lua* lua = getInstance();
    if (!lua || !lua->m_state || !className || !classKey)
        return 1;
    // A class whose set-up failed fails at once for the rest of the run:
    // its script is not run again.
    if (lua->m_failedClasses.count(className))
        return 1;
    lua_State* L = lua->m_state;
    Running running(lua);
    int top = lua_gettop(L);
    ClassContext context = {baseClassName, className, scriptPath, classKey, functions, false};
    if (lua_cpcall(L, &protectedSetupClass, &context) != 0) {
        lua->reportClassFailure(scriptPath, className, baseClassName);
        lua->m_failedClasses.insert(className);
        // Not registered: no object finds a class without its operations.
        if (context.created) {
            lua_pushnil(L);
            lua_setfield(L, LUA_REGISTRYINDEX, className);
        }
        lua_settop(L, top);
        return 1;
    }
    lua_settop(L, top);
    return 0;
}

BaseObject* Lua::toBoundObject(lua_State* state, int index)
{
    Lua* lua = getInstance();
    if (!lua || !lua_istable(state, index))
        return nullptr;
    lua_getfield(state, index, OBJECT_FIELD);
    void* address = lua_touserdata(state, -1);
    lua_pop(state, 1);
    if (!address || !lua->isBoundObject(address))
        return nullptr;
    return static_cast<BaseObject*>(address);
}

std::string Lua::messageText(lua_State* state, int index)
{
    switch (lua_type(state, index)) {
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        return std::string(text, length);
    }
    case LUA_TNUMBER: {
        char number[64];
        std::snprintf(number, sizeof number, LUA_NUMBER_FMT, static_cast<double>(lua_tonumber(state, index)));
        return number;
    }
    default: return std::string();
    }
}

void Lua::addBoundObject(const BaseObject* object)
{
    if (object)
        m_boundObjects.insert(object);
}

void Lua::removeBoundObject(const BaseObject* object)
{
    m_boundObjects.erase(object);
}

bool Lua::isBoundObject(const void* address) const
{
    return address && m_boundObjects.count(address) != 0;
}

void Lua::showError(const char* caption)
{
    std::string text = messageText(m_state, -1);
    lua_pop(m_state, 1);
    showMessageBox(text, caption ? caption : "Script Error");
}

} // namespace Kb2
