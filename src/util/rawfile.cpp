/*
 * Opens an existing file as raw bytes and reads or writes it at explicit offsets, with one
 * implementation over Windows handles and one over POSIX descriptors. Each open first closes any
 * file already held, so one object holds at most one file, and the destructor closes it too. On
 * Windows the open always records the size. On POSIX only an open for writing records the size and
 * identity; otherwise identity() looks the identity up on first request and caches it until close.
 */
#include "util/rawfile.h"

#include "util/nativepath.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

bool RawFile::open(const QString &path, Mode mode)
{
    return open(NativePath(path), mode);
}

bool RawFile::open(const NativeFs::Path &native, Mode mode)
{
    close();
    // OPEN_EXISTING makes a missing file fail rather than be created, in either mode.
    const DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE h = CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    // Pipes, consoles and devices are refused before the handle is stored, so m_handle only ever
    // holds a disk file.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return false;
    }
    m_handle = h;
    m_size = size.QuadPart;
    return true;
}

qint64 RawFile::readAt(qint64 offset, char *data, qint64 size)
{
    OVERLAPPED at = {};
    // The 64-bit offset is split into two 32-bit halves: offset 0x100000010 gives Offset 0x10 and
    // OffsetHigh 1.
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (!m_handle || !ReadFile(m_handle, data, DWORD(size), &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

qint64 RawFile::readOnceAt(qint64 offset, char *data, qint64 size)
{
    return readAt(offset, data, size);
}

bool RawFile::writeAt(qint64 offset, const char *data, qint64 size)
{
    OVERLAPPED at = {};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD written = 0;
    // A short write counts as failure: every requested byte must be written.
    return m_handle && WriteFile(m_handle, data, DWORD(size), &written, &at) && written == DWORD(size);
}

qint64 RawFile::currentSize() const
{
    LARGE_INTEGER size;
    return m_handle && GetFileSizeEx(m_handle, &size) ? size.QuadPart : -1;
}

NativeFs::FileIdentity RawFile::identity() const
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!m_handle || !GetFileInformationByHandle(m_handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return {};
    // The 64-bit file index is rebuilt from its two 32-bit halves and paired with the volume
    // serial number.
    return {info.dwVolumeSerialNumber, (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool RawFile::close()
{
    if (!m_handle)
        return true;
    const bool ok = CloseHandle(m_handle);
    // The handle is dropped even when closing failed, so a second close returns true.
    m_handle = nullptr;
    m_size = -1;
    return ok;
}

#else

bool RawFile::open(const QString &path, Mode mode)
{
    return open(NativePath(path), mode);
}

bool RawFile::open(const NativeFs::Path &native, Mode mode)
{
    close();
    int access = mode == Mode::Read ? O_RDONLY : O_RDWR;
#ifdef O_NOATIME
    // A file about to be written was just modified by the last write, so its header's read would
    // stamp a new access time as well: a second inode update for every file of a header edit.
    // Only the file's owner may ask for that; anyone else opens it as usual.
    if (mode == Mode::ReadWrite)
        access |= O_NOATIME;
#endif
    int fd;
    for (;;) {
        // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps
        // a terminal from becoming the controlling one.
        fd = ::open(native.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            break;
        if (errno == EINTR)
            continue;
#ifdef O_NOATIME
        // Once O_NOATIME is cleared, a second EPERM falls through to failure instead of looping.
        if (errno == EPERM && (access & O_NOATIME)) {
            access &= ~O_NOATIME;
            continue;
        }
#endif
        return false;
    }
    // Reading needs no check: with O_NONBLOCK a pipe neither blocks nor reads at an offset.
    // Writing goes to a regular file only.
    if (mode == Mode::ReadWrite) {
        struct stat st;
        // fstat checks the descriptor actually opened, not whatever the name points to now.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        m_size = st.st_size;
        m_identity = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    }
    m_fd = fd;
    return true;
}

qint64 RawFile::readAt(qint64 offset, char *data, qint64 size)
{
    return m_fd >= 0 ? NativeFs::ReadAt(m_fd, offset, data, long(size)) : -1;
}

qint64 RawFile::readOnceAt(qint64 offset, char *data, qint64 size)
{
    return m_fd >= 0 ? NativeFs::ReadOnce(m_fd, offset, data, long(size)) : -1;
}

bool RawFile::writeAt(qint64 offset, const char *data, qint64 size)
{
    qint64 done = 0;
    // pwrite may write less than asked: with 10 bytes requested and 6 written, the next call
    // writes the remaining 4 at offset + 6.
    while (m_fd >= 0 && done < size) {
        const ssize_t put = ::pwrite(m_fd, data + done, size_t(size - done), off_t(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        // A zero-byte write ends the loop as a failure, so it cannot spin forever.
        if (put <= 0)
            return false;
        done += put;
    }
    return m_fd >= 0;
}

qint64 RawFile::currentSize() const
{
    return m_fd >= 0 ? NativeFs::SizeOf(m_fd) : -1;
}

NativeFs::FileIdentity RawFile::identity() const
{
    // The lookup runs once per open file and is then reused until close clears it.
    if (m_fd >= 0 && !m_identity.known())
        m_identity = NativeFs::IdentityOf(m_fd);
    return m_fd >= 0 ? m_identity : NativeFs::FileIdentity();
}

bool RawFile::close()
{
    if (m_fd < 0)
        return true;
    const bool ok = ::close(m_fd) == 0;
    m_fd = -1;
    m_size = -1;
    m_identity = {};
    return ok;
}

#endif
