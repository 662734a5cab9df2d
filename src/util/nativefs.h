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
    Other,
};

// Renames a file and never replaces anything at the new name, also when something appears there
// between a caller's check and the rename. A rename that changes only the letter case of the name
// works on case-insensitive file systems too; a new name that already leads to the file (its own
// name, or another hard link of it) is taken. On failure the file keeps its old name.
Error RenameNoReplace(const Path &from, const Path &to);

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
    // Reads up to size bytes from the start of the ordinary file of that bare name, as a read
    // by path does after the look-up of an ordinary file: bytes read, -1 when the name is no
    // ordinary file or cannot be read, -2 when the folder could not be opened (read by path).
    long readStart(const Path::value_type *name, char *data, long size) const;
#ifndef _WIN32
    // The ordinary file of that bare name, looked up and then opened for reading without waiting:
    // a descriptor, -1 when it is no ordinary file or cannot be opened, -2 when the folder could
    // not be opened (open by path).
    int openOrdinary(const Path::value_type *name) const;
#endif

private:
    Path m_path; // with a separator at the end, or empty for the current folder
#ifndef _WIN32
    int m_fd = -1;
#endif
    long m_maxNameLength = 255;
};

#ifndef _WIN32
// Reads up to size bytes from the start of an open file: bytes read, or -1.
long ReadStart(int fd, char *data, long size);

// The system calls the rename tries in turn, each returning 0 or -1 with errno set. Tests replace
// them to act like file systems that lack the no-replace rename or hard links.
struct RenameCalls
{
    int (*renameNoReplace)(const char *from, const char *to);
    int (*link)(const char *from, const char *to);
    int (*rename)(const char *from, const char *to);
};
const RenameCalls &SystemRenameCalls();
Error RenameNoReplace(const Path &from, const Path &to, const RenameCalls &calls);
#endif

} // namespace NativeFs
