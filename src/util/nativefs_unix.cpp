// The native file layer on Linux, macOS and other Unix systems: byte paths and POSIX calls, with
// the few macOS differences (renamex_np, the hidden flag, getattrlist) inside.

#include "util/nativefs_p.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
    case ELOOP:
        return Error::LinkLoop;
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

FileIdentity identityOf(const struct stat &st)
{
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// Where neither the no-replace rename nor hard links exist (many FUSE and network mounts): an
// exclusive create reserves the name, and the plain rename may then replace only that placeholder
// of ours. It has no permissions, so that other users' programs cannot open it, and right before
// the rename it must still be ours, empty and untouched; between that check and the rename
// nothing more can be checked.
Error renameOverPlaceholder(const Path &from, const Path &to, const RenameCalls &calls)
{
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0)
        return errorOf(errno);
    int fd;
    do {
        fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errorOf(errno);
    struct stat placeholder;
    const bool known = ::fstat(fd, &placeholder) == 0;
    if (calls.reserved)
        calls.reserved(to.c_str());
    const auto untouched = [&](const struct stat &now) {
        return sameEntry(now, placeholder) && now.st_size == 0 && (now.st_mode & 07777) == 0;
    };
    struct stat now;
    // Anything else at the name now, or something written into it, belongs to another program.
    const bool stillOurs = known && ::lstat(to.c_str(), &now) == 0 && untouched(now);
    int result = -1;
    int code = EEXIST;
    if (stillOurs) {
        // The file to rename must still be the one asked for, or the rename would take another.
        struct stat fromNow;
        if (::lstat(from.c_str(), &fromNow) != 0) {
            code = errno;
        } else if (!sameEntry(fromNow, source)) {
            code = 0;
        } else {
            result = calls.rename(from.c_str(), to.c_str());
            code = errno;
        }
    }
    if (result != 0 && known && ::lstat(to.c_str(), &now) == 0 && untouched(now))
        ::unlink(to.c_str());
    ::close(fd);
    if (result == 0)
        return Error::None;
    return code == 0 ? Error::Replaced : errorOf(code);
}

// Where hard links exist but no no-replace rename: a link fails when the name is taken. The old
// name goes only while it still is the linked file: had another program put a file there
// meanwhile, unlinking it would lose that file, so both names stay.
Error renameByLink(const Path &from, const Path &to, const RenameCalls &calls, bool *unsupportedLink)
{
    *unsupportedLink = false;
    struct stat source;
    if (::lstat(from.c_str(), &source) != 0)
        return errorOf(errno);
    if (calls.link(from.c_str(), to.c_str()) != 0) {
        const int code = errno;
        *unsupportedLink = unsupported(code) || code == EPERM || code == EMLINK;
        return errorOf(code);
    }
    struct stat linked;
    struct stat fromNow;
    if (::lstat(to.c_str(), &linked) != 0 || ::lstat(from.c_str(), &fromNow) != 0 || !sameEntry(linked, source) ||
        !sameEntry(fromNow, source))
        return Error::Replaced;
    if (::unlink(from.c_str()) == 0)
        return Error::None;
    const int code = errno;
    struct stat toNow;
    if (::lstat(to.c_str(), &toNow) == 0 && sameEntry(toNow, source))
        ::unlink(to.c_str());
    return errorOf(code);
}

Error renameOnce(const Path &from, const Path &to, const RenameCalls &calls)
{
    if (calls.renameNoReplace(from.c_str(), to.c_str()) == 0)
        return Error::None;
    if (!unsupported(errno))
        return errorOf(errno);
    bool noLinks = false;
    const Error linked = renameByLink(from, to, calls, &noLinks);
    if (!noLinks)
        return linked;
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
    static const RenameCalls calls{systemRenameNoReplace, systemLink, systemRename, nullptr};
    return calls;
}

bool SameEntry(const Path &from, const Path &to)
{
    struct stat a, b;
    if (::lstat(from.c_str(), &a) != 0 || ::lstat(to.c_str(), &b) != 0 || !sameEntry(a, b))
        return false;
    if (a.st_nlink <= 1)
        return true;
    // Several links: the folder lists the new name itself only when it is an entry of its own.
    Path folder = folderOf(to);
    if (folder.empty())
        folder = "./";
    DIR *d = ::opendir(folder.c_str());
    if (!d)
        return false;
    const Path name = nameOf(to);
    bool listed = false;
    while (const dirent *e = ::readdir(d)) {
        if (name == e->d_name) {
            listed = true;
            break;
        }
    }
    ::closedir(d);
    return !listed;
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

Error LastError()
{
    return errorOf(errno);
}

EntryState StateOf(const Path &path)
{
    EntryState state;
    struct stat st;
    if (!usable(path) || ::lstat(path.c_str(), &st) != 0)
        return state;
    state.entry = identityOf(st);
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
        return state;
    if (S_ISREG(st.st_mode))
        state.file = identityOf(st);
    return state;
}

Problem ProblemOf(const Path &path)
{
    const auto problemOf = [](int code) {
        switch (code) {
        case ENOENT:
        case ENOTDIR:
            return Problem::Missing;
        case EACCES:
            return Problem::AccessDenied;
        case ENAMETOOLONG:
            return Problem::PathTooLong;
        case ELOOP:
            return Problem::LinkLoop;
        default:
            return Problem::Other;
        }
    };
    if (path.empty() || path.find('\0') != Path::npos)
        return Problem::Missing;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return problemOf(errno);
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? Problem::DanglingLink : problemOf(errno);
    if (S_ISDIR(st.st_mode))
        return Problem::Folder;
    if (!S_ISREG(st.st_mode))
        return Problem::NotRegular;
    const size_t start = nameStart(path);
    if (start < path.size() && FirstCharacterHides(path[start]))
        return Problem::Hidden;
#ifdef __APPLE__
    if (st.st_flags & UF_HIDDEN)
        return Problem::Hidden;
#endif
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return errno == EACCES ? Problem::Unreadable : problemOf(errno);
    return Problem::None;
}

Error WriteAccessOf(const Path &path)
{
    if (!usable(path))
        return Error::InvalidName;
    // As the open for writing decides it: the effective user, and EROFS on a read-only mount.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? Error::None : errorOf(errno);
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
    // On a case-insensitive file system a new name that differs only in letter case "exists": it
    // is the file itself. A hard link of the file under another name is a taken name.
    if (first != Error::TargetExists || from == to || !SameEntry(from, to))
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

int Folder::openOrdinary(const Path::value_type *name, FileIdentity *identity) const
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
    if (fd < 0)
        return -1;
    // The file read is the one opened, whatever the name held a moment before.
    if (identity) {
        *identity = IdentityOf(fd);
        if (!identity->known()) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

FileIdentity Folder::fileIdentity(const Path::value_type *name) const
{
    struct stat st;
    const int found = m_fd >= 0 ? ::fstatat(m_fd, name, &st, 0) : ::stat((m_path + name).c_str(), &st);
    return found == 0 && S_ISREG(st.st_mode) ? identityOf(st) : FileIdentity();
}

bool Folder::writable() const
{
    if (m_writable < 0) {
        const char *where = m_path.empty() ? "." : m_path.c_str();
        struct statvfs fs;
        m_readOnly = ::statvfs(where, &fs) == 0 && (fs.f_flag & ST_RDONLY);
        m_writable = !m_readOnly && ::faccessat(AT_FDCWD, where, W_OK | X_OK, AT_EACCESS) == 0 ? 1 : 0;
    }
    return m_writable == 1;
}

bool Folder::readOnly() const
{
    writable();
    return m_readOnly;
}

bool Folder::foldsCase(const Path::value_type *existingName) const
{
    if (m_foldsCase >= 0)
        return m_foldsCase == 1;
#ifdef __APPLE__
    if (m_fd >= 0) {
        const long sensitive = ::fpathconf(m_fd, _PC_CASE_SENSITIVE);
        if (sensitive >= 0) {
            m_foldsCase = sensitive == 0 ? 1 : 0;
            return m_foldsCase == 1;
        }
    }
#endif
    const Path name = existingName;
    Path flipped = name;
    for (char &c : flipped) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    if (flipped == name)
        return false;
    struct stat asked, other;
    const auto look = [this](const Path &n, struct stat *st) {
        return m_fd >= 0 ? ::fstatat(m_fd, n.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0
                         : ::lstat((m_path + n).c_str(), st) == 0;
    };
    if (!look(name, &asked))
        return false;
    m_foldsCase = look(flipped, &other) && sameEntry(asked, other) ? 1 : 0;
    return m_foldsCase == 1;
}

long ReadAt(int fd, long long offset, char *data, long size)
{
    long done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size_t(size - done), off_t(offset + done));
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

long ReadOnce(int fd, long long offset, char *data, long size)
{
    ssize_t got;
    do {
        got = ::pread(fd, data, size_t(size), off_t(offset));
    } while (got < 0 && errno == EINTR);
    return long(got);
}

long long SizeOf(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

FileIdentity IdentityOf(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? identityOf(st) : FileIdentity();
}

} // namespace NativeFs
