#include "fuzzfile.h"
#include "nsf/nsfchunkedit.h"
#include "nsf/nsfchunks.h"
#include "nsf/nsfinfo.h"

#include <cstdint>
#include <cstdlib>

// Any bytes as a file: the reader answers, leaves the file as it was, answers as the reader of a
// whole file in memory does (the file is read in steps), and what it reports keeps the promises
// its callers build names from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    WriteFuzzFile(bytes);
    NsfInfo info;
    info.Path = FuzzFilePath();
    NsfDetails details;
    details.SongTitlesWanted = true;
    const bool read = ReadNsfInfo(info, nullptr, &details);
    NsfChunkInfo whole;
    const bool wellFormed = ReadNsfChunks(bytes, whole) == NsfChunkError::None;
    if (read != wellFormed || info.Path != FuzzFilePath() || ReadFuzzFile() != bytes)
        std::abort();
    if (read && (info.Title != whole.Info.Title || info.Artist != whole.Info.Artist ||
                 info.Copyright != whole.Info.Copyright || info.SongCount != whole.Info.SongCount ||
                 info.ChipFlags != whole.Info.ChipFlags || details.Form != whole.Form ||
                 details.TextsInChunks != TextsInChunks(whole) || details.SongTitles != whole.SongTitles))
        std::abort();
    if (read && !details.TextsInChunks && !bytes.startsWith(QByteArrayLiteral("NESM\x1A")))
        std::abort();
    for (const QString *text : {&info.Title, &info.Artist, &info.Copyright}) {
        if (text->contains(QChar(0)))
            std::abort();
        // A header's field: at most 32 characters, its trailing blanks gone.
        if (!details.TextsInChunks && (text->size() > 32 || text->endsWith(QLatin1Char(' '))))
            std::abort();
        if (!read && !text->isEmpty())
            std::abort();
    }
    if (info.SongCount < 0 || info.SongCount > 255 || info.ChipFlags < 0 || info.ChipFlags > 255)
        std::abort();
    return 0;
}
