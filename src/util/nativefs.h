#pragma once

// The few file-system calls that differ between systems, without Qt: the rename that never
// replaces, the look-up of an ordinary file and the limits of a name. Kept apart so that each
// system's branch builds and is tested on its own (the Windows one with MinGW under Wine).

#include <optional>
#include <string>

namespace NativeFs {

#ifdef _WIN32
// UTF-16; '\\' and '/' both separate.
using Path = std::wstring;
#else
// Bytes in the file-name encoding; '/' separates.
using Path = std::string;
#endif

enum class Error {
    None,
    TargetExists,  // something already holds the new name
    SourceMissing, // the file or its folder is gone
    AccessDenied,  // no permission, or the file is in use
    ReadOnly,      // the file system is mounted read-only
    NameTooLong,
    InvalidName, // empty, or the system refuses the characters
    Replaced,    // the path no longer names the file it named: another program acted meanwhile
    LinkLoop,    // too many levels of symbolic links
    Other,
};

// Which file a path leads to: device and inode (on Windows the volume and file index). Names
// change; this does not, for as long as the file exists.
struct FileIdentity
{
    unsigned long long device = 0;
    unsigned long long inode = 0;

    bool known() const { return device != 0 || inode != 0; }
    friend bool operator==(const FileIdentity &a, const FileIdentity &b)
    {
        return a.device == b.device && a.inode == b.inode;
    }
    friend bool operator!=(const FileIdentity &a, const FileIdentity &b) { return !(a == b); }
};

// What a path holds at this moment.
struct EntryState
{
    FileIdentity entry; // the entry itself, a link not followed; unknown when nothing is there
    FileIdentity file;  // the regular file it leads to (itself, or a link's target); else unknown
};
EntryState StateOf(const Path &path);

// Why a path cannot be read as a file, as the system says it; None when it names an ordinary file
// that opens for reading.
enum class Problem {
    None,
    Missing,      // no such file or folder (also a folder on the way that is not one)
    AccessDenied, // a folder on the way cannot be searched
    PathTooLong,
    LinkLoop,
    DanglingLink,
    Folder,
    NotRegular, // a device, pipe or socket
    Hidden,
    Unreadable, // no permission to read it
    Other,
};
Problem ProblemOf(const Path &path);

// The error of the last system call of this thread that failed (errno; GetLastError on Windows).
Error LastError();

// Renames a file and never replaces anything at the new name, also when something appears there
// between a caller's check and the rename. A rename that changes only the letter case of the name
// works on case-insensitive file systems too; a new name that already leads to the file (its own
// name, or another hard link of it) is taken. On failure the file keeps its old name.
Error RenameNoReplace(const Path &from, const Path &to);

// Whether this user may open the file for writing, as far as can be told without opening it: None,
// ReadOnly (its file system is mounted read-only), AccessDenied (its permissions; on Windows its
// read-only attribute), SourceMissing, or what else the system says. A write may still fail where
// the system tells only then (a file in use on Windows).
Error WriteAccessOf(const Path &path);

// A regular file that is not hidden (Unix: a name starting with '.', macOS also the hidden flag;
// Windows: the hidden or system attribute), and its name as stored, which differs from the asked
// name in letter case on a case-insensitive file system. Folders, devices, sockets and dangling
// links count as missing.
std::optional<Path> OrdinaryFileName(const Path &path);
bool IsOrdinaryFile(const Path &path);

// True when the system hides a file of that bare name from listings (a leading '.' on Unix);
// never on Windows, where only attributes hide. Only the first character decides.
constexpr bool FirstCharacterHides(Path::value_type first)
{
#ifdef _WIN32
    return (void)first, false;
#else
    return first == '.';
#endif
}
bool NameHidesFile(const Path &name);

// The longest bare name the folder's file system takes, in Path units (bytes on Unix, UTF-16
// units on Windows).
long MaxNameLength(const Path &folder);

// True when something (file, folder, link, dangling or not) holds that path.
bool EntryExists(const Path &path);

// True when both paths name one file (the same entry or hard links of it).
bool SameFile(const Path &a, const Path &b);
// True when both paths lead to the very same directory entry, as a name and its case variant do
// in a case-insensitive folder; false for two hard links of one file.
bool SameEntry(const Path &a, const Path &b);

// One folder, opened once for many look-ups of bare names in it: a look-up then costs the name
// alone, not the walk down the whole path.
class Folder
{
public:
    explicit Folder(const Path &path);
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // The longest bare name its file system takes, in Path units.
    long maxNameLength() const { return m_maxNameLength; }
    // True when something (file, folder, link, dangling or not) holds the bare name.
    bool holds(const Path::value_type *name) const;
    // True when the folder takes new names: its file system is not mounted read-only and this user
    // may write and search it. Asked once.
    bool writable() const;
    // True when its file system is mounted read-only (so it is not writable either).
    bool readOnly() const;
    // True when the folder's file system compares names without letter case. Asked once, by
    // looking up existingName, a name the folder holds, in another case; a name without letters
    // tells nothing, and the question is asked again with the next.
    bool foldsCase(const Path::value_type *existingName) const;
#ifndef _WIN32
    // The ordinary file of that bare name, looked up and then opened for reading without waiting:
    // a descriptor, -1 when it is no ordinary file or cannot be opened, -2 when the folder could
    // not be opened (open by path). identity, when asked for, is the opened file's.
    int openOrdinary(const Path::value_type *name, FileIdentity *identity = nullptr) const;
    // The regular file the bare name leads to now (a link followed); unknown when none.
    FileIdentity fileIdentity(const Path::value_type *name) const;
#endif

private:
    Path m_path; // with a separator at the end, or empty for the current folder
#ifndef _WIN32
    int m_fd = -1;
#endif
    long m_maxNameLength = 255;
    mutable signed char m_writable = -1;  // unknown, no, yes
    mutable bool m_readOnly = false;
    mutable signed char m_foldsCase = -1; // unknown, no, yes
};

#ifndef _WIN32
// Reads up to size bytes at offset of an open file: bytes read (fewer only where the file ends),
// or -1.
long ReadAt(int fd, long long offset, char *data, long size);
// One read at offset: fewer bytes than asked for where the file ends (or where the system gives
// fewer at once), or -1. A file shorter than size costs no second call to find its end.
long ReadOnce(int fd, long long offset, char *data, long size);
// The open file's size now, or -1.
long long SizeOf(int fd);
// The file an open descriptor reads; unknown when it is no regular file.
FileIdentity IdentityOf(int fd);

// The system calls the rename tries in turn, each returning 0 or -1 with errno set. Tests replace
// them to act like file systems that lack the no-replace rename or hard links, and to act as
// another program would at the moment the new name is reserved.
struct RenameCalls
{
    int (*renameNoReplace)(const char *from, const char *to);
    int (*link)(const char *from, const char *to);
    int (*rename)(const char *from, const char *to);
    void (*reserved)(const char *to); // after the placeholder is made; may be null
};
const RenameCalls &SystemRenameCalls();
Error RenameNoReplace(const Path &from, const Path &to, const RenameCalls &calls);
#endif

} // namespace NativeFs
