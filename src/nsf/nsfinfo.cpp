/*
 * Turns a path, a descriptor or already-read first bytes into an NsfInfo and optional NsfDetails.
 * Most files take the fast path: the first 124 bytes carry the NSF signature and no sign of
 * chunks, so FillNsfInfo decodes the header texts straight into the caller's strings. Other files
 * go through NsfChunkReader, fed by an NsfFileAccess adapter over a RawFile or a Unix descriptor
 * with reads of about 4 KiB. ReadNsfInfo opens by path, while NsfReader keeps one opened folder
 * and opens each file by its bare name in it, falling back to the path read when the folder cannot
 * be used.
 */
#include "nsf/nsfinfo.h"

#include "nsf/nsfchunkedit.h"
#include "nsf/nsfchunks.h"
#include "nsf/nsfheader.h"
#include "util/codepage.h"
#include "util/nativepath.h"
#include "util/rawfile.h"

#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

bool NsfHeader::HasSignature(const char *bytes, qint64 size)
{
    // Fewer than five bytes never match; otherwise all five signature bytes are compared.
    if (size < qint64(sizeof Signature))
        return false;
    for (size_t i = 0; i < sizeof Signature; ++i) {
        if (bytes[i] != Signature[i])
            return false;
    }
    return true;
}

namespace {

// Trailing blanks and NULs go; a NUL inside the text becomes a blank, so the junk some
// rippers leave after the first NUL stays visible.
qsizetype headerTextSize(const char *field)
{
    // Scans back from the 32nd byte: a field "Title" followed by NULs gives 5, and one of all
    // blanks gives 0.
    qsizetype size = NsfHeader::TextFieldSize;
    while (size > 0 && (field[size - 1] == ' ' || field[size - 1] == '\0'))
        --size;
    return size;
}

// The same text, in place of what text held.
void headerText(const char *field, QString &text)
{
    const qsizetype size = headerTextSize(field);
    // The string is sized to one character per byte and decoded into its own storage, so the text
    // lands in the caller's string.
    text.resize(size);
    DecodeHeaderText(field, size, text.data());
    // Runs only over the trimmed bytes: "Ab\0xy" keeps its inner NUL, which then shows as "Ab xy".
    if (std::memchr(field, 0, size_t(size)))
        text.replace(QChar(0), QLatin1Char(' '));
}

} // namespace

void ClearNsfInfo(NsfInfo &info)
{
    // Path is left untouched, so the file to read survives the reset.
    info.Title.clear();
    info.Copyright.clear();
    info.Artist.clear();
    info.SongCount = 0;
    info.ChipFlags = 0;
}

bool FillNsfInfo(NsfInfo &info, const char *header, qint64 got)
{
    // Requires exactly ReadSize (124) bytes; callers pass that count once they have at least that
    // many.
    if (got != NsfHeader::ReadSize || !NsfHeader::HasSignature(header, got))
        return false;
    info.SongCount = static_cast<unsigned char>(header[NsfHeader::SongCountOffset]);
    // Into the strings the caller passes again and again: three allocations a file cost as
    // much as the look-up of its name.
    headerText(header + NsfHeader::TitleOffset, info.Title);
    headerText(header + NsfHeader::ArtistOffset, info.Artist);
    headerText(header + NsfHeader::CopyrightOffset, info.Copyright);
    info.ChipFlags = static_cast<unsigned char>(header[NsfHeader::ChipFlagsOffset]);
    return true;
}

QString NsfFormName(NsfForm form)
{
    switch (form) {
    case NsfForm::Nsf:
        break;
    case NsfForm::Nsf2:
        return QStringLiteral("NSF2");
    case NsfForm::Nsfe:
        return QStringLiteral("NSFe");
    }
    // NsfForm::Nsf and any value outside the enum both give "NSF".
    return QStringLiteral("NSF");
}

bool NsfHeader::MayHoldChunks(const char *first, qint64 got)
{
    constexpr qint64 VersionOffset = 0x05;
    constexpr qint64 ProgramLengthOffset = 0x7D;
    // The NESM signature is not checked here; headerAlone pairs this with HasSignature.
    if (got >= 4 && std::memcmp(first, "NSFE", 4) == 0)
        return true;
    if (got > VersionOffset && first[VersionOffset] == 2)
        return true;
    // A nonzero program length needs all 128 header bytes, so a file of 124 to 127 bytes counts as
    // having none.
    return got >= ProgramLengthOffset + 3 && (first[ProgramLengthOffset] != 0 || first[ProgramLengthOffset + 1] != 0 ||
                                              first[ProgramLengthOffset + 2] != 0);
}

