#include "fuzzfile.h"
#include "nsf/nsfinfo.h"

#include <cstdint>
#include <cstdlib>

// Any bytes as a file: the reader answers, leaves the file as it was, and what it reports keeps
// the promises its callers build names from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    WriteFuzzFile(bytes);
    NsfInfo info;
    info.Path = FuzzFilePath();
    const bool read = ReadNsfInfo(info);
    const bool wellFormed = bytes.size() >= 124 && bytes.startsWith(QByteArrayLiteral("NESM\x1A"));
    if (read != wellFormed || info.Path != FuzzFilePath() || ReadFuzzFile() != bytes)
        std::abort();
    for (const QString *text : {&info.Title, &info.Artist, &info.Copyright}) {
        if (text->size() > 32 || text->contains(QChar(0)) || text->endsWith(QLatin1Char(' ')))
            std::abort();
        if (!read && !text->isEmpty())
            std::abort();
    }
    if (info.SongCount < 0 || info.SongCount > 255 || info.ChipFlags < 0 || info.ChipFlags > 255)
        std::abort();
    return 0;
}
