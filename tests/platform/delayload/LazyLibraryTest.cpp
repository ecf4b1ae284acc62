#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/delayload/LazyLibrary.h"

// zlib's functions as a library's namespace declares them; this program does
// not link zlib, so they come only from the lazy library.
#define KB2_TEST_ZLIB_FUNCTIONS(F) \
    F(crc32)                       \
    F(zlibVersion)

namespace TestZlib {

KB2_LAZY_DECLARATIONS(KB2_TEST_ZLIB_FUNCTIONS)
KB2_LAZY_DEFINITIONS(KB2_TEST_ZLIB_FUNCTIONS, KB2_ZLIB_SONAMES)

} // namespace TestZlib

#undef KB2_TEST_ZLIB_FUNCTIONS

namespace {

void (*const NOT_STORED)(void*) = [](void*) { ADD_FAILURE() << "a function was stored by a failed load"; };

} // namespace

TEST(LazyLibrary, OpensTheLibraryBySonameOnceFromManyThreadsAndCallsItsFunctions)
{
    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { loaded += TestZlib::library().load() ? 1 : 0; });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(loaded, 8) << TestZlib::library().error();
    EXPECT_EQ(TestZlib::library().error(), "");

    const char* bytes = "123456789";
    EXPECT_EQ(TestZlib::crc32(0, reinterpret_cast<const Bytef*>(bytes), 9), 0xCBF43926u);
    // The version of the library opened, which this program's header matches
    // in its major number.
    ASSERT_NE(TestZlib::zlibVersion(), nullptr);
    EXPECT_EQ(TestZlib::zlibVersion()[0], ZLIB_VERSION[0]);
}

TEST(LazyLibrary, ReportsWhatIsMissingAndStoresNothing)
{
    struct Case {
        const char* what;
        std::initializer_list<const char*> sonames;
        const char* function;
        const char* reported;
    };
    // The zlib library is there, the others not; the function is resolved in
    // each of a library's shared objects.
    const Case cases[] = {
        {"a missing shared object", {"libkb2-no-such-library.so.7"}, "crc32", "libkb2-no-such-library.so.7"},
        {"a missing one after one that is there", {KB2_ZLIB_SONAMES, "libkb2-no-such-library.so.7"}, "crc32",
         "libkb2-no-such-library.so.7"},
        {"a missing function", {KB2_ZLIB_SONAMES}, "kb2_no_such_function", "kb2_no_such_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LazyLibrary library(c.sonames, {{"zlibVersion", NOT_STORED}, {c.function, NOT_STORED}});
        EXPECT_FALSE(library.load());
        EXPECT_NE(library.error().find(c.reported), std::string::npos) << library.error();
        // The answer stays: the library is not tried again.
        EXPECT_FALSE(library.load());
    }
}