namespace {

void clearDetails(NsfDetails *details)
{
    if (!details)
        return;
    details->Form = NsfForm::Nsf;
    details->TextsInChunks = false;
    details->SongTitles.clear();
}

// Nearly every file is an NSF header alone, and reads as it always did, without a look at the
// file's size.
bool headerAlone(const char *first, qint64 got)
{
    // Anything short, unsigned or possibly chunked goes to NsfChunkReader, which also reports
    // NotNsf for short or foreign files.
    return got >= NsfHeader::ReadSize && NsfHeader::HasSignature(first, got) && !NsfHeader::MayHoldChunks(first, got);
}

class RawFileAccess final : public NsfFileAccess
{
public:
    explicit RawFileAccess(RawFile &file) : m_file(file) {}
    qint64 size() override { return m_file.currentSize(); }
    qint64 readAt(qint64 offset, char *data, qint64 size) override { return m_file.readAt(offset, data, size); }

private:
    RawFile &m_file;
};

#ifdef Q_OS_UNIX
class DescriptorAccess final : public NsfFileAccess
{
public:
    explicit DescriptorAccess(int fd) : m_fd(fd) {}
    qint64 size() override { return NativeFs::SizeOf(m_fd); }
    qint64 readAt(qint64 offset, char *data, qint64 size) override
    {
        return NativeFs::ReadAt(m_fd, offset, data, long(size));
    }

private:
    int m_fd;
};
#endif

} // namespace

bool ReadNsfFile(NsfInfo &info, NsfDetails *details, const char *first, qint64 got, NsfFileAccess &file,
                 NsfChunkError *error)
{
    // details and error are set before any return, so callers such as NsfChunkErrorOf always get
    // them written.
    clearDetails(details);
    if (error)
        *error = NsfChunkError::NotNsf;
    // Into the strings the caller passes again and again, as FillNsfInfo writes them.
    if (got >= 0 && headerAlone(first, got)) {
        // headerAlone guaranteed 124 bytes with the signature, so this fill succeeds.
        FillNsfInfo(info, first, NsfHeader::ReadSize);
        if (error)
            *error = NsfChunkError::None;
        return true;
    }
    ClearNsfInfo(info);
    // A negative got marks a failed first read.
    if (got < 0)
        return false;

    // One read may give fewer bytes than the file holds: its size is asked for.
    const qint64 fileSize = file.size();
    if (fileSize < 0)
        return false;
    NsfChunkReader reader;
    // Titles are read only when the caller gave details that ask for them.
    reader.setSongTitlesWanted(details && details->SongTitlesWanted);
    NsfChunkReader::Step step = reader.start(first, got, fileSize);
    // Most chunks beyond the first read fit in another 4 KiB; a long one gets room of its own.
    char next[NsfHeader::FirstReadSize];
    QByteArray longer;
    while (step == NsfChunkReader::Step::NeedBytes) {
        const qint64 offset = reader.wantedOffset();
        // At least 4 KiB and at most to the file's end: a wanted 8-byte head at 5000 in a
        // 10000-byte file reads 4096 bytes, while a 6000-byte chunk reads 6000 into longer.
        const qint64 size = qMin(qMax(reader.wantedSize(), NsfHeader::FirstReadSize), fileSize - offset);
        char *into = next;
        if (size > NsfHeader::FirstReadSize) {
            longer.resize(size);
            into = longer.data();
        }
        const qint64 read = file.readAt(offset, into, size);
        // A failed read keeps the NotNsf error set at the start; a short read goes on to more(),
        // which refuses it.
        if (read < 0)
            return false;
        step = reader.more(into, read);
    }
    if (error)
        *error = reader.error();
    if (step != NsfChunkReader::Step::Done)
        return false;

    // The reader is local, so its strings can be moved out.
    NsfChunkInfo &found = reader.info();
    info.Title = std::move(found.Info.Title);
    info.Artist = std::move(found.Info.Artist);
    info.Copyright = std::move(found.Info.Copyright);
    info.SongCount = found.Info.SongCount;
    info.ChipFlags = found.Info.ChipFlags;
    if (details) {
        details->Form = found.Form;
        details->TextsInChunks = TextsInChunks(found);
        details->SongTitles = std::move(found.SongTitles);
    }
    return true;
}

#ifdef Q_OS_UNIX
bool ReadNsfFile(int fd, NsfInfo &info, NsfDetails *details)
{
    char first[NsfHeader::FirstReadSize];
    DescriptorAccess file(fd);
    // ReadOnce's result, including -1 for a failed read, becomes got.
    return ReadNsfFile(info, details, first, NativeFs::ReadOnce(fd, 0, first, sizeof first), file);
}
#endif

bool ReadNsfInfo(NsfInfo &info)
{
    return ReadNsfInfo(info, nullptr, nullptr);
}

bool ReadNsfInfo(NsfInfo &info, NativeFs::FileIdentity *identity)
{
    return ReadNsfInfo(info, identity, nullptr);
}

