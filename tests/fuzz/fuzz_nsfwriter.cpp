#include "fuzzfile.h"
#include "nsf/nsfchunkedit.h"
#include "nsf/nsfchunks.h"
#include "nsf/nsfinfo.h"
#include "nsf/nsfwriter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Three texts of up to 40 UTF-16 units each, taken from the front of the input.
QString takeText(const uint8_t *&data, size_t &size)
{
    if (size == 0)
        return QString();
    const size_t units = std::min<size_t>(data[0] % 41, (size - 1) / 2);
    QString text(qsizetype(units), Qt::Uninitialized);
    for (size_t i = 0; i < units; ++i)
        text[qsizetype(i)] = QChar(char16_t(data[1 + 2 * i] | data[2 + 2 * i] << 8));
    data += 1 + 2 * units;
    size -= 1 + 2 * units;
    return text;
}

} // namespace

// Whatever the texts and the file: a refused write changes nothing at all. A file whose texts are
// in auth becomes what RewriteNsfTexts makes of it and reads back the texts written (a leading
// byte order mark is taken as one). Any other file never changes its length nor a byte outside
// the text fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NsfInfo info;
    info.Title = takeText(data, size);
    info.Artist = takeText(data, size);
    info.Copyright = takeText(data, size);
    const QByteArray before(reinterpret_cast<const char *>(data), qsizetype(size));
    WriteFuzzFile(before);
    info.Path = FuzzFilePath();

    const bool written = WriteNsfTexts(info);
    const QByteArray after = ReadFuzzFile();
    if (!written && after != before)
        std::abort();
    NsfChunkInfo chunks;
    if (ReadNsfChunks(before, chunks) == NsfChunkError::None && TextsInChunks(chunks)) {
        if (!written)
            return 0;
        if (after != RewriteNsfTexts(before, info.Title, info.Artist, info.Copyright).contents)
            std::abort();
        NsfInfo back;
        back.Path = info.Path;
        const auto withoutMark = [](const QString &s) { return s.startsWith(QChar(0xFEFF)) ? s.mid(1) : s; };
        if (!ReadNsfInfo(back) || back.Title != withoutMark(info.Title) || back.Artist != withoutMark(info.Artist) ||
            back.Copyright != withoutMark(info.Copyright))
            std::abort();
        return 0;
    }
    if (after.size() != before.size())
        std::abort();
    for (qsizetype i = 0; i < after.size(); ++i) {
        if ((i < 0x0E || i >= 0x6E) && after[i] != before[i])
            std::abort();
    }
    if (!written && after != before)
        std::abort();
    if (written) {
        if (before.size() < 0x6E || !before.startsWith(QByteArrayLiteral("NESM\x1A")))
            std::abort();
        NsfInfo back;
        back.Path = info.Path;
        // What was written reads back as written, but for the blanks the reader trims.
        if (after.size() >= 124 && ReadNsfInfo(back)) {
            auto trimmed = [](QString s) {
                while (s.endsWith(QLatin1Char(' ')) || s.endsWith(QChar(0)))
                    s.chop(1);
                return s.replace(QChar(0), QLatin1Char(' '));
            };
            if (back.Title != trimmed(info.Title) || back.Artist != trimmed(info.Artist) ||
                back.Copyright != trimmed(info.Copyright))
                std::abort();
        }
    }
    return 0;
}
