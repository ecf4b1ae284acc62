// A system library opened on first use rather than linked: a program that
// never needs it never loads it (nor the libraries it depends on). The
// library is opened by its sonames (each of its shared objects), and every
// function the caller names is resolved at once, on the first load() from
// any thread; a missing shared object or function makes load() false, with
// the reason in error(), and leaves every function unset.
//
// A library's functions are pointers in a namespace of their own, named and
// typed after the declarations of the library's own headers, so that calls
// read as the library's API with the namespace in front and are checked
// against its headers:
//
//   // ZlibFunctions.h
//   #include <zlib.h>
//   #define KB2_ZLIB_FUNCTIONS(F) F(crc32) F(zlibVersion)
//   namespace Zlib {
//   KB2_LAZY_DECLARATIONS(KB2_ZLIB_FUNCTIONS)
//   }
//
//   // ZlibFunctions.cpp
//   namespace Zlib {
//   KB2_LAZY_DEFINITIONS(KB2_ZLIB_FUNCTIONS, "libz.so.1")
//   }
//
//   if (Zlib::library().load())
//       crc = Zlib::crc32(0, bytes, length);
//
// The sonames come from the build (KB2_<PACKAGE>_SONAMES, read from the
// library files the build found). Loaded libraries stay loaded until the
// process ends.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

class LazyLibrary {
public:
    // A function the library must have: its name, and what stores its
    // address (into the function's pointer).
    struct Binding {
        const char* name;
        void (*store)(void* address);
    };

    LazyLibrary(std::initializer_list<const char*> sonames, std::initializer_list<Binding> bindings);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Opens the shared objects and resolves every function, on the first
    // call; later calls answer the first one's result. True when the
    // library and all its functions are there.
    bool load();
    // Why load() failed (the shared object or function that is missing),
    // for a thread that has called load(); empty when it succeeded.
    std::string error() const;

private:
    bool open();

    std::vector<const char*> m_sonames;
    std::vector<Binding> m_bindings;
    std::once_flag m_once;
    bool m_loaded = false;
    std::string m_error;
};

// In a library's namespace, in its header: the pointer to each function
// that LIST names (LIST(F) is F(name) for each), with the type of the
// library header's own declaration, and library(), the LazyLibrary that
// opens the library and sets them.
#define KB2_LAZY_DECLARATIONS(LIST) \
    LIST(KB2_LAZY_DECLARE)          \
    LazyLibrary& library();
// In the namespace, in one source file: the pointers (null until loaded)
// and library(), which opens the shared objects the sonames after LIST name.
#define KB2_LAZY_DEFINITIONS(LIST, ...)                                          \
    LIST(KB2_LAZY_DEFINE)                                                        \
    LazyLibrary& library()                                                       \
    {                                                                            \
        static LazyLibrary loaded({__VA_ARGS__}, {LIST(KB2_LAZY_BIND)});         \
        return loaded;                                                           \
    }

// Their parts: one function's pointer declared, defined, and its binding.
#define KB2_LAZY_DECLARE(name) extern decltype(&::name) name;
#define KB2_LAZY_DEFINE(name) decltype(&::name) name = nullptr;
#define KB2_LAZY_BIND(name) \
    LazyLibrary::Binding{#name, [](void* address) { name = reinterpret_cast<decltype(name)>(address); }},
