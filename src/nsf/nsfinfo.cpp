#include "nsf/nsfinfo.h"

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
    qsizetype size = NsfHeader::TextFieldSize;
    while (size > 0 && (field[size - 1] == ' ' || field[size - 1] == '\0'))
        --size;
    return size;
}

// The same text, in place of what text held.
void headerText(const char *field, QString &text)
{
    const qsizetype size = headerTextSize(field);
    text.resize(size);
    DecodeHeaderText(field, size, text.data());
    if (std::memchr(field, 0, size_t(size)))
        text.replace(QChar(0), QLatin1Char(' '));
}

} // namespace

void ClearNsfInfo(NsfInfo &info)
{
    info.Title.clear();
    info.Copyright.clear();
    info.Artist.clear();
    info.SongCount = 0;
    info.ChipFlags = 0;
}

bool FillNsfInfo(NsfInfo &info, const char *header, qint64 got)
{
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

bool ReadNsfInfo(NsfInfo &info)
{
    return ReadNsfInfo(info, nullptr);
}

bool ReadNsfInfo(NsfInfo &info, NativeFs::FileIdentity *identity)
{
    ClearNsfInfo(info);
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
        if (!identity->known())
            return false;
    }
    char header[NsfHeader::ReadSize];
    const qint64 got = file.readAt(0, header, sizeof header);
    file.close();
    if (!FillNsfInfo(info, header, got)) {
        if (identity)
            *identity = {};
        return false;
    }
    return true;
}

NsfReader::NsfReader() = default;
NsfReader::~NsfReader() = default;

NativeFs::Folder *NsfReader::folderOf(QStringView path, QStringView *name)
{
    qsizetype start = path.size();
    while (start > 0 && path.at(start - 1) != QLatin1Char('/'))
        --start;
    const QStringView folder = path.left(start);
    *name = path.mid(start);
    if (name->isEmpty() || path.contains(QChar(0)))
        return nullptr;
    if (!m_folder || folder != m_folderPath) {
        const std::optional<NativeFs::Path> native = NativeFolderPath(folder.toString());
        if (!native)
            return nullptr;
        m_folderPath = folder.toString();
        m_folder = std::make_unique<NativeFs::Folder>(*native);
    }
    return m_folder.get();
}

bool NsfReader::read(NsfInfo &info, NativeFs::FileIdentity *identity)
{
    QStringView name;
    NativeFs::Folder *folder = folderOf(info.Path, &name);
    if (!folder)
        return ReadNsfInfo(info, identity);
    char header[NsfHeader::ReadSize];
    const long got = folder->readStart(NativeName(name).c_str(), header, sizeof header, identity);
    if (got == -2)
        return ReadNsfInfo(info, identity);
    if (!FillNsfInfo(info, header, got)) {
        ClearNsfInfo(info);
        if (identity)
            *identity = {};
        return false;
    }
    return true;
}

#ifdef Q_OS_UNIX
int NsfReader::open(const QString &path)
{
    QStringView name;
    NativeFs::Folder *folder = folderOf(path, &name);
    if (!folder)
        return -1;
    const int fd = folder->openOrdinary(NativeName(name).c_str());
    if (fd != -2)
        return fd;
    // The folder itself could not be opened: look the whole path up, then open it.
    const NativeFs::Path native = NativePath(path);
    if (!NativeFs::IsOrdinaryFile(native))
        return -1;
    int byPath;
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
        if (*native.c_str())
            return folder->fileIdentity(native.c_str());
        return {};
    }
    return NativeFs::StateOf(NativePath(path)).file;
}
#endif
