// The synthetic collections: folders of NSF files with varied headers, named as the program
// itself would name them.

#include "bench.h"

#include "nsf/nsfinfo.h"
#include "rename/namebuilder.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// randomHeader picks from these lists by index; every third title comes from Themes, the others
// from an adjective and a noun, so both shapes of title appear in each collection.
const char *const Adjectives[] = {"Frozen", "Crystal", "Burning", "Silent", "Hidden", "Final", "Ancient", "Lunar",
                                  "Stormy", "Wild",    "Sunken",  "Iron",   "Golden", "Dark",  "Misty",   "Rapid"};
const char *const Nouns[] = {"Fortress", "Cavern", "Harbor", "Skyway", "Temple", "Desert", "Factory",
                             "Garden",   "Tower",  "Lagoon", "Castle", "Forest", "Engine", "Valley"};
const char *const Themes[] = {"Boss", "Title", "Ending", "Stage", "Battle", "Shop", "Map", "Intro"};
const char *const Artists[] = {"Hiro Tanabe",  "K. Morrow",   "Lena Voss",    "<?>",       "Team Kestrel",
                               "Ode Nakamura", "P. Gallardo", "Sound Unit 7", "Mika Rhee", "J. Osterberg"};
const char *const Companies[] = {"Kestrel Soft", "Bluefin",  "Marlow Games",  "<?>",
                                 "Tessera",      "Northpaw", "Yotsuba Kikaku"};
// Three of the twelve entries are 0, so about a quarter of the headers set no chip flag; 0x05 and
// 0x24 set two bits, the rest one.
const unsigned char ChipBytes[] = {0, 0, 0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x05, 0x24, 0x40};

// The element count comes from the array's type, so pick always gets the list's true bound.
template <typename T, size_t N> int countOf(const T (&)[N])
{
    return int(N);
}

// Zeroing first leaves a shorter text padded with NULs; a text of 32 bytes or more is cut at 32
// and has no terminating NUL.
void putText(unsigned char *field, const QByteArray &text)
{
    std::memset(field, 0, 32);
    std::memcpy(field, text.constData(), size_t(std::min<qsizetype>(text.size(), 32)));
}

// Low byte first: 0x8010 is stored as 0x10, 0x80.
void put16(unsigned char *at, unsigned value)
{
    at[0] = value & 0xFF;
    at[1] = (value >> 8) & 0xFF;
}

// Appends low byte first; 0x12345678 becomes 78 56 34 12.
void put32(QByteArray &to, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        to += char(value >> (8 * i) & 0xFF);
}

// The length counts the body alone, before the four-character name: the empty NEND chunk takes 8
// bytes.
void appendChunk(QByteArray &to, const char *name, const QByteArray &body)
{
    put32(to, quint32(body.size()));
    to.append(name, 4);
    to += body;
}

// Any failed open or short write ends the process, so a collection is never left with a missing or
// partial file.
void writeFile(const QString &path, const char *bytes, size_t size)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes, size) == ssize_t(size);
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        std::fprintf(stderr, "quorvin_bench: cannot write %s\n", native.constData());
        std::exit(EXIT_FAILURE);
    }
}

// A header's texts and numbers, varied as in a real collection; the number keeps every title,
// and so every name in both formats, unique.
template <typename Pick> NsfInfo randomHeader(int i, Pick &pick)
{
    // Zero-padded to six digits: i = 42 gives "000042".
    const QString number = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
    QString title;
    if (i % 3 == 0)
        title = QLatin1String(Themes[pick(countOf(Themes))]) + QStringLiteral(" Theme ") + number;
    else
        title = QLatin1String(Adjectives[pick(countOf(Adjectives))]) + QLatin1Char(' ') +
                QLatin1String(Nouns[pick(countOf(Nouns))]) + QLatin1Char(' ') + number;
    NsfInfo info;
    info.Title = title;
    info.Artist = QLatin1String(Artists[pick(countOf(Artists))]);
    info.Copyright = QStringLiteral("19") + QString::number(84 + pick(12)) + QLatin1Char(' ') +
                     QLatin1String(Companies[pick(countOf(Companies))]);
    // pick(60) gives 0 to 59, so every file has 1 to 60 songs and the later pick(info.SongCount)
    // never sees zero.
    info.SongCount = qint16(1 + pick(60));
    info.ChipFlags = ChipBytes[pick(countOf(ChipBytes))];
    return info;
}

