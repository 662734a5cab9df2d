// The native file layer on Linux, macOS and other Unix systems: byte paths and POSIX calls, with
// the few macOS differences (renamex_np, the hidden flag, getattrlist) inside.

#include "util/nativefs_p.h"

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

namespace NativeFs {

using namespace Detail;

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

} // namespace NativeFs
