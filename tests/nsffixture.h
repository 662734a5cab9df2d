#pragma once

// NSF files made in code for the tests: a 128-byte header with chosen raw text fields, song
// count and chip byte, every other header byte non-zero so that a stray write shows.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace NsfFixture {

constexpr int TitleOffset = 0x0E;
constexpr int ArtistOffset = 0x2E;
constexpr int CopyrightOffset = 0x4E;
constexpr int FieldSize = 32;
constexpr int TextFieldsEnd = 0x6E;
constexpr int ChipOffset = 0x7B;
constexpr int HeaderSize = 0x80;

// Windows-1252 at 0x80 to 0x9F, written out here rather than taken from the code under test;
// the five unassigned bytes stand for the C1 controls of the same value.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline QChar Cp1252Char(int byte)
{
    return byte >= 0x80 && byte < 0xA0 ? QChar(Cp1252High[byte - 0x80]) : QChar(char16_t(byte));
}

// A 32-byte text field: the raw bytes, padded with NULs (longer input is a mistake in the test).
inline QByteArray Field(const QByteArray &raw)
{
    Q_ASSERT(raw.size() <= FieldSize);
    return raw + QByteArray(FieldSize - raw.size(), '\0');
}

struct Header
{
    QByteArray title = "Title";
    QByteArray artist = "Artist";
    QByteArray copyright = "Copyright";
    int songCount = 3;
    int chipFlags = 0;
    int version = 1;
    QByteArray signature = QByteArrayLiteral("NESM\x1A");
};

inline QByteArray HeaderBytes(const Header &h)
{
    QByteArray bytes(HeaderSize, '\0');
    for (int i = 0; i < HeaderSize; ++i)
        bytes[i] = char(0xC0 + (i % 0x3F)); // skipped fields: addresses, speeds, banks, reserved
    Q_ASSERT(h.signature.size() == 5);
    bytes.replace(0, 5, h.signature);
    bytes[5] = char(h.version);
    bytes[6] = char(h.songCount);
    bytes.replace(TitleOffset, FieldSize, Field(h.title));
    bytes.replace(ArtistOffset, FieldSize, Field(h.artist));
    bytes.replace(CopyrightOffset, FieldSize, Field(h.copyright));
    bytes[ChipOffset] = char(h.chipFlags);
    return bytes;
}

// Stand-in for the tune's code and data, the same for every run.
inline QByteArray TuneData(int size, quint32 seed = 6502)
{
    QRandomGenerator random(seed);
    QByteArray data(size, '\0');
    for (char &c : data)
        c = char(random.bounded(256));
    return data;
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

inline bool WriteNsf(const QString &path, const Header &h = Header(), const QByteArray &tail = QByteArray())
{
    return WriteBytes(path, HeaderBytes(h) + tail);
}

// The file's bytes, or a null array when it cannot be read.
inline QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    if (bytes.isNull())
        bytes = QByteArray("", 0);
    return bytes;
}

// Root opens files whatever their permission bits say, so permission tests mean nothing then.
inline bool RunningAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

} // namespace NsfFixture
