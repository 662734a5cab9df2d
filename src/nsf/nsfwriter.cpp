#include "nsf/nsfwriter.h"

#include "nsf/nsfheader.h"
#include "util/codepage.h"
#include "util/ordinaryfile.h"
#include "util/paths.h"

#include <QFile>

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

    // ExistingOnly: a file that vanished since the look-up must not be created anew.
    QFile file(info.Path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return false;

    char signature[sizeof NsfHeader::Signature];
    if (file.read(signature, sizeof signature) != qint64(sizeof signature) ||
        !NsfHeader::HasSignature(signature, sizeof signature))
        return false;
    // A file shorter than the text fields would grow by the write.
    if (file.size() < NsfHeader::TextFieldsEnd)
        return false;

    if (!file.seek(NsfHeader::TitleOffset) || file.write(*fields) != fields->size())
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}
