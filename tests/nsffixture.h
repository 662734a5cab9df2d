#pragma once

// NSF files made in code for the tests: a 128-byte header with chosen raw text fields, song
// count and chip byte, every other header byte non-zero so that a stray write shows; and NSFe
// and NSF2 files built from their chunks.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>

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

// ---- NSFe and NSF2 ----

// A program that plays silence: init and play are each an RTS.
inline QByteArray SilentProgram()
{
    return QByteArrayLiteral("\x60\x60") + TuneData(300);
}

// A byte string with the NULs inside it.
template <size_t N> QByteArray Raw(const char (&bytes)[N])
{
    return QByteArray(bytes, qsizetype(N - 1));
}

inline QByteArray Le32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

inline QByteArray ChunkBytes(const char *name, const QByteArray &body)
{
    return Le32(quint32(body.size())) + QByteArray(name, 4) + body;
}

// INFO: load and init at 0x8000, play at 0x8001, NTSC; 9 bytes without a starting song.
inline QByteArray InfoChunk(int chips, int songs, int startingSong = -1)
{
    QByteArray body = QByteArrayLiteral("\x00\x80\x00\x80\x01\x80\x00");
    body += char(chips);
    body += char(songs);
    if (startingSong >= 0)
        body += char(startingSong);
    return ChunkBytes("INFO", body);
}

inline QByteArray DataChunk()
{
    return ChunkBytes("DATA", SilentProgram());
}

inline QByteArray NendChunk()
{
    return ChunkBytes("NEND", QByteArray());
}

// NUL-separated texts, each with its NUL, as auth and tlbl hold them.
inline QByteArray Texts(const QList<QByteArray> &list)
{
    QByteArray body;
    for (const QByteArray &text : list)
        body += text + '\0';
    return body;
}

inline QByteArray Nsfe(const QByteArray &chunks)
{
    return "NSFE" + chunks;
}

// An NSFe file that plays: INFO, auth when texts are given, DATA, tlbl when titles are given.
inline QByteArray PlayableNsfe(const QList<QByteArray> &auth, int chips = 0, int songs = 3,
                               const QList<QByteArray> &titles = {})
{
    QByteArray chunks = InfoChunk(chips, songs);
    if (!auth.isEmpty())
        chunks += ChunkBytes("auth", Texts(auth));
    chunks += DataChunk();
    if (!titles.isEmpty())
        chunks += ChunkBytes("tlbl", Texts(titles));
    return Nsfe(chunks + NendChunk());
}

// A playable NSF header: version, flags at 0x7C and the program's length at 0x7D.
inline QByteArray PlayableHeader(int version, int flags, qint64 programLength, const QByteArray &title = "Header title",
                                 const QByteArray &artist = "Header artist",
                                 const QByteArray &copyright = "Header copyright")
{
    QByteArray h(HeaderSize, '\0');
    h.replace(0, 5, QByteArrayLiteral("NESM\x1A"));
    h[5] = char(version);
    h[6] = 4;       // songs
    h[7] = 2;       // starting song, from 1
    h[9] = '\x80';  // load 0x8000
    h[11] = '\x80'; // init 0x8000
    h[12] = 1;
    h[13] = '\x80'; // play 0x8001
    h.replace(TitleOffset, FieldSize, Field(title));
    h.replace(ArtistOffset, FieldSize, Field(artist));
    h.replace(CopyrightOffset, FieldSize, Field(copyright));
    h[0x6E] = '\x1A';
    h[0x6F] = '\x41';
    h[0x78] = '\x20';
    h[0x79] = '\x4E';
    h[ChipOffset] = 0x10;
    h[0x7C] = char(flags);
    h[0x7D] = char(programLength & 0xFF);
    h[0x7E] = char(programLength >> 8 & 0xFF);
    h[0x7F] = char(programLength >> 16 & 0xFF);
    return h;
}

// An NSF2 file: header, program, then the chunks given.
inline QByteArray Nsf2(const QByteArray &chunks, int version = 2, int flags = 0)
{
    const QByteArray program = SilentProgram();
    return PlayableHeader(version, flags, chunks.isEmpty() ? 0 : program.size()) + program + chunks;
}

} // namespace NsfFixture
