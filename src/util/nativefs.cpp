#include "util/nativefs.h"

#include <random>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#endif
#ifdef __APPLE__
#include <stdio.h>
#include <sys/attr.h>
#endif
#endif

namespace NativeFs {

namespace {

#ifdef _WIN32
constexpr bool isSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}
#else
constexpr bool isSeparator(char c)
{
    return c == '/';
}
#endif

// The folder part, separator included, or empty; and the bare name.
size_t nameStart(const Path &path)
{
    for (size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1]))
            return i;
    }
    return 0;
}

Path folderOf(const Path &path)
{
    return path.substr(0, nameStart(path));
}

Path nameOf(const Path &path)
{
    return path.substr(nameStart(path));
}

bool usable(const Path &path)
{
    return !path.empty() && path.find(Path::value_type(0)) == Path::npos && nameStart(path) < path.size();
}

// A name in the file's own folder that nothing else uses; hidden on Unix, should a crash leave it
// behind.
Path temporaryNameBeside(const Path &path)
{
    static const char Hex[] = "0123456789abcdef";
    std::random_device seed;
    std::mt19937_64 random((uint64_t(seed()) << 32) ^ seed());
    Path name = folderOf(path);
    for (const char c : {'.', 'q', 'u', 'o', 'r', 'v', 'i', 'n', '-'})
        name += Path::value_type(c);
    for (int i = 0; i < 32; ++i)
        name += Path::value_type(Hex[random() & 15]);
    return name;
}

} // namespace

#ifdef _WIN32

namespace {

Error errorOf(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return Error::None;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return Error::TargetExists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Error::SourceMissing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Error::AccessDenied;
    case ERROR_WRITE_PROTECT:
        return Error::ReadOnly;
    case ERROR_FILENAME_EXCED_RANGE:
        return Error::NameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return Error::InvalidName;
    default:
        return Error::Other;
    }
}

// Opens the entry itself, no data: a link itself unless asked to follow it.
bool entryInformation(const Path &path, bool followLink, BY_HANDLE_FILE_INFORMATION &info)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

bool equalIgnoringCase(const Path &a, const Path &b)
{
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
}

Error renameOnce(const Path &from, const Path &to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), 0))
        return Error::None;
    const DWORD code = GetLastError();
    // Should a file system refuse a rename onto a folder as access denied, the name is what is taken.
    if (code == ERROR_ACCESS_DENIED && EntryExists(to) && !SameFile(from, to))
        return Error::TargetExists;
    const Error error = errorOf(code);
    // Systems answer a name too long for the folder in their own ways (Wine: a missing file); the
    // user has to shorten the name, not look for the file.
    if ((error == Error::InvalidName || error == Error::SourceMissing) &&
        long(nameOf(to).size()) > MaxNameLength(folderOf(to)) && EntryExists(from))
        return Error::NameTooLong;
    return error;
}

} // namespace

