// The script host: the program's one Lua 5.1 state. It opens the standard
// libraries, runs script files (through the data archive's loader while the
// archive's load flags are set, else from disk), calls script functions by
// dotted name, and builds the class tables ("tyx.GameNode", "tyx.Sprite",
// "tyx.Label", "tyx.Button", "tyx.Dialog") through which engine objects are
// offered to scripts.
//
// An engine object is a script table whose field "__c++" holds its address
// (a light userdata; a full userdata is read too) and whose metatable is the
// class table, kept in the script registry under the class's full name. The
// host keeps the set of objects that have such a table while they live, so
// a table whose object is gone, or a forged address, reads as no object.
//
// Every entry into the script library from the engine runs in protected
// mode: a script error never ends the program. Nor does a runaway script:
// an entry that runs longer than the time limit, or a state that would grow
// past the memory limit, is stopped with a script error that names the
// script and line that were running.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/iInstance.h"
#include "engine/scene/LuaResult.h"
#include "engine/scene/LuaValue.h"

struct lua_State;
struct luaL_Reg;
struct lua_Debug;

namespace Kb2 {

class LuaSceneScriptHost;

class Lua : public BaseObject, public iInstance<Lua> {
    KB2_CLASS_RECORD(Lua)

public:
    // How long one entry from the engine into the scripts may run (the
    // scripts' own calls back into the engine included), and how much
    // memory the whole script state may hold.
    static constexpr uint32_t DEFAULT_TIME_LIMIT_MS = 5000;
    static constexpr std::size_t DEFAULT_MEMORY_LIMIT = 256u << 20;

    // Marks an entry from the engine into the scripts for as long as it
    // lives: the outermost one starts the clock of the time limit.
    class Running {
    public:
        explicit Running(Lua* lua);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        Lua* m_lua;
    };

    Lua();
    // Closes the state; the scene graph is told that no host runs any more.
    ~Lua() override;
    Lua(const Lua&) = delete;
    Lua& operator=(const Lua&) = delete;

    // The "lua" command: makes the host, stores it as the instance and
    // initialises it (the result of the initialisation is not looked at).
    static Lua* createInstance();

    // A fresh state with the standard libraries; the global "_ALERT" and the
    // panic function discard their message. Installs the host for the scene
    // graph. False when no state can be made.
    bool init();

    // Runs one script file, its path including the script folder, read by
    // loadChunk. A file that cannot be read, compiled or run is shown in a
    // message box ("Script Error" while the archive's load flags are set,
    // "Script Error in <file>" from disk) and gives false.
    bool runScript(const std::string& fileName);

    // Compiles a script file onto the stack like luaL_loadfile, but reads
    // it as every other data file is read: through the whole-file loader
    // with the archive's default flags (the archive or the disk, scrambled
    // or not, either separator, names in any case). An empty file on disk
    // is an empty script. On failure the error text is pushed ("cannot
    // read <file>" from the archive, "cannot open <file>" from disk, with
    // ": it is a named pipe, not a file" and the like when something that is
    // not a file stands in its place, or the compiler's message) and the
    // result is not 0.
    static int loadChunk(lua_State* state, const std::string& fileName);

    // Calls the function under the dotted name with the arguments in order
    // and one result. Nothing under the name, an error or a missing
    // debug.traceback give the empty result marked failed and show no box;
    // an error (a stopped call included) is written once to the debug
    // output, naming the script, the function and the reason. A name whose
    // call was stopped for running past the time limit is not called again
    // in this run: its later calls fail at once. The script stack is back
    // at its height afterwards.
    LuaResult call0(const std::string& name);
    LuaResult call1(const std::string& name, const LuaValue& a1);
    LuaResult call2(const std::string& name, const LuaValue& a1, const LuaValue& a2);
    LuaResult call3(const std::string& name, const LuaValue& a1, const LuaValue& a2, const LuaValue& a3);
    LuaResult call4(const std::string& name, const LuaValue& a1, const LuaValue& a2, const LuaValue& a3,
                    const LuaValue& a4);
    LuaResult call5(const std::string& name, const LuaValue& a1, const LuaValue& a2, const LuaValue& a3,
                    const LuaValue& a4, const LuaValue& a5);
    LuaResult call(const std::string& name, const LuaValue* arguments, int32_t count);