// dialogAnswer starts as the folder; addToCollection then appends a NUL and each file's name.
void startCollection(Collection &c, const QString &root, const QString &folder, int n)
{
    c.size = n;
    c.folder = root + QLatin1Char('/') + folder;
    QDir().mkpath(c.folder);
    c.paths.reserve(n);
    c.renamedPaths.reserve(n);
    c.nativePaths.reserve(size_t(n));
    c.nativeRenamed.reserve(size_t(n));
    c.urls.reserve(n);
    c.dialogAnswer = c.folder;
}

// Every list gets one entry per call, so index i names the same file in paths, renamedPaths, both
// native lists and urls.
void addToCollection(Collection &c, const QString &name, const QString &renamedName)
{
    const QString path = c.folder + QLatin1Char('/') + name;
    const QString renamedPath = c.folder + QLatin1Char('/') + renamedName;
    c.paths.append(path);
    c.renamedPaths.append(renamedPath);
    c.nativePaths.emplace_back(QFile::encodeName(path).constData());
    c.nativeRenamed.emplace_back(QFile::encodeName(renamedPath).constData());
    c.dialogAnswer += QChar(0) + name;
    c.urls.append(QUrl::fromLocalFile(path));
}

} // namespace

// Writes one folder of n NSF files with varied header fields; the file names are what the
// original format makes of each header, so a rename into the other format and back ends where
// it began.
Collection makeCollection(const QString &root, int n)
{
    Collection c;
    startCollection(c, root, QStringLiteral("c") + QString::number(n), n);

    // The two settings differ only in the format: the first names the file on disk, the second
    // gives the name a rename moves it to.
    AppSettings original;
    original.RenameFormat = OriginalFormat;
    AppSettings renamed;
    renamed.RenameFormat = RenamedFormat;

    // The seed depends only on n, so a given size writes the same headers and bytes on every run.
    std::mt19937 rng(12345u + unsigned(n));
    // Modulo keeps the result in 0 to count - 1; count must be positive.
    auto pick = [&rng](int count) { return int(rng() % unsigned(count)); };
    std::vector<unsigned char> bytes;
    for (int i = 0; i < n; ++i) {
        const NsfInfo info = randomHeader(i, pick);
        const QString name = BuildPreviewName(info, original);

        // 200 to 599 bytes of tune after the 128-byte header.
        const size_t tune = 200 + size_t(pick(400));
        bytes.assign(128 + tune, 0);
        unsigned char *h = bytes.data();
        std::memcpy(h, "NESM\x1A", 5);
        h[0x05] = 1;
        h[0x06] = static_cast<unsigned char>(info.SongCount);
        // The starting song lies in 1 to SongCount.
        h[0x07] = static_cast<unsigned char>(1 + pick(info.SongCount));
        // 0x8000 to 0x83F0, in steps of 16.
        put16(h + 0x08, 0x8000 + 0x10 * unsigned(pick(64)));
        put16(h + 0x0A, 0x8000 + unsigned(pick(0x4000)));
        put16(h + 0x0C, 0x8000 + unsigned(pick(0x4000)));
        putText(h + 0x0E, info.Title.toLatin1());
        putText(h + 0x2E, info.Artist.toLatin1());
        putText(h + 0x4E, info.Copyright.toLatin1());
        put16(h + 0x6E, 16639);
        // About one file in four gets bytes 0 to 7 at 0x70; the others keep zeros there.
        if (pick(4) == 0) {
            for (int b = 0; b < 8; ++b)
                h[0x70 + b] = static_cast<unsigned char>(b);
        }
        put16(h + 0x78, 19997);
        h[0x7A] = static_cast<unsigned char>(pick(3));
        h[0x7B] = static_cast<unsigned char>(info.ChipFlags);
        // These bytes come from the same generator, so every later header depends on the lengths
        // drawn before it.
        for (size_t b = 128; b < bytes.size(); ++b)
            bytes[b] = static_cast<unsigned char>(rng());

        writeFile(c.folder + QLatin1Char('/') + name, reinterpret_cast<const char *>(bytes.data()), bytes.size());
        // The renamed name is recorded, not written; the rename rows move the files there and
        // back.
        addToCollection(c, name, BuildPreviewName(info, renamed));
    }
    return c;
}

