#include "nsf/nsfwriter.h"

#include "nsf/nsfheader.h"
#include "util/codepage.h"
#include "util/ordinaryfile.h"
#include "util/paths.h"
#include "util/rawfile.h"

#include <optional>

namespace {

// The 32-byte field of a text: its bytes and NULs after them; nothing for a text that does not fit.
std::optional<QByteArray> encodeField(const QString &text)
{
    std::optional<QByteArray> bytes = EncodeHeaderText(text);
    if (!bytes || bytes->size() > NsfHeader::TextFieldSize)
        return std::nullopt;
    bytes->append(QByteArray(NsfHeader::TextFieldSize - bytes->size(), '\0'));
    return bytes;
}

} // namespace

bool WriteNsfTexts(const NsfInfo &info)
{
    return WriteNsfFields(info.Path, info.Title, info.Artist, info.Copyright);
}

bool WriteNsfFields(const QString &path, const std::optional<QString> &title, const std::optional<QString> &artist,
                    const std::optional<QString> &copyright)
{
    const std::optional<QString> storedName = OrdinaryFileName(path);
    if (!storedName || *storedName != FileNameOf(path))
        return false;

    // All three are checked before the file is opened, so that a refused text writes nothing.
    const std::optional<QString> *texts[3] = {&title, &artist, &copyright};
    std::optional<QByteArray> fields[3];
    for (int i = 0; i < 3; ++i) {
        if (!*texts[i])
            continue;
        fields[i] = encodeField(**texts[i]);
        if (!fields[i])
            return false;
    }

    RawFile file;
    if (!file.open(path, RawFile::Mode::ReadWrite))
        return false;

    char signature[sizeof NsfHeader::Signature];
    if (file.readAt(0, signature, sizeof signature) != qint64(sizeof signature) ||
        !NsfHeader::HasSignature(signature, sizeof signature))
        return false;
    // A file shorter than the text fields would grow by the write.
    if (file.size() < NsfHeader::TextFieldsEnd)
        return false;

    bool written = true;
    // Fields next to each other go in one write, as the whole header text did before.
    for (int i = 0; i < 3 && written;) {
        if (!fields[i]) {
            ++i;
            continue;
        }
        QByteArray run;
        const int first = i;
        for (; i < 3 && fields[i]; ++i)
            run += *fields[i];
        written = file.writeAt(NsfHeader::TitleOffset + first * NsfHeader::TextFieldSize, run.constData(), run.size());
    }
    return file.close() && written;
}
