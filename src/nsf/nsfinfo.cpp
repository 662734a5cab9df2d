#include "nsf/nsfinfo.h"

#include "nsf/nsfheader.h"
#include "util/codepage.h"
#include "util/nativepath.h"
#include "util/rawfile.h"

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
QString headerText(const char *field)
{
    qsizetype size = NsfHeader::TextFieldSize;
    while (size > 0 && (field[size - 1] == ' ' || field[size - 1] == '\0'))
        --size;
    QString text = DecodeHeaderText(field, size);
    text.replace(QChar(0), QLatin1Char(' '));
    return text;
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
    info.Title = headerText(header + NsfHeader::TitleOffset);
    info.Artist = headerText(header + NsfHeader::ArtistOffset);
    info.Copyright = headerText(header + NsfHeader::CopyrightOffset);
    info.ChipFlags = static_cast<unsigned char>(header[NsfHeader::ChipFlagsOffset]);
    return true;
}

bool ReadNsfInfo(NsfInfo &info)
{
    ClearNsfInfo(info);

    if (info.Path.contains(QChar(0)))
        return false;
    const NativeFs::Path native = NativePath(info.Path);
    if (!NativeFs::IsOrdinaryFile(native))
        return false;

    RawFile file;
    if (!file.open(native, RawFile::Mode::Read))
        return false;
    char header[NsfHeader::ReadSize];
    const qint64 got = file.readAt(0, header, sizeof header);
    file.close();
    return FillNsfInfo(info, header, got);
}
