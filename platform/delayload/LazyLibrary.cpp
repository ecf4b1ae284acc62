/*
 * Opens a library's shared objects with dlopen once per LazyLibrary and resolves every binding
 * with dlsym. open() collects all the addresses before any store callback runs, so a failure
 * leaves every function pointer as it was. On failure it also closes the handles it opened and
 * records the reason for error().
 */
#include "platform/delayload/LazyLibrary.h"

#include <dlfcn.h>

LazyLibrary::LazyLibrary(std::initializer_list<const char*> sonames, std::initializer_list<Binding> bindings)
    : m_sonames(sonames), m_bindings(bindings)
{
}

bool LazyLibrary::load()
{
    // call_once runs open() on one thread only; any other caller blocks until it finishes, then
    // reads the same m_loaded.
    std::call_once(m_once, [this] { m_loaded = open(); });
    return m_loaded;
}

std::string LazyLibrary::error() const
{
    return m_error;
}

bool LazyLibrary::open()
{
    std::vector<void*> handles;
    auto fail = [&](const std::string& reason) {
        for (void* handle : handles)
            dlclose(handle);
        m_error = reason;
        return false;
    };
    for (const char* soname : m_sonames) {
        // Its own symbols stay out of the global scope: nothing else binds to
        // them by accident.
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            // dlerror may return null, and the soname then makes the message.
            return fail(reason ? reason : std::string(soname) + ": cannot be opened");
        }
        handles.push_back(handle);
    }
    // Every function first, then the pointers: either all are set or none.
    std::vector<void*> addresses;
    for (const Binding& binding : m_bindings) {
        void* address = nullptr;
        // Handles are searched in soname order, and the first that defines the name wins.
        for (void* handle : handles) {
            // Clears any earlier error so that it is not read as this lookup's.
            dlerror();
            address = dlsym(handle, binding.name);
            if (address)
                break;
        }
        if (!address) {
            std::string names;
            for (const char* soname : m_sonames)
                names += (names.empty() ? "" : ", ") + std::string(soname);
            return fail(names + ": undefined symbol: " + binding.name);
        }
        addresses.push_back(address);
    }
    for (size_t i = 0; i < m_bindings.size(); ++i)
        m_bindings[i].store(addresses[i]);
    return true;
}