Collection makeNsfeCollection(const QString &root, int n)
{
    Collection c;
    startCollection(c, root, QStringLiteral("e") + QString::number(n), n);

    AppSettings original;
    original.RenameFormat = OriginalFormat;
    AppSettings renamed;
    renamed.RenameFormat = RenamedFormat;

    // A seed of its own, so the NSFe headers differ from the NSF collection's of the same size.
    std::mt19937 rng(54321u + unsigned(n));
    auto pick = [&rng](int count) { return int(rng() % unsigned(count)); };
    for (int i = 0; i < n; ++i) {
        const NsfInfo info = randomHeader(i, pick);
        const QString name = BuildPreviewName(info, NsfForm::Nsfe, original);

        QByteArray infoBody;
        // Three addresses, two bytes each, low byte first, then four single bytes: a 10-byte INFO
        // body.
        for (const unsigned address : {0x8000u + 0x10 * unsigned(pick(64)), 0x8000u + unsigned(pick(0x4000)),
                                       0x8000u + unsigned(pick(0x4000))}) {
            infoBody += char(address & 0xFF);
            infoBody += char(address >> 8);
        }
        infoBody += char(pick(3));
        infoBody += char(info.ChipFlags);
        infoBody += char(info.SongCount);
        // Drawn from 0 to SongCount - 1, where the NSF header's starting song is drawn from 1 to
        // SongCount.
        infoBody += char(pick(info.SongCount));
        // "<?>" among them stands for an unknown text, as in a header.
        const QByteArray auth = info.Title.toUtf8() + '\0' + info.Artist.toUtf8() + '\0' + info.Copyright.toUtf8() +
                                '\0' + QByteArray("Bench Ripper") + '\0';
        QByteArray labels;
        QByteArray times;
        // One label and one 4-byte time, 60000 to 179999, per song; a file of 3 songs gets three
        // of each.
        for (int song = 0; song < info.SongCount; ++song) {
            labels += "Track " + QByteArray::number(song + 1) + '\0';
            put32(times, quint32(60000 + pick(120000)));
        }
        // 1000 to 7999 random bytes, so most files are far larger than an NSF file here.
        QByteArray program(1000 + pick(7000), Qt::Uninitialized);
        for (char &b : program)
            b = char(rng());

        // The order is "NSFE", INFO, then for even i the text chunks, DATA, for odd i the text
        // chunks, and an empty NEND last.
        QByteArray bytes("NSFE");
        appendChunk(bytes, "INFO", infoBody);
        QByteArray texts;
        appendChunk(texts, "auth", auth);
        appendChunk(texts, "tlbl", labels);
        appendChunk(texts, "time", times);
        // Half of the files keep their texts after the program, where a second read finds them.
        if (i % 2 == 0)
            bytes += texts;
        appendChunk(bytes, "DATA", program);
        if (i % 2 == 1)
            bytes += texts;
        appendChunk(bytes, "NEND", QByteArray());

        writeFile(c.folder + QLatin1Char('/') + name, bytes.constData(), size_t(bytes.size()));
        addToCollection(c, name, BuildPreviewName(info, NsfForm::Nsfe, renamed));
    }
    return c;
}
