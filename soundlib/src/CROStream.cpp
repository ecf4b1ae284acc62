/*
 * Lets the Windows Media reader read and seek one of the library's files through COM's IStream.
 * Read, Seek and Stat pass straight to SNDX_File_Read, SNDX_File_Seek and SNDX_File_Tell on the
 * file given to SetFile. References are counted atomically, and the object frees itself through
 * the library's allocator when the count reaches zero. Calls that would write, resize, copy, lock
 * or clone return E_NOTIMPL.
 */
#include "soundlib/src/CROStream.h"

#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"

#include <cstring>

// Objects start with one reference, which belongs to the creator and is given up with Release.
CROStream::CROStream() : file_(nullptr), references_(1)
{
}

void* CROStream::operator new(size_t bytes) noexcept
{
    // The block comes zero-filled from the library's allocator. Release's delete hands it back
    // through the operator delete below.
    return SNDX_CALLOC(bytes);
}

void CROStream::operator delete(void* block) noexcept
{
    SNDX_MEMFREE(block);
}

HRESULT CROStream::SetFile(SNDX_FILE* file)
{
    // The file is only borrowed: no call here closes it. SetFile must come before Read, Seek or
    // Stat, which pass it on as it is.
    file_ = file;
    return S_OK;
}

HRESULT CROStream::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IStream)) {
        AddRef();
        *object = static_cast<IStream*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CROStream::AddRef()
{
    return (ULONG)(references_.fetch_add(1) + 1);
}

ULONG CROStream::Release()
{
    // fetch_sub returns the count before the decrement, so `left` is the new count. Only the
    // thread that takes it from 1 to 0 deletes the object.
    const LONG left = references_.fetch_sub(1) - 1;
    if (left == 0) {
        delete this;
        return 0;
    }
    return (ULONG)left;
}

HRESULT CROStream::Read(void* buffer, ULONG count, ULONG* read)
{
    // SNDX_File_Read takes an int, so a count above 0x7FFFFFFF is clamped and fewer bytes than
    // asked may come back.
    const int wanted = count > 0x7FFFFFFF ? 0x7FFFFFFF : (int)count;
    const int got = SNDX_File_Read(buffer, 1, wanted, file_);
    if (got < 0) {
        if (read)
            *read = 0;
        // A failed read is reported as S_FALSE with zero bytes read, not as an error code.
        return S_FALSE;
    }
    if (read)
        *read = (ULONG)got;
    return S_OK;
}

HRESULT CROStream::Write(const void*, ULONG, ULONG*)
{
    return E_NOTIMPL;
}

HRESULT CROStream::Seek(LONGLONG move, DWORD origin, ULARGE_INTEGER* newPosition)
{
    // Origins 0, 1 and 2 (set, current, end) go straight through as SNDX_File_Seek's origin. Stat
    // uses 2 and 0 the same way.
    if (origin > STREAM_SEEK_END)
        return E_INVALIDARG;
    // A move beyond the file's reach stops at its start or end; cut to 32
    // bits it would land anywhere (a decoder skipping a huge object size
    // was sent back to read the same headers again and again).
    const LONGLONG reach = 0x7FFFFFFF;
    SNDX_File_Seek(file_, (int)(move > reach ? reach : (move < -reach ? -reach : move)), (int)origin);
    if (newPosition)
        newPosition->QuadPart = (ULONGLONG)(unsigned)SNDX_File_Tell(file_);
    return S_OK;
}

HRESULT CROStream::SetSize(ULARGE_INTEGER)
{
    return E_NOTIMPL;
}

HRESULT CROStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT CROStream::Commit(DWORD)
{
    return E_NOTIMPL;
}

HRESULT CROStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT CROStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CROStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT CROStream::Stat(STATSTG* stat, DWORD flag)
{
    // Only STATFLAG_NONAME is accepted, because no name is ever filled in.
    if (flag != STATFLAG_NONAME || !stat)
        return E_INVALIDARG;
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    const int here = SNDX_File_Tell(file_);
    // The size is measured by seeking to the end and then back to `here`. A failed seek, or an end
    // at or below 0, reports a size of 0.
    const int end = SNDX_File_Seek(file_, 0, 2) >= 0 ? SNDX_File_Tell(file_) : 0;
    SNDX_File_Seek(file_, here, 0);
    stat->cbSize.QuadPart = end > 0 ? (ULONGLONG)end : 0;
    return S_OK;
}

HRESULT CROStream::Clone(IStream**)
{
    return E_NOTIMPL;
}