    // For bound functions (inside a script call): stores the table field as
    // a number in *out when it is a number or a numeric text, else leaves
    // *out; the stack is left as it was.
    static void getNumberField(lua_State* state, int index, const char* field, double* out);

    // Whether the script registry holds a class table of that name; the
    // stack is left as it was.
    static bool classExists(lua_State* state, const char* className);

    // Sets every pair of the table at `from` into the table at `to` (both
    // absolute indices); the stack is left as it was.
    static void copyFields(lua_State* state, int from, int to);

    // Builds the class table className (registered under that name) on the
    // instance's state: the base class's entries, then the entries of the
    // script table tyx[classKey] (after running scriptPath, read by
    // loadChunk, when given), then the functions; its "__index" is itself
    // and it becomes the metatable of tyx[classKey]. 0 on success or when
    // the class exists; 1 when there is no host or the class script fails
    // (shown in a box captioned "setupMetatableForClass" that names the
    // script; the class is then not registered, and later calls for it fail
    // at once without running the script again).
    static int setupMetatableForClass(const char* baseClassName, const char* className, const char* scriptPath,
                                      const char* classKey, const luaL_Reg* functions);

    // The live object of the script table at the index: its "__c++" field
    // holds the address of an object that has a script table now. Null
    // otherwise. Inside a script call only.
    static BaseObject* toBoundObject(lua_State* state, int index);

    // The value at the index as message text: a string as it is, a number
    // formatted, anything else empty.
    static std::string messageText(lua_State* state, int index);

    // Objects with a script table; kept by the script bindings.
    void addBoundObject(const BaseObject* object);
    void removeBoundObject(const BaseObject* object);
    bool isBoundObject(const void* address) const;

    lua_State* getState() const { return m_state; }
    // The limits of a running script (tests lower them).
    void setLimits(uint32_t timeLimitMs, std::size_t memoryLimit);
    std::size_t getMemoryUsed() const { return m_memoryUsed; }
    // "script/": the prefix of the script files' names.
    const std::string& getScriptFolder() const { return m_scriptFolder; }

private:
    // Shows the value on top of the stack in a message box and pops it.
    void showError(const char* caption);
    // Writes the failure of a call by name to the debug output, once for
    // each function and reason.
    void reportFailure(const std::string& function, const std::string& script, const std::string& reason);
    // Shows the error on top of the stack (and pops it) for a class script
    // that failed, once for each script, in a box that names the script and
    // the class that is not made; a missing one is shown in one box with
    // every other missing class script.
    void reportClassFailure(const char* scriptPath, const char* className, const char* baseClassName);

    // The state's allocator, held to the memory limit.
    static void* allocate(void* self, void* block, std::size_t oldSize, std::size_t newSize);
    // The instruction-count hook: stops an entry that is past its time.
    static void checkTime(lua_State* state, lua_Debug* debug);

    lua_State* m_state;
    uint32_t m_timeLimitMs;
    std::size_t m_memoryLimit;
    std::size_t m_memoryUsed;
    int32_t m_running;
    std::chrono::steady_clock::time_point m_deadline;
    // The running entry was stopped for running past its time.
    bool m_stoppedForTime;
    std::set<std::string> m_reported;
    std::set<std::string> m_reportedClassScripts;
    // Classes whose set-up failed, and names of functions stopped for time:
    // neither is run again.
    std::set<std::string> m_failedClasses;
    std::set<std::string> m_stoppedFunctions;
    std::string m_scriptFolder;
    std::unordered_set<const void*> m_boundObjects;
    std::unique_ptr<LuaSceneScriptHost> m_sceneHost;
};

} // namespace Kb2
