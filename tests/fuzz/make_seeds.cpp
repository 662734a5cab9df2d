// Writes the seed corpora of the fuzz targets: headers of every shape the reader meets, and for
// the writer the same files behind a few texts.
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
    };
    int n = 0;
    for (const QByteArray &file : files) {
        write(readerDir, n, file);
        write(writerDir, n++, texts(QStringLiteral("Title"), QStringLiteral("<?>"), QString()) + file);
        write(writerDir, n++,
              texts(QString(32, QLatin1Char('Z')), QString(QChar(0x20AC)), QString(QChar(0x0100))) + file);
    }
    return 0;
}
