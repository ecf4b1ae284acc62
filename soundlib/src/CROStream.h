// A read-only IStream over one of the library's files, handed to the
// Windows Media reader. The file stays the library's: releasing the stream
// never closes it.
#pragma once

#include "platform/ole32/ole32.h"

#include <atomic>

struct SNDX_FILE;

class CROStream final : public IStream {
public:
    CROStream();

    HRESULT SetFile(SNDX_FILE* file);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(LONGLONG move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
    HRESULT Stat(STATSTG* stat, DWORD flag) override;
    HRESULT Clone(IStream** copy) override;

    // Objects come from the library's allocator.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

private:
    SNDX_FILE* file_;
    std::atomic<LONG> references_;
};