bool SameFile(const Path &a, const Path &b)
{
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return entryInformation(a, false, ia) && entryInformation(b, false, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

bool EntryExists(const Path &path)
{
    return usable(path) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Error RenameNoReplace(const Path &from, const Path &to)
{
    if (!usable(from) || !usable(to))
        return Error::InvalidName;
    // Asked first (the new name is usually free, so this costs one failed open): when the new name
    // already leads to the file, Wine reports success and changes nothing, for a hard link of the
    // file as for its own name in another case.
    if (!SameFile(to, from))
        return renameOnce(from, to);
    const Path fromName = nameOf(from);
    const Path toName = nameOf(to);
    if (fromName == toName || !equalIgnoringCase(fromName, toName))
        return Error::TargetExists;
    const Path temporary = temporaryNameBeside(from);
    const Error away = renameOnce(from, temporary);
    if (away != Error::None)
        return away;
    const Error back = renameOnce(temporary, to);
    if (back != Error::None)
        renameOnce(temporary, from);
    return back;
}

std::optional<Path> OrdinaryFileName(const Path &path)
{
    // Wildcards would make the search match other names; '<', '>' and '"' are wildcards to it too.
    if (!usable(path) || path.find_first_of(L"*?<>\"") != Path::npos)
        return std::nullopt;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FindClose(h);
    const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    if (data.dwFileAttributes & skip)
        return std::nullopt;
    // A link counts when it leads to a file. Its own attributes do not tell (they are the link's,
    // and a file link may lead to a folder): only following it does.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        BY_HANDLE_FILE_INFORMATION target;
        if (!entryInformation(path, true, target) || (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::nullopt;
    }
    return Path(data.cFileName);
}

bool IsOrdinaryFile(const Path &path)
{
    return OrdinaryFileName(path).has_value();
}

bool NameHidesFile(const Path &name)
{
    return !name.empty() && FirstCharacterHides(name.front());
}

long MaxNameLength(const Path &folder)
{
    wchar_t root[MAX_PATH + 1];
    DWORD longest = 0;
    const Path where = folder.empty() ? Path(L".\\") : folder;
    if (GetVolumePathNameW(where.c_str(), root, MAX_PATH + 1) &&
        GetVolumeInformationW(root, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) && longest > 0)
        return long(longest);
    return 255;
}

Folder::Folder(const Path &path) : m_path(path), m_maxNameLength(MaxNameLength(path))
{
    if (!m_path.empty() && !isSeparator(m_path.back()))
        m_path += L'\\';
}

Folder::~Folder() = default;

bool Folder::holds(const Path::value_type *name) const
{
    // An empty name would ask for the folder itself.
    return *name && GetFileAttributesW((m_path + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

long Folder::readStart(const Path::value_type *, char *, long) const
{
    // The path-based read covers Windows; a handle per folder would save little there.
    return -2;
}

#else

namespace {

Error errorOf(int code)
{
    switch (code) {
    case 0:
        return Error::None;
    case EEXIST:
    case ENOTEMPTY:
        return Error::TargetExists;
    case ENOENT:
    case ENOTDIR:
        return Error::SourceMissing;
    case EACCES:
    case EPERM:
    case EBUSY:
        return Error::AccessDenied;
    case EROFS:
        return Error::ReadOnly;
    case ENAMETOOLONG:
        return Error::NameTooLong;
    case EILSEQ:
        return Error::InvalidName;
    default:
        return Error::Other;
    }
}

// What a file system says when it does not offer an operation at all.
bool unsupported(int code)
{
    return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}

int systemRenameNoReplace(const char *from, const char *to)
{
#if defined(__linux__)
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#elif defined(__APPLE__)
    return ::renamex_np(from, to, RENAME_EXCL);
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

int systemLink(const char *from, const char *to)
{
    return ::link(from, to);
}

int systemRename(const char *from, const char *to)
{
    return ::rename(from, to);
}

bool sameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where neither the no-replace rename nor hard links exist (many FUSE and network mounts): an
// exclusive create reserves the name, and the plain rename may then replace only that empty
// placeholder of ours.
Error renameOverPlaceholder(const Path &from, const Path &to, const RenameCalls &calls)
{
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0)
        return errorOf(errno);
    int fd;
    do {
        fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errorOf(errno);
    struct stat placeholder;
    const bool known = ::fstat(fd, &placeholder) == 0;
    struct stat now;
    // Should the placeholder have been swapped for something else meanwhile, leave that alone.
    const bool stillOurs = known && ::lstat(to.c_str(), &now) == 0 && sameEntry(now, placeholder);
    const int result = stillOurs ? calls.rename(from.c_str(), to.c_str()) : -1;
    const int code = stillOurs ? errno : EEXIST;
    if (result != 0 && known && ::lstat(to.c_str(), &now) == 0 && sameEntry(now, placeholder) && now.st_size == 0)
        ::unlink(to.c_str());
    ::close(fd);
    return result == 0 ? Error::None : errorOf(code);
}

Error renameOnce(const Path &from, const Path &to, const RenameCalls &calls)
{
    if (calls.renameNoReplace(from.c_str(), to.c_str()) == 0)
        return Error::None;
    if (!unsupported(errno))
        return errorOf(errno);
    // A hard link fails when the name is taken.
    if (calls.link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0)
            return Error::None;
        const int code = errno;
        ::unlink(to.c_str());
        return errorOf(code);
    }
    if (!unsupported(errno) && errno != EPERM && errno != EMLINK)
        return errorOf(errno);
    return renameOverPlaceholder(from, to, calls);
}

bool statOrdinary(const Path &path, struct stat *st)
{
    // Only the name's first character decides whether it hides; usable() leaves a name.
    if (!usable(path) || FirstCharacterHides(path[nameStart(path)]))
        return false;
    if (::stat(path.c_str(), st) != 0 || !S_ISREG(st->st_mode))
        return false;
#ifdef __APPLE__
    if (st->st_flags & UF_HIDDEN)
        return false;
#endif
    return true;
}

#ifndef __APPLE__
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(const Path &a, const Path &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

Path flippedAsciiCase(const Path &name)
{
    Path flipped = name;
    for (char &c : flipped) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return flipped;
}

// Only reached on a case-insensitive file system: a search of the folder gives the stored name.
std::optional<Path> searchFolder(const Path &path, const struct stat &file)
{
    const Path name = nameOf(path);
    Path folder = folderOf(path);
    if (folder.empty())
        folder = "./";
    DIR *d = ::opendir(folder.c_str());
    if (!d)
        return std::nullopt;
    // Hard links of one file: the asked name wins, then one that differs from it only in case.
    std::optional<Path> found;
    int rank = 0;
    while (const dirent *e = ::readdir(d)) {
        const Path entry = e->d_name;
        struct stat st;
        if (::stat((folder + entry).c_str(), &st) != 0 || !sameEntry(st, file))
            continue;
        const int entryRank = entry == name ? 3 : equalIgnoringAsciiCase(entry, name) ? 2 : 1;
        if (entryRank > rank) {
            found = entry;
            rank = entryRank;
        }
        if (rank == 3)
            break;
    }
    ::closedir(d);
    return found;
}
#endif

} // namespace

const RenameCalls &SystemRenameCalls()
{
    static const RenameCalls calls{systemRenameNoReplace, systemLink, systemRename};
    return calls;
}

bool SameFile(const Path &a, const Path &b)
{
    struct stat sa, sb;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sameEntry(sa, sb);
}

bool EntryExists(const Path &path)
{
    struct stat st;
    return usable(path) && ::lstat(path.c_str(), &st) == 0;
}

Error RenameNoReplace(const Path &from, const Path &to)
{
    return RenameNoReplace(from, to, SystemRenameCalls());
}

Error RenameNoReplace(const Path &from, const Path &to, const RenameCalls &calls)
{
    if (!usable(from) || !usable(to))
        return Error::InvalidName;
    const Error first = renameOnce(from, to, calls);
    // On a case-insensitive file system the new name "exists": it is the file itself.
    if (first != Error::TargetExists || from == to || !SameFile(from, to))
        return first;
    const Path temporary = temporaryNameBeside(from);
    const Error away = renameOnce(from, temporary, calls);
    if (away != Error::None)
        return away;
    const Error back = renameOnce(temporary, to, calls);
    if (back != Error::None)
        renameOnce(temporary, from, calls);
    return back;
}

std::optional<Path> OrdinaryFileName(const Path &path)
{
    struct stat st;
    if (!statOrdinary(path, &st))
        return std::nullopt;
#ifdef __APPLE__
    struct attrlist request = {};
    request.bitmapcount = ATTR_BIT_MAP_COUNT;
    request.commonattr = ATTR_CMN_NAME;
    struct alignas(4)
    {
        u_int32_t length;
        attrreference_t name;
        char text[NAME_MAX * 3 + 1];
    } answer = {};
    if (::getattrlist(path.c_str(), &request, &answer, sizeof answer, FSOPT_NOFOLLOW) != 0)
        return std::nullopt;
    return Path(reinterpret_cast<const char *>(&answer.name) + answer.name.attr_dataoffset);
#else
    // On a case-sensitive folder the name asked for is the stored one. Asking for the name with
    // its letter case flipped tells the two kinds of folder apart without reading it.
    const Path name = nameOf(path);
    const Path flipped = flippedAsciiCase(name);
    if (flipped == name)
        return name;
    struct stat other;
    if (::stat((folderOf(path) + flipped).c_str(), &other) != 0 || !sameEntry(other, st))
        return name;
    return searchFolder(path, st);
#endif
}

bool IsOrdinaryFile(const Path &path)
{
    struct stat st;
    return statOrdinary(path, &st);
}

bool NameHidesFile(const Path &name)
{
    return !name.empty() && FirstCharacterHides(name.front());
}

long MaxNameLength(const Path &folder)
{
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? longest : NAME_MAX;
}

Folder::Folder(const Path &path) : m_path(path)
{
    if (!m_path.empty() && m_path.back() != '/')
        m_path += '/';
#ifdef O_PATH
    constexpr int Flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    do {
        m_fd = ::open(path.empty() ? "." : path.c_str(), Flags);
    } while (m_fd < 0 && errno == EINTR);
    const long longest = m_fd >= 0 ? ::fpathconf(m_fd, _PC_NAME_MAX) : -1;
    m_maxNameLength = longest > 0 ? longest : MaxNameLength(path);
}

Folder::~Folder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Folder::holds(const Path::value_type *name) const
{
    struct stat st;
    if (m_fd >= 0)
        return ::fstatat(m_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    return ::lstat((m_path + name).c_str(), &st) == 0;
}

int Folder::openOrdinary(const Path::value_type *name) const
{
    if (m_fd < 0)
        return -2;
    // The checks of statOrdinary, on the bare name: a look-up of one name, not of every folder
    // of the path again.
    if (name[0] == '\0' || FirstCharacterHides(name[0]))
        return -1;
    struct stat st;
    if (::fstatat(m_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return -1;
#ifdef __APPLE__
    if (st.st_flags & UF_HIDDEN)
        return -1;
#endif
    // As RawFile opens for reading: a pipe that took the file's place never blocks.
    int fd;
    do {
        fd = ::openat(m_fd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

long ReadStart(int fd, char *data, long size)
{
    long done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size_t(size - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += long(got);
    }
    return done;
}

long Folder::readStart(const Path::value_type *name, char *data, long size) const
{
    const int fd = openOrdinary(name);
    if (fd < 0)
        return fd;
    const long done = ReadStart(fd, data, size);
    ::close(fd);
    return done;
}

#endif

} // namespace NativeFs
