// The native file layer on Windows: wide-character paths, MoveFileExW, handles and attributes.

#include "util/nativefs_p.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace NativeFs {

using namespace Detail;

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

bool SameEntry(const Path &a, const Path &b)
{
    return SameFile(a, b) && equalIgnoringCase(nameOf(a), nameOf(b));
}

bool EntryExists(const Path &path)
{
    return usable(path) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    return {info.dwVolumeSerialNumber,
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace

Error LastError()
{
    return errorOf(GetLastError());
}

EntryState StateOf(const Path &path)
{
    EntryState state;
    BY_HANDLE_FILE_INFORMATION info;
    if (!usable(path) || !entryInformation(path, false, info))
        return state;
    state.entry = identityOf(info);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !entryInformation(path, true, info))
        return state;
    if (!(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        state.file = identityOf(info);
    return state;
}

Error WriteAccessOf(const Path &path)
{
    if (!usable(path))
        return Error::InvalidName;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return errorOf(GetLastError());
    return attributes & FILE_ATTRIBUTE_READONLY ? Error::AccessDenied : Error::None;
}

Problem ProblemOf(const Path &path)
{
    if (!usable(path))
        return Problem::Missing;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return Problem::Missing;
        case ERROR_ACCESS_DENIED:
            return Problem::AccessDenied;
        case ERROR_FILENAME_EXCED_RANGE:
            return Problem::PathTooLong;
        case ERROR_CANT_RESOLVE_FILENAME:
            return Problem::LinkLoop;
        default:
            return Problem::Other;
        }
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Problem::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return Problem::NotRegular;
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        return Problem::Hidden;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        BY_HANDLE_FILE_INFORMATION target;
        if (!entryInformation(path, true, target))
            return Problem::DanglingLink;
        if (target.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return Problem::Folder;
    }
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED ? Problem::Unreadable : Problem::Other;
    CloseHandle(h);
    return Problem::None;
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

bool Folder::writable() const
{
    if (m_writable < 0) {
        // Windows says little of a folder's permissions without opening a handle for writing; a
        // read-only volume it does tell.
        wchar_t root[MAX_PATH + 1];
        DWORD flags = 0;
        const Path where = m_path.empty() ? Path(L".\\") : m_path;
        m_readOnly = GetVolumePathNameW(where.c_str(), root, MAX_PATH + 1) &&
                     GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
                     (flags & FILE_READ_ONLY_VOLUME);
        m_writable = m_readOnly ? 0 : 1;
    }
    return m_writable == 1;
}

bool Folder::readOnly() const
{
    writable();
    return m_readOnly;
}

bool Folder::foldsCase(const Path::value_type *) const
{
    // Windows compares names without case, whatever the file system could do.
    return true;
}

bool Folder::holds(const Path::value_type *name) const
{
    // An empty name would ask for the folder itself.
    return *name && GetFileAttributesW((m_path + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace NativeFs
