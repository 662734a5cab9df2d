// The Windows branch of the native file layer, in real folders under the user's temporary folder.
// Built with MinGW-w64 and run under Wine by run_under_wine.sh; Qt for Windows is not at hand, so
// a few lines of harness stand in for Qt Test. Every failed check prints one line on stderr, and
// any failure makes the exit status non-zero.

#include "util/nativefs.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

using NativeFs::Error;
using NativeFs::Path;

namespace {

int failures = 0;
std::string currentCase;

// Converts a wide path to UTF-8 for the failure lines on stderr: the first call only measures the
// needed bytes, the second fills a string of exactly that size. The explicit length leaves out any
// terminating zero, so the result holds none. An empty text returns before either call, so both
// calls always get at least one unit to convert.
std::string utf8(const Path &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// Gives each NativeFs error its name for the messages of CHECK_EQUAL; Other, and any value the
// switch does not list, both print "Other".
const char *describe(Error e)
{
    switch (e) {
    case Error::None:
        return "None";
    case Error::TargetExists:
        return "TargetExists";
    case Error::SourceMissing:
        return "SourceMissing";
    case Error::AccessDenied:
        return "AccessDenied";
    case Error::ReadOnly:
        return "ReadOnly";
    case Error::NameTooLong:
        return "NameTooLong";
    case Error::InvalidName:
        return "InvalidName";
    case Error::Replaced:
        return "Replaced";
    case Error::LinkLoop:
        return "LinkLoop";
    case Error::Other:
        break;
    }
    return "Other";
}

// Describes a look-up result from OrdinaryFileName: the found name in quotes, or "nothing" for an
// empty optional.
std::string describe(const std::optional<Path> &name)
{
    return name ? '"' + utf8(*name) + '"' : "nothing";
}

// Used for name lengths, so a wrong MaxNameLength prints both numbers.
std::string describe(long n)
{
    return std::to_string(n);
}

// Used for the yes-or-no answers of holds, EntryExists, SameFile and IsOrdinaryFile.
std::string describe(bool b)
{
    return b ? "true" : "false";
}

// What one entry of a folder holds: a file's bytes, and the attributes that matter here.
struct Content
{
    std::string bytes;
    DWORD attributes = 0;
    // Both bytes and attributes must match, so a rename that keeps the bytes but drops a hidden or
    // read-only flag still fails the listing check.
    bool operator==(const Content &o) const { return bytes == o.bytes && attributes == o.attributes; }
};
// Only these attributes take part in comparisons; list() masks off every other bit the system may
// set on an entry, so it cannot make two listings differ.
constexpr DWORD Kept =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
// A folder with no bytes; list() stores empty bytes for every folder, so a folder read back
// compares equal to this.
const Content FolderEntry{{}, FILE_ATTRIBUTE_DIRECTORY};

// Bare names, letter case as stored, to what each holds.
using Listing = std::map<Path, Content>;

// Renders a listing for a failure line, e.g. {"a.nsf": "another program's file" attributes 2} for
// a hidden file. A folder shows the word folder in place of bytes, and attributes appear only when
// some bit besides the folder bit is set.
std::string describe(const Listing &listing)
{
    std::string text = "{";
    for (const auto &[name, content] : listing) {
        // The text is longer than the opening brace only once an entry was written, so a comma
        // goes before every entry but the first.
        text += text.size() > 1 ? ", \"" : "\"";
        text += utf8(name) + "\"";
        if (content.attributes & FILE_ATTRIBUTE_DIRECTORY)
            text += " folder";
        else
            text += ": \"" + content.bytes + "\"";
        if (content.attributes & ~FILE_ATTRIBUTE_DIRECTORY)
            text += " attributes " + std::to_string(content.attributes);
    }
    return text + "}";
}

// Prints one FAIL line with the source position, the running case, the check's text and any
// detail, and counts it for main's exit status.
void report(const char *file, int line, const char *check, const std::string &detail)
{
    std::fprintf(stderr, "FAIL %s:%d [%s] %s%s\n", file, line, currentCase.c_str(), check, detail.c_str());
    ++failures;
}

// Evaluates each side once: a rename must not run again to describe its failure.
template <typename Actual, typename Expected>
bool checkEqual(const Actual &actual, const Expected &expected, const char *file, int line, const char *check)
{
    // Both arguments arrive already evaluated, so describing them on failure repeats no call.
    if (actual == expected)
        return true;
    // A describe overload must exist for each side's type; comparing a new kind of value needs one
    // added above.
    report(file, line, check, std::string(": got ") + describe(actual) + ", expected " + describe(expected));
    return false;
}

} // namespace

// Yields the condition's truth, so a test can write if (!CHECK(...)) return; and skip checks whose
// setup failed, while the failure is still reported with the condition's source text.
#define CHECK(condition) ((condition) ? true : (report(__FILE__, __LINE__, #condition, {}), false))
// The two stringised expressions join into one literal such as "dir.list() == c.after", which
// names the check on failure.
#define CHECK_EQUAL(actual, expected) checkEqual((actual), (expected), __FILE__, __LINE__, #actual " == " #expected)

namespace {

// CREATE_NEW makes the call fail when the name exists, so setting up a case never overwrites an
// entry. True only when every byte was written and the handle closed.
bool writeFile(const Path &path, const std::string &bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    // CloseHandle comes first in the expression, so the handle is closed even when the write
    // failed.
    return CloseHandle(h) && ok;
}

// Reads in 4096-byte pieces until ReadFile fails or reports zero bytes at the end. A file that
// cannot be opened reads as a visible marker text, so a listing comparison fails showing it.
std::string readFile(const Path &path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "(unreadable)";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

// Deletes depth first, then the folder itself. Failures are not returned; the TempFolder
// destructor checks afterwards that the folder is gone.
void removeTree(const Path &folder)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const Path name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const Path path = folder + L'\\' + name;
            // Clears read-only, hidden and system first, so the cases' flagged files and folders
            // can be deleted.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A link to a folder goes, not what it leads to.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW(path.c_str());
            else if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                RemoveDirectoryW(path.c_str());
            else
                removeTree(path);
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

// A new folder under the user's temporary folder, removed with all it holds.
class TempFolder
{
public:
    // Tries names made of the temporary folder, the process id and a rising serial until one can
    // be created; the loop moves on only while the name already exists, and any other failure ends
    // it for the check below.
    TempFolder()
    {
        // Shared by every TempFolder in the run, so each gets a new number, e.g. quorvin-1234-1,
        // then quorvin-1234-2.
        static unsigned serial = 0;
        wchar_t base[MAX_PATH + 1];
        // The length returned leaves out the terminating zero and is used to cut the buffer.
        const DWORD length = GetTempPathW(MAX_PATH + 1, base);
        const Path prefix = Path(base, length) + L"quorvin-" + std::to_wstring(GetCurrentProcessId()) + L'-';
        do
            m_path = prefix + std::to_wstring(++serial);
        while (!CreateDirectoryW(m_path.c_str(), nullptr) && GetLastError() == ERROR_ALREADY_EXISTS);
        // An empty path makes the destructor skip removal and its check; the failure is already
        // counted here.
        if (!CHECK(isFolder()))
            m_path.clear();
    }
    // Removes the tree and checks it is gone, so any entry a case left behind that cannot be
    // deleted counts as a failure.
    ~TempFolder()
    {
        if (m_path.empty())
            return;
        removeTree(m_path);
        // Whatever a case left behind that cannot go shows here.
        CHECK(GetFileAttributesW(m_path.c_str()) == INVALID_FILE_ATTRIBUTES);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const Path &path() const { return m_path; }
    // The path of a bare name in the folder, with either separator.
    Path operator()(const Path &name, wchar_t separator = L'\\') const
    {
        // Every backslash is swapped, those in the folder's path and in the name too: with '/',
        // the name nowhere\b.nsf becomes .../quorvin-1234-3/nowhere/b.nsf.
        Path path = m_path + L'\\' + name;
        for (wchar_t &c : path) {
            if (c == L'\\')
                c = separator;
        }
        return path;
    }

    // Creates each entry in key order: folders as folders, files with their bytes, then sets any
    // attributes besides the folder bit once the entry exists. Stops at the first failure and
    // returns false.
    bool make(const Listing &listing) const
    {
        for (const auto &[name, content] : listing) {
            const Path path = (*this)(name);
            const bool made = content.attributes & FILE_ATTRIBUTE_DIRECTORY ? CreateDirectoryW(path.c_str(), nullptr)
                                                                            : writeFile(path, content.bytes);
            if (!made || (content.attributes & ~FILE_ATTRIBUTE_DIRECTORY &&
                          !SetFileAttributesW(path.c_str(), content.attributes & ~FILE_ATTRIBUTE_DIRECTORY)))
                return false;
        }
        return true;
    }

    // Reads the folder back with names in their stored case, attributes masked to Kept and file
    // bytes read through a backslash path; folders get empty bytes. A folder that cannot be listed
    // gives an empty listing.
    Listing list() const
    {
        Listing listing;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((m_path + L"\\*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return listing;
        do {
            const Path name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const DWORD attributes = data.dwFileAttributes & Kept;
            listing[name] = {attributes & FILE_ATTRIBUTE_DIRECTORY ? std::string() : readFile((*this)(name)),
                             attributes};
        } while (FindNextFileW(h, &data));
        FindClose(h);
        return listing;
    }

private:
    bool isFolder() const
    {
        const DWORD attributes = GetFileAttributesW(m_path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    Path m_path;
};

// Umlaut and UmlautOtherCase differ only in letter case: Ü and ü, ñ and Ñ, nsf and NSF; the
// Japanese characters have no case.
const Path Umlaut = L"Ümlaut ñ 音楽.nsf";
const Path UmlautOtherCase = L"ümlaut Ñ 音楽.NSF";
// Song and Other hold different bytes, so a listing shows which file ended up under which name.
const std::string Song = "NESM\x1a song of a.nsf";
const std::string Other = "another program's file";
// Hidden and System hold Other's bytes, so only their attributes tell them apart.
const Content Hidden{Other, FILE_ATTRIBUTE_HIDDEN};
const Content System{Other, FILE_ATTRIBUTE_SYSTEM};

// Marks the cases run with forward slashes, so a failure line tells the two passes apart.
std::string caseName(const char *name, wchar_t separator)
{
    return std::string(name) + (separator == L'/' ? " (with '/')" : "");
}

// One rename: the folder before it, the names to rename from and to, the error RenameNoReplace
// must return, and the folder afterwards.
struct RenameCase
{
    const char *name;
    Listing before;
    Path from, to;
    Error expected;
    Listing after; // empty: as before
};

// Each case checks afterwards the whole folder, names and bytes, so a replaced or lost file shows.
void renamesWithoutReplacing()
{
    // A rename onto the same name must fail as TargetExists, while one that changes only the case
    // must succeed; a missing folder of the new name reports SourceMissing, and a read-only file
    // renames, keeping its flag.
    const std::vector<RenameCase> cases = {
        {"free name", {{L"a.nsf", {Song}}}, L"a.nsf", L"b.nsf", Error::None, {{L"b.nsf", {Song}}}},
        {"a file at the name", {{L"a.nsf", {Song}}, {L"b.nsf", {Other}}}, L"a.nsf", L"b.nsf", Error::TargetExists, {}},
        {"a file at the name in another case",
         {{L"a.nsf", {Song}}, {L"B.NSF", {Other}}},
         L"a.nsf",
         L"b.nsf",
         Error::TargetExists,
         {}},
        {"a hidden file at the name",
         {{L"a.nsf", {Song}}, {L"b.nsf", Hidden}},
         L"a.nsf",
         L"b.nsf",
         Error::TargetExists,
         {}},
        {"a system file at the name",
         {{L"a.nsf", {Song}}, {L"b.nsf", System}},
         L"a.nsf",
         L"b.nsf",
         Error::TargetExists,
         {}},
        {"a folder at the name",
         {{L"a.nsf", {Song}}, {L"b.nsf", FolderEntry}},
         L"a.nsf",
         L"b.nsf",
         Error::TargetExists,
         {}},
        {"the same name", {{L"a.nsf", {Song}}}, L"a.nsf", L"a.nsf", Error::TargetExists, {}},
        {"only the case changes", {{L"a.nsf", {Song}}}, L"a.nsf", L"A.nsf", Error::None, {{L"A.nsf", {Song}}}},
        {"only the case changes, beside another file",
         {{L"a.nsf", {Song}}, {L"b.nsf", {Other}}},
         L"a.nsf",
         L"A.NSF",
         Error::None,
         {{L"A.NSF", {Song}}, {L"b.nsf", {Other}}}},
        {"only the case of a hidden file changes",
         {{L"a.nsf", {Song, FILE_ATTRIBUTE_HIDDEN}}},
         L"a.nsf",
         L"A.nsf",
         Error::None,
         {{L"A.nsf", {Song, FILE_ATTRIBUTE_HIDDEN}}}},
        {"only the case of a non-ASCII letter changes",
         {{L"über.nsf", {Song}}},
         L"über.nsf",
         L"Über.nsf",
         Error::None,
         {{L"Über.nsf", {Song}}}},
        {"non-ASCII letters, only their case changes",
         {{Umlaut, {Song}}},
         Umlaut,
         UmlautOtherCase,
         Error::None,
         {{UmlautOtherCase, {Song}}}},
        {"to a name with non-ASCII letters", {{L"a.nsf", {Song}}}, L"a.nsf", Umlaut, Error::None, {{Umlaut, {Song}}}},
        {"from a name with non-ASCII letters", {{Umlaut, {Song}}}, Umlaut, L"b.nsf", Error::None, {{L"b.nsf", {Song}}}},
        {"a file with non-ASCII letters at the name, in another case",
         {{L"a.nsf", {Song}}, {Umlaut, {Other}}},
         L"a.nsf",
         UmlautOtherCase,
         Error::TargetExists,
         {}},
        {"the source is missing", {}, L"a.nsf", L"b.nsf", Error::SourceMissing, {}},
        {"the source is missing, the name taken", {{L"b.nsf", {Other}}}, L"a.nsf", L"b.nsf", Error::SourceMissing, {}},
        {"the source is missing, only the case differs",
         {{L"b.nsf", {Other}}},
         L"a.nsf",
         L"A.nsf",
         Error::SourceMissing,
         {}},
        {"the new name's folder is missing",
         {{L"a.nsf", {Song}}},
         L"a.nsf",
         L"nowhere\\b.nsf",
         Error::SourceMissing,
         {}},
        {"a name the system refuses", {{L"a.nsf", {Song}}}, L"a.nsf", L"b?.nsf", Error::InvalidName, {}},
        {"a read-only file",
         {{L"a.nsf", {Song, FILE_ATTRIBUTE_READONLY}}},
         L"a.nsf",
         L"b.nsf",
         Error::None,
         {{L"b.nsf", {Song, FILE_ATTRIBUTE_READONLY}}}},
    };
    // Each case runs twice, once with every separator a backslash and once with every one a
    // forward slash.
    for (const wchar_t separator : {L'\\', L'/'}) {
        for (const RenameCase &c : cases) {
            currentCase = caseName(c.name, separator);
            // A new folder for each case, so nothing one case leaves affects the next.
            TempFolder dir;
            if (!CHECK(dir.make(c.before)))
                continue;
            CHECK_EQUAL(NativeFs::RenameNoReplace(dir(c.from, separator), dir(c.to, separator)), c.expected);
            // An empty after means the failed rename must leave the folder exactly as before.
            CHECK_EQUAL(dir.list(), c.after.empty() ? c.before : c.after);
        }
    }
}

// A second name of the same file is a name taken, not a change of case.
void hardLinkAtTheName()
{
    // b.nsf is a second name of a.nsf's file, and B.nsf differs from it only in case, so the
    // rename must fail as TargetExists and not be taken for a case change of the same entry.
    currentCase = "a hard link of the file at the name";
    TempFolder dir;
    if (!CHECK(dir.make({{L"a.nsf", {Song}}})) ||
        !CHECK(CreateHardLinkW(dir(L"b.nsf").c_str(), dir(L"a.nsf").c_str(), nullptr)))
        return;
    CHECK(NativeFs::SameFile(dir(L"a.nsf"), dir(L"b.nsf")));
    CHECK_EQUAL(NativeFs::RenameNoReplace(dir(L"a.nsf"), dir(L"B.nsf")), Error::TargetExists);
    // Both names still exist and both hold the song's bytes.
    CHECK_EQUAL(dir.list(), (Listing{{L"a.nsf", {Song}}, {L"b.nsf", {Song}}}));
}

// The folder every look-up below asks in.
const Listing LookUpFolder = {
    {L"Song.nsf", {Song}},
    {L"hidden.nsf", Hidden},
    {L"system.nsf", System},
    {L"both.nsf", {Other, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}},
    {L"readonly.nsf", {Other, FILE_ATTRIBUTE_READONLY}},
    {L"folder.nsf", FolderEntry},
    {Umlaut, {Other}},
};

struct LookUpCase
{
    const char *name;
    Path asked;
    std::optional<Path> found;
};

// OrdinaryFileName must find a visible, non-folder entry whatever the case asked and return its
// stored name, and return nothing for hidden, system, folder, missing or wildcard names.
void findsOrdinaryFiles()
{
    // Names with * or ? would match Song.nsf if taken as patterns, e.g. S*.nsf; expecting nothing
    // checks they are taken literally. Read-only does not hide a file.
    const std::vector<LookUpCase> cases = {
        {"a file", L"Song.nsf", L"Song.nsf"},
        {"a file asked in lower case", L"song.nsf", L"Song.nsf"},
        {"a file asked in upper case", L"SONG.NSF", L"Song.nsf"},
        {"non-ASCII letters asked in another case", UmlautOtherCase, Umlaut},
        {"a read-only file", L"ReadOnly.nsf", L"readonly.nsf"},
        {"a hidden file", L"hidden.nsf", std::nullopt},
        {"a hidden file asked in another case", L"HIDDEN.nsf", std::nullopt},
        {"a system file", L"system.nsf", std::nullopt},
        {"a hidden system file", L"both.nsf", std::nullopt},
        {"a folder", L"folder.nsf", std::nullopt},
        {"a folder asked in another case", L"Folder.NSF", std::nullopt},
        {"nothing", L"missing.nsf", std::nullopt},
        {"a name with '*'", L"S*.nsf", std::nullopt},
        {"a name with '?'", L"Song.ns?", std::nullopt},
        {"a name with '<'", L"S<.nsf", std::nullopt},
        {"a name with '>'", L"Song.ns>", std::nullopt},
        {"a name with '\"'", L"Song\"nsf", std::nullopt},
        {"a file in a missing folder", L"missing\\Song.nsf", std::nullopt},
        {"a path that ends in a separator", L"folder.nsf\\", std::nullopt},
    };
    TempFolder dir;
    currentCase = "look-up folder";
    if (!CHECK(dir.make(LookUpFolder)))
        return;
    for (const wchar_t separator : {L'\\', L'/'}) {
        for (const LookUpCase &c : cases) {
            currentCase = caseName(c.name, separator);
            CHECK_EQUAL(NativeFs::OrdinaryFileName(dir(c.asked, separator)), c.found);
            // IsOrdinaryFile must agree with whether OrdinaryFileName found a name.
            CHECK_EQUAL(NativeFs::IsOrdinaryFile(dir(c.asked, separator)), c.found.has_value());
        }
    }
    // Write access: allowed for a plain file, AccessDenied for a read-only one, SourceMissing when
    // nothing is there.
    currentCase = "whether a file may be written";
    CHECK(NativeFs::WriteAccessOf(dir(L"Song.nsf")) == Error::None);
    CHECK(NativeFs::WriteAccessOf(dir(L"readonly.nsf")) == Error::AccessDenied);
    CHECK(NativeFs::WriteAccessOf(dir(L"missing.nsf")) == Error::SourceMissing);
    currentCase = "look-ups leave the folder as it was";
    // None of the look-ups may create, rename or change an entry.
    CHECK_EQUAL(dir.list(), LookUpFolder);
}

struct HoldsCase
{
    const char *name;
    Path asked;
    bool held;
};

// Unlike OrdinaryFileName, holds answers true for any entry at the name, hidden, system or folder
// alike, in any case; an empty name is held by no folder.
void foldersAnswerForNames()
{
    const std::vector<HoldsCase> cases = {
        {"a file", L"Song.nsf", true},
        {"a file asked in another case", L"sONG.nsf", true},
        {"non-ASCII letters asked in another case", UmlautOtherCase, true},
        {"a hidden file", L"hidden.nsf", true},
        {"a system file", L"system.nsf", true},
        {"a folder", L"folder.nsf", true},
        {"nothing", L"missing.nsf", false},
        {"an empty name", L"", false},
    };
    TempFolder dir;
    currentCase = "look-up folder";
    if (!CHECK(dir.make(LookUpFolder)))
        return;
    Path slashed = dir.path();
    for (wchar_t &c : slashed) {
        if (c == L'\\')
            c = L'/';
    }
    struct
    {
        const char *name;
        Path path;
    } openings[] = {{"", dir.path()}, {" (folder ends in '\\')", dir.path() + L'\\'}, {" (with '/')", slashed}};
    for (const auto &opening : openings) {
        const NativeFs::Folder folder(opening.path);
        currentCase = std::string("the folder's longest name") + opening.name;
        CHECK_EQUAL(folder.maxNameLength(), NativeFs::MaxNameLength(dir.path()));
        for (const HoldsCase &c : cases) {
            currentCase = c.name + std::string(opening.name);
            CHECK_EQUAL(folder.holds(c.asked.c_str()), c.held);
        }
    }
}

// Bare names are looked up in the current folder.
void currentFolder()
{
    // Makes the temporary folder current, checks that bare names resolve against it, and restores
    // the saved folder before comparing the listing.
    TempFolder dir;
    currentCase = "the current folder";
    wchar_t before[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, before);
    // A length above MAX_PATH would mean the buffer was too small for the saved folder, so it
    // could not be restored.
    if (!CHECK(dir.make(LookUpFolder)) || !CHECK(length > 0 && length <= MAX_PATH) ||
        !CHECK(SetCurrentDirectoryW(dir.path().c_str())))
        return;
    CHECK_EQUAL(NativeFs::OrdinaryFileName(L"song.NSF"), std::optional<Path>(L"Song.nsf"));
    CHECK_EQUAL(NativeFs::OrdinaryFileName(L"hidden.nsf"), std::optional<Path>());
    CHECK(NativeFs::Folder(L"").holds(L"SONG.nsf"));
    CHECK(!NativeFs::Folder(L"").holds(L"missing.nsf"));
    CHECK_EQUAL(NativeFs::MaxNameLength(L""), NativeFs::MaxNameLength(dir.path()));
    // A bare-name rename that changes only the case, in the current folder.
    CHECK_EQUAL(NativeFs::RenameNoReplace(L"Song.nsf", L"SONG.nsf"), Error::None);
    CHECK(SetCurrentDirectoryW(before));
    // The expected folder: Song.nsf replaced by SONG.nsf, with the same bytes, everything else
    // unchanged.
    Listing after = LookUpFolder;
    after.erase(L"Song.nsf");
    after[L"SONG.nsf"] = {Song};
    CHECK_EQUAL(dir.list(), after);
}

// A name of the longest length the folder takes is renamed to, one unit more is refused.
void nameLengthLimit()
{
    // The longest name is checked to lie in a sensible range before it sizes the test names.
    TempFolder dir;
    currentCase = "the longest name";
    const long longest = NativeFs::MaxNameLength(dir.path());
    if (!CHECK(longest >= 12 && longest < 100000) || !CHECK(dir.make({{L"a.nsf", {Song}}})))
        return;
    // longest - 4 letters plus ".nsf" make exactly the longest length, e.g. 251 n's and .nsf for
    // 255 units.
    const Path atLimit = Path(size_t(longest - 4), L'n') + L".nsf";
    CHECK_EQUAL(NativeFs::RenameNoReplace(dir(L"a.nsf"), dir(atLimit)), Error::None);
    CHECK_EQUAL(dir.list(), (Listing{{atLimit, {Song}}}));
    currentCase = "a name one unit too long";
    // One more leading letter makes longest + 1 units, which must be refused as NameTooLong and
    // leave the file where it was.
    CHECK_EQUAL(NativeFs::RenameNoReplace(dir(atLimit), dir(L'n' + atLimit)), Error::NameTooLong);
    CHECK_EQUAL(dir.list(), (Listing{{atLimit, {Song}}}));
}

// Only attributes hide a file here, never the first character of its name.
void namesDoNotHide()
{
    // Dot, tilde and empty names included: none of them hides a file on this branch.
    for (const Path name : {L".nsf", L".hidden", L"a.nsf", L"~a.nsf", L""}) {
        currentCase = "name \"" + utf8(name) + '"';
        CHECK(!NativeFs::NameHidesFile(name));
    }
    currentCase = "a leading '.'";
    CHECK(!NativeFs::FirstCharacterHides(L'.'));
}

struct EntryCase
{
    const char *name;
    Path asked;
    bool exists;
    bool sameAsSong;
};

// EntryExists counts any entry, whatever its flags, in any case; SameFile is true only for names
// that reach Song.nsf's own file.
void entriesAndIdentity()
{
    // The Umlaut file exists but is another file, so it is not the same as Song.nsf.
    const std::vector<EntryCase> cases = {
        {"a file", L"Song.nsf", true, true},
        {"a file asked in another case", L"SONG.nsf", true, true},
        {"a hidden file", L"hidden.nsf", true, false},
        {"a folder", L"folder.nsf", true, false},
        {"non-ASCII letters asked in another case", UmlautOtherCase, true, false},
        {"nothing", L"missing.nsf", false, false},
    };
    TempFolder dir;
    currentCase = "look-up folder";
    if (!CHECK(dir.make(LookUpFolder)))
        return;
    for (const EntryCase &c : cases) {
        currentCase = c.name;
        CHECK_EQUAL(NativeFs::EntryExists(dir(c.asked)), c.exists);
        CHECK_EQUAL(NativeFs::SameFile(dir(c.asked), dir(L"Song.nsf")), c.sameAsSong);
    }
    currentCase = "an empty path";
    CHECK(!NativeFs::EntryExists(L""));
}

// Which file a name leads to, as an undo and a header write check it: the same across a rename,
// another one once the file was replaced; a name's case variant is the same entry, a hard link
// another entry of the same file.
void identityOfFiles()
{
    // a.nsf also gets a hard link, so an entry and a file can be told apart.
    TempFolder dir;
    currentCase = "identity folder";
    if (!CHECK(dir.make({{L"a.nsf", {Song}}, {L"other.nsf", {Other}}, {L"folder", FolderEntry}})) ||
        !CHECK(CreateHardLinkW(dir(L"link.nsf").c_str(), dir(L"a.nsf").c_str(), nullptr)))
        return;
    // Taken before the rename below, so the later checks compare against the file as it was first
    // found.
    const NativeFs::EntryState a = NativeFs::StateOf(dir(L"a.nsf"));
    currentCase = "a file";
    CHECK(a.entry.known());
    // For a plain file under its only looked-up name, the file's identity equals the entry's.
    CHECK(a.file == a.entry);
    currentCase = "the same file asked in another case";
    CHECK(NativeFs::StateOf(dir(L"A.NSF")).file == a.file);
    // A case variant reaches the same entry; the hard link reaches the same file but through
    // another entry.
    CHECK(NativeFs::SameEntry(dir(L"a.nsf"), dir(L"A.NSF")));
    currentCase = "a hard link of it";
    CHECK(NativeFs::StateOf(dir(L"link.nsf")).file == a.file);
    CHECK(!NativeFs::SameEntry(dir(L"a.nsf"), dir(L"link.nsf")));
    currentCase = "another file";
    CHECK(NativeFs::StateOf(dir(L"other.nsf")).file != a.file);
    currentCase = "a folder leads to no file";
    // A folder is an entry but leads to no file.
    CHECK(!NativeFs::StateOf(dir(L"folder")).file.known());
    currentCase = "nothing";
    CHECK(!NativeFs::StateOf(dir(L"missing.nsf")).entry.known());
    currentCase = "the same file after a rename";
    // A rename keeps the file's identity under its new name.
    CHECK_EQUAL(NativeFs::RenameNoReplace(dir(L"a.nsf"), dir(L"b.nsf")), Error::None);
    CHECK(NativeFs::StateOf(dir(L"b.nsf")).file == a.file);
    currentCase = "another file at the old name";
    // CREATE_NEW succeeds because a.nsf is free after the rename; the new file must get another
    // identity.
    CHECK(writeFile(dir(L"a.nsf"), "data"));
    CHECK(NativeFs::StateOf(dir(L"a.nsf")).file != a.file);
    currentCase = "why a path cannot be read";
    // ProblemOf tells why a path cannot be read: nothing wrong for the renamed file, Missing for
    // no entry, Folder for a folder.
    CHECK(NativeFs::ProblemOf(dir(L"b.nsf")) == NativeFs::Problem::None);
    CHECK(NativeFs::ProblemOf(dir(L"missing.nsf")) == NativeFs::Problem::Missing);
    CHECK(NativeFs::ProblemOf(dir(L"folder")) == NativeFs::Problem::Folder);
}

} // namespace

// Runs every group in turn; each makes its own folders, and failures add up across all of them.
// Any failure gives exit status 1.
int main()
{
    renamesWithoutReplacing();
    hardLinkAtTheName();
    findsOrdinaryFiles();
    foldersAnswerForNames();
    currentFolder();
    nameLengthLimit();
    namesDoNotHide();
    entriesAndIdentity();
    identityOfFiles();
    if (failures != 0) {
        std::fprintf(stderr, "tst_nativefs_windows: FAILED\n");
        return 1;
    }
    std::printf("tst_nativefs_windows: passed\n");
    return 0;
}
