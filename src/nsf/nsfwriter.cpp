#include "nsf/nsfwriter.h"

#include "nsf/nsfheader.h"
#include "util/codepage.h"
#include "util/ordinaryfile.h"
#include "util/paths.h"
#include "util/rawfile.h"

#include <optional>

namespace {

std::optional<QByteArray> encodeFields(const NsfInfo &info)
{
    QByteArray fields;
    for (const QString *text : {&info.Title, &info.Artist, &info.Copyright}) {
        const std::optional<QByteArray> bytes = EncodeHeaderText(*text);
        if (!bytes || bytes->size() > NsfHeader::TextFieldSize)
            return std::nullopt;
        fields += *bytes;
        fields += QByteArray(NsfHeader::TextFieldSize - bytes->size(), '\0');
    }
    return fields;
}

} // namespace

bool WriteNsfTexts(const NsfInfo &info)
{
    const std::optional<QString> storedName = OrdinaryFileName(info.Path);
    if (!storedName || *storedName != FileNameOf(info.Path))
        return false;

    const std::optional<QByteArray> fields = encodeFields(info);
    if (!fields)
        return false;

    RawFile file;
    if (!file.open(info.Path, RawFile::Mode::ReadWrite))
        return false;

    char signature[sizeof NsfHeader::Signature];
    if (file.readAt(0, signature, sizeof signature) != qint64(sizeof signature) ||
        !NsfHeader::HasSignature(signature, sizeof signature))
        return false;
    // A file shorter than the text fields would grow by the write.
    if (file.size() < NsfHeader::TextFieldsEnd)
        return false;

    const bool written = file.writeAt(NsfHeader::TitleOffset, fields->constData(), fields->size());
    return file.close() && written;
}