bool ReadNsfInfo(NsfInfo &info, NativeFs::FileIdentity *identity, NsfDetails *details)
{
    // Everything is reset before any check, so a false result leaves empty texts and zero numbers.
    ClearNsfInfo(info);
    clearDetails(details);
    if (identity)
        *identity = {};
    if (info.Path.contains(QChar(0)))
        return false;
    const NativeFs::Path native = NativePath(info.Path);
    if (!NativeFs::IsOrdinaryFile(native))
        return false;

    RawFile file;
    if (!file.open(native, RawFile::Mode::Read))
        return false;
    // What was opened may differ from what was looked up a moment before: what counts is the file
    // the bytes come from.
    if (identity) {
        *identity = file.identity();
        // A read whose file identity is unknown fails, so a caller never gets texts without the
        // file they came from.
        if (!identity->known())
            return false;
    }
    char first[NsfHeader::FirstReadSize];
    RawFileAccess access(file);
    const bool read = ReadNsfFile(info, details, first, file.readOnceAt(0, first, sizeof first), access);
    file.close();
    // On failure the identity is cleared again, as the texts were.
    if (!read && identity)
        *identity = {};
    return read;
}

NsfChunkError NsfChunkErrorOf(const QString &path)
{
    RawFile file;
    // A path holding a NUL, or a file that will not open, counts as NotNsf.
    if (path.contains(QChar(0)) || !file.open(path, RawFile::Mode::Read))
        return NsfChunkError::NotNsf;
    NsfInfo info;
    char first[NsfHeader::FirstReadSize];
    RawFileAccess access(file);
    NsfChunkError error;
    // error needs no initial value: ReadNsfFile writes it before any return.
    ReadNsfFile(info, nullptr, first, file.readOnceAt(0, first, sizeof first), access, &error);
    return error;
}

NsfReader::NsfReader() = default;
NsfReader::~NsfReader() = default;

NativeFs::Folder *NsfReader::folderOf(QStringView path, QStringView *name)
{
    // Splits after the last '/': "/music/a.nsf" gives folder "/music/" and name "a.nsf", while
    // "/music/" gives an empty name and nullptr.
    qsizetype start = path.size();
    while (start > 0 && path.at(start - 1) != QLatin1Char('/'))
        --start;
    const QStringView folder = path.left(start);
    *name = path.mid(start);
    if (name->isEmpty() || path.contains(QChar(0)))
        return nullptr;
    // The folder is reopened only when the text before the name changes, so files listed folder by
    // folder open each folder once.
    if (!m_folder || folder != m_folderPath) {
        const std::optional<NativeFs::Path> native = NativeFolderPath(folder.toString());
        if (!native)
            return nullptr;
        m_folderPath = folder.toString();
        m_folder = std::make_unique<NativeFs::Folder>(*native);
    }
    return m_folder.get();
}

bool NsfReader::read(NsfInfo &info, NativeFs::FileIdentity *identity, NsfDetails *details)
{
#ifdef Q_OS_UNIX
    QStringView name;
    NativeFs::Folder *folder = folderOf(info.Path, &name);
    // -2 stands for no usable folder, whether folderOf gave nullptr or openOrdinary did; those
    // paths take the path-based read.
    const int fd = folder ? folder->openOrdinary(NativeName(name).c_str(), identity) : -2;
    if (fd == -2)
        return ReadNsfInfo(info, identity, details);
    // Any other negative result fails the read without the path fallback.
    const bool read = fd >= 0 && ReadNsfFile(fd, info, details);
    if (fd >= 0)
        ::close(fd);
    if (!read) {
        // Clears the same outputs that ReadNsfInfo leaves cleared on failure.
        ClearNsfInfo(info);
        clearDetails(details);
        if (identity)
            *identity = {};
    }
    return read;
#else
    // The path-based read covers other systems; a handle per folder would save little there.
    return ReadNsfInfo(info, identity, details);
#endif
}

#ifdef Q_OS_UNIX
int NsfReader::open(const QString &path)
{
    QStringView name;
    NativeFs::Folder *folder = folderOf(path, &name);
    if (!folder)
        return -1;
    const int fd = folder->openOrdinary(NativeName(name).c_str());
    // Any result other than -2, -1 included, is final.
    if (fd != -2)
        return fd;
    // The folder itself could not be opened: look the whole path up, then open it.
    const NativeFs::Path native = NativePath(path);
    if (!NativeFs::IsOrdinaryFile(native))
        return -1;
    int byPath;
    // Retries only when a signal interrupted the call.
    do {
        byPath = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (byPath < 0 && errno == EINTR);
    return byPath;
}

NativeFs::FileIdentity NsfReader::identityAt(const QString &path)
{
    QStringView name;
    NativeFs::Folder *folder = folderOf(path, &name);
    if (folder) {
        const NativeName native(name);
        // An empty native name gives an unknown identity.
        if (*native.c_str())
            return folder->fileIdentity(native.c_str());
        return {};
    }
    // Without a usable folder, the whole path is looked up.
    return NativeFs::StateOf(NativePath(path)).file;
}
#endif
