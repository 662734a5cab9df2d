// Writes the seed corpora of the fuzz targets: headers of every shape the reader meets, NSFe and
// NSF2 files, and for the writer the same files behind a few texts.
#include <QByteArray>
#include <QDir>
#include <QFile>

namespace {

QByteArray header(const QByteArray &title, int songs, int chips, int size)
{
    QByteArray bytes(128, '\0');
    bytes.replace(0, 5, QByteArrayLiteral("NESM\x1A"));
    bytes[5] = 1;
    bytes[6] = char(songs);
    bytes.replace(0x0E, title.size(), title);
    bytes.replace(0x2E, 6, QByteArrayLiteral("Artist"));
    bytes.replace(0x4E, 4, QByteArrayLiteral("1990"));
    bytes[0x7B] = char(chips);
    bytes += QByteArray(200, '\x60');
    return bytes.left(size);
}

// Each text becomes one length byte and then its UTF-16 units, low byte first, as takeText in the
// writer target reads them; "<?>" gives 03 3C 00 3F 00 3E 00.
QByteArray texts(const QString &a, const QString &b, const QString &c)
{
    QByteArray out;
    for (const QString &s : {a, b, c}) {
        out += char(s.size());
        for (QChar ch : s) {
            out += char(ch.unicode() & 0xFF);
            out += char(ch.unicode() >> 8);
        }
    }
    return out;
}

// The body's length comes first as four little-endian bytes, then the four-letter name, then the
// body; an empty NEND is 00 00 00 00 followed by "NEND".
QByteArray chunk(const char *name, const QByteArray &body)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out += char(quint32(body.size()) >> (8 * i) & 0xFF);
    return out + QByteArray(name, 4) + body;
}

// NSFe files and NSF files with chunks after their program, small enough for the fuzzers' lengths.
QByteArray nsfe(bool withAuth)
{
    QByteArray file = "NSFE" + chunk("INFO", QByteArray("\x00\x80\x00\x80\x01\x80\x00\x04\x02\x00", 10));
    if (withAuth)
        file += chunk("auth", QByteArray("Game\0Artist\0\xA9 1990\0Ripper\0", 30));
    return file + chunk("DATA", QByteArray(16, '\x60')) + chunk("tlbl", QByteArray("One\0Two\0", 8)) +
           chunk("NEND", QByteArray());
}

QByteArray nsf2(bool withAuth)
{
    QByteArray file = header("Header", 2, 0, 128) + QByteArray(16, '\x60');
    // Version 2, and 0x7D holds the program length of 16, the bytes just appended, so the chunks
    // begin right after the program.
    file[5] = 2;
    file[0x7D] = 16;
    return file + (withAuth ? chunk("auth", QByteArray("G\0A\0C\0", 6)) : chunk("tlbl", QByteArray("One\0", 4))) +
           chunk("NEND", QByteArray());
}

void write(const QString &dir, int n, const QByteArray &bytes)
{
    QFile file(dir + QStringLiteral("/seed%1").arg(n));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    const QString readerDir = QString::fromLocal8Bit(argv[1]);
    const QString writerDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(readerDir);
    QDir().mkpath(writerDir);
    const QList<QByteArray> files = {
        header("Alpha", 12, 0, 328),
        header(QByteArray(32, 'X'), 255, 0x3F, 128),
        header(QByteArrayLiteral("A\0\0B"), 1, 0xC0, 124),
        header("Short", 1, 5, 123),
        header("  lead\t", 0, 1, 110),
        header("Mid", 2, 2, 60),
        QByteArrayLiteral("nesm\x1A"),
        QByteArray(),
        nsfe(true),
        nsfe(false),
        nsf2(true),
        nsf2(false),
    };
    int n = 0;
    for (const QByteArray &file : files) {
        write(readerDir, n, file);
        // Every file gives one reader seed and two writer seeds, so the writer's numbers run twice
        // as fast; the second seed puts a full 32-character title, a euro sign and U+0100 in
        // front.
        write(writerDir, n++, texts(QStringLiteral("Title"), QStringLiteral("<?>"), QString()) + file);
        write(writerDir, n++,
              texts(QString(32, QLatin1Char('Z')), QString(QChar(0x20AC)), QString(QChar(0x0100))) + file);
    }
    return 0;
}
