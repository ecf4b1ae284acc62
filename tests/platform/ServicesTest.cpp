// Text conversion, modules by name, memory blocks and debug output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel32/kernel32.h"

TEST(TextConversion, Utf8ToWideAndBack)
{
    struct Case {
        std::string bytes;
        std::wstring wide;
    };
    // Each byte string is converted with both CP_UTF8 and CP_ACP, which must agree. Malformed
    // input becomes U+FFFD: one for a cut-short sequence, one for the three-byte encoded
    // surrogate, but one per byte for the overlong pair. The emoji case assumes a 32-bit wchar_t
    // that holds 0x1F600 whole.
    const Case cases[] = {
        {"abc", L"abc"},
        {"\xC3\xA9", L"\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
        {"\xE9x", L"\uFFFDx"},          // a stray byte
        {"\xC3", L"\uFFFD"},            // cut short
        {"\xED\xA0\x80", L"\uFFFD"},    // an encoded surrogate
        {"\xC0\x80", L"\uFFFD\uFFFD"},  // an overlong form
    };
    for (const Case& c : cases) {
        for (UINT page : {CP_UTF8, CP_ACP}) {
            // The first call has no output buffer and returns the count needed; the second call
            // fills exactly that many.
            int need = MultiByteToWideChar(page, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr, 0);
            std::vector<wchar_t> out(need);
            int got = MultiByteToWideChar(page, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), out.data(), need);
            EXPECT_EQ(std::wstring(out.data(), got), c.wide) << c.bytes;
        }
    }
    // With -1 the terminator is converted and counted.
    wchar_t buffer[8];
    // The result 3 counts 'a', 'b' and the converted NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, buffer, 8), 3);
    EXPECT_EQ(buffer[2], L'\0');
    // Seven characters are needed but there is room for three, so the call returns 0.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, buffer, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // With MB_ERR_INVALID_CHARS, a stray byte makes the call fail instead of becoming U+FFFD.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xE9", 1, buffer, 8), 0);
    // Code page 1252 is not converted; the call returns 0.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, buffer, 8), 0);

    // The unpaired 0xD800 must come out as EF BF BD, the UTF-8 of U+FFFD, and 0x1F600 as four
    // bytes: 9 bytes with the NUL.
    const wchar_t text[] = {L'a', 0x1F600, static_cast<wchar_t>(0xD800), 0};
    char bytes[16];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof(bytes), nullptr, nullptr);
    EXPECT_EQ(std::string(bytes, n), std::string("a\xF0\x9F\x98\x80\xEF\xBF\xBD", 8) + '\0');
    // A size query with no buffer gives the same count as the real conversion.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), n);
}

namespace {

// WINAPI makes this function match the pointer type it is cast back to at the call.
int WINAPI answer(int x)
{
    return x * 2;
}

} // namespace

TEST(Modules, BuiltInTableAndRegisteredModules)
{
    // The name without extension and in upper case finds the same module as "advapi32.dll".
    HMODULE advapi = LoadLibraryA("ADVAPI32");
    ASSERT_NE(advapi, nullptr);
    EXPECT_EQ(GetModuleHandleA("advapi32.dll"), advapi);
    EXPECT_NE(GetProcAddress(advapi, "RegSetValueExA"), nullptr);
    // The access-control calls are not offered.
    EXPECT_EQ(GetProcAddress(advapi, "SetFileSecurityA"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    FreeLibrary(advapi);

    EXPECT_EQ(LoadLibraryA("nosuchlibrary.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A null name gives the program's own module.
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);

    // A built-in library the program loads itself is there from the start,
    // but counts as loaded only between LoadLibraryA and FreeLibrary.
    EXPECT_EQ(GetModuleHandleA("ember.dll"), nullptr);
    HMODULE ember = LoadLibraryA("Ember");
    ASSERT_NE(ember, nullptr);
    EXPECT_EQ(GetModuleHandleA("ember.dll"), ember);
    EXPECT_NE(GetProcAddress(ember, "CreateParticleLibrary"), nullptr);
    // A module registered in its place is replaced, and restored.
    ASSERT_TRUE(Kb2RegisterModule("ember.dll", nullptr, 0));
    EXPECT_EQ(GetProcAddress(ember, "CreateParticleLibrary"), nullptr);
    // Restoring matches the name regardless of case.
    ASSERT_TRUE(Kb2RestoreModule("EMBER"));
    EXPECT_NE(GetProcAddress(ember, "CreateParticleLibrary"), nullptr);
    // A name with no built-in module has nothing to restore.
    EXPECT_FALSE(Kb2RestoreModule("kb2test.dll"));
    EXPECT_TRUE(FreeLibrary(ember));
    EXPECT_EQ(GetModuleHandleA("ember.dll"), nullptr);

    const Kb2ModuleExport exports[] = {{"Answer", Kb2ExportProc(&answer)}};
    ASSERT_TRUE(Kb2RegisterModule("kb2test.dll", exports, 1));
    EXPECT_EQ(GetModuleHandleA("kb2test.dll"), nullptr); // not loaded yet
    HMODULE module = LoadLibraryA("KB2TEST");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetModuleHandleA("kb2test"), module);
    // The exported pointer is cast back to its real signature before it is called.
    auto call = reinterpret_cast<int(WINAPI*)(int)>(GetProcAddress(module, "Answer"));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call(21), 42);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("kb2test.dll"), nullptr);
}

TEST(Memory, GlobalBlocks)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 16u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0);
    // Locking again returns the same pointer and raises the lock count to two.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_TRUE(GlobalUnlock(block));  // still locked once
    EXPECT_FALSE(GlobalUnlock(block)); // now unlocked
    // Because the last error is NO_ERROR, the FALSE means the block is now unlocked, not that the
    // call failed.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    // A successful free returns null, and freeing null is accepted.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    EXPECT_EQ(LocalFree(LocalAlloc(LPTR, 4)), nullptr);
}

TEST(DebugOutput, GoesToTheHook)
{
    std::string seen;
    // The capture-free lambda converts to a plain function pointer, and &seen travels as its
    // context. The previous hook is kept so it can be put back.
    auto previous = Kb2SetDebugOutputHook([](const char* text, void* context) {
        *static_cast<std::string*>(context) += text;
    }, &seen);
    OutputDebugStringA("one ");
    OutputDebugStringW(L"\u00E9");
    Kb2SetDebugOutputHook(previous, nullptr);
    // The wide text reaches the hook as UTF-8: U+00E9 arrives as C3 A9.
    EXPECT_EQ(seen, "one \xC3\xA9");
}
