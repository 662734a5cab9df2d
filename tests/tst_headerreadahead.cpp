#include "nsf/headerreadahead.h"
#include "nsf/nsfinfo.h"
#include "nsffixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace NsfFixture;

// Reading ahead changes when a header is read, never what is read.
class tst_HeaderReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void answersAsTheReaderDoes_data();
    void answersAsTheReaderDoes();
    void readsAReplacedFileAsItIsNow_data();
    void readsAReplacedFileAsItIsNow();
    void leavesNothingOpen();
};

namespace {

struct Answer
{
    bool ok;
    QString title, artist, copyright;
    qint16 songs, chips;
    NsfForm form;
    bool textsInChunks;
    QStringList songTitles;
    bool operator==(const Answer &o) const
    {
        return ok == o.ok && title == o.title && artist == o.artist && copyright == o.copyright && songs == o.songs &&
               chips == o.chips && form == o.form && textsInChunks == o.textsInChunks && songTitles == o.songTitles;
    }
};

Answer answer(bool ok, const NsfInfo &info, const NsfDetails &details)
{
    return {ok,
            info.Title,
            info.Artist,
            info.Copyright,
            info.SongCount,
            info.ChipFlags,
            details.Form,
            details.TextsInChunks,
            details.SongTitles};
}

// A folder with one entry of every kind a read must tell apart, and the names to read in order.
QStringList makeFolder(const QTemporaryDir &dir)
{
    QStringList names;
    for (int i = 0; i < 50; ++i) {
        Header h;
        h.title = "Tune " + QByteArray::number(i);
        h.songCount = i;
        h.chipFlags = i % 64;
        const QString name = QStringLiteral("t%1.nsf").arg(i, 2, 10, QLatin1Char('0'));
        WriteNsf(dir.filePath(name), h);
        names.append(name);
    }
    // Files whose chunks tell their texts: in the first 4 KiB, and beyond them.
    const QByteArray auth = ChunkBytes("auth", Texts({"Game", "Artist", "Copyright"}));
    const QByteArray titles = ChunkBytes("tlbl", Texts({"One", "Two"}));
    const QByteArray bigData = ChunkBytes("DATA", TuneData(9000));
    const QList<QPair<QString, QByteArray>> chunked = {
        {QStringLiteral("e0.nsfe"), PlayableNsfe({"Near", "A", "C"}, 0x01, 2, {"One", "Two"})},
        {QStringLiteral("e1.nsfe"), Nsfe(InfoChunk(0x04, 2) + bigData + titles + auth + NendChunk())},
        {QStringLiteral("e2.nsfe"), Nsfe(InfoChunk(0, 1) + bigData.chopped(1))},
        {QStringLiteral("n2.nsf"), Nsf2(auth + NendChunk())},
        {QStringLiteral("n3.nsf"), PlayableHeader(2, 0, 9000) + TuneData(9000) + titles + NendChunk()},
    };
    for (const auto &[name, bytes] : chunked) {
        WriteBytes(dir.filePath(name), bytes);
        names.append(name);
    }
    Header bad;
    bad.signature = QByteArrayLiteral("NESM\0");
    WriteNsf(dir.filePath(QStringLiteral("bad.nsf")), bad);
    WriteBytes(dir.filePath(QStringLiteral("short.nsf")), HeaderBytes(Header()).left(123));
    WriteNsf(dir.filePath(QStringLiteral(".hidden.nsf")));
    QDir().mkdir(dir.filePath(QStringLiteral("folder.nsf")));
    QFile::link(dir.filePath(QStringLiteral("t01.nsf")), dir.filePath(QStringLiteral("link.nsf")));
#ifdef Q_OS_UNIX
    ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.nsf"))).constData(), 0600);
#endif
    names << QStringLiteral("bad.nsf") << QStringLiteral("short.nsf") << QStringLiteral(".hidden.nsf")
          << QStringLiteral("folder.nsf") << QStringLiteral("link.nsf") << QStringLiteral("pipe.nsf")
          << QStringLiteral("missing.nsf");
    return names;
}

} // namespace

void tst_HeaderReadAhead::answersAsTheReaderDoes_data()
{
    QTest::addColumn<QString>("order"); // how the reads deviate from the announced order
    QTest::addColumn<int>("start");
    for (const int start : {int(HeaderReadAhead::Start::AtOnce), int(HeaderReadAhead::Start::WhenSlow)}) {
        const char *when = start == int(HeaderReadAhead::Start::AtOnce) ? "ahead at once" : "ahead when slow";
        QTest::addRow("in order, %s", when) << QStringLiteral("in order") << start;
        QTest::addRow("every third skipped, %s", when) << QStringLiteral("skip") << start;
        QTest::addRow("reversed, %s", when) << QStringLiteral("reversed") << start;
        QTest::addRow("each read twice, %s", when) << QStringLiteral("twice") << start;
        QTest::addRow("files changed after the announcement, %s", when) << QStringLiteral("changed") << start;
    }
}

void tst_HeaderReadAhead::answersAsTheReaderDoes()
{
    QFETCH(QString, order);
    QFETCH(int, start);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList names = makeFolder(dir);
    QStringList announced;
    for (const QString &name : names)
        announced.append(dir.filePath(name));

    QStringList reads = announced;
    if (order == QLatin1String("skip")) {
        reads.clear();
        for (int i = 0; i < announced.size(); ++i) {
            if (i % 3 != 1)
                reads.append(announced.at(i));
        }
    } else if (order == QLatin1String("reversed")) {
        std::reverse(reads.begin(), reads.end());
    } else if (order == QLatin1String("twice")) {
        reads.clear();
        for (const QString &path : announced)
            reads << path << path;
    }

    HeaderReadAhead ahead(announced, HeaderReadAhead::Start(start));
    if (order == QLatin1String("changed")) {
        // Past the first window: not yet opened ahead when they change.
        QVERIFY(announced.indexOf(announced.at(40)) >= HeaderReadAhead::Window);
        QVERIFY(QFile::remove(announced.at(40)));
        Header h;
        h.title = "Rewritten";
        QVERIFY(WriteNsf(announced.at(40), h));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("bad.nsf"))));
        QVERIFY(WriteNsf(dir.filePath(QStringLiteral("bad.nsf"))));
    }
    for (const QString &path : std::as_const(reads)) {
        NsfInfo expected;
        expected.Path = path;
        expected.Title = QStringLiteral("left over");
        expected.SongCount = 99;
        NsfInfo got = expected;
        NsfDetails gotDetails;
        gotDetails.SongTitles = QStringList{QStringLiteral("left over")};
        gotDetails.SongTitlesWanted = true;
        const bool gotOk = ahead.read(got, nullptr, &gotDetails);
        NsfDetails expectedDetails;
        expectedDetails.SongTitlesWanted = true;
        const bool expectedOk = ReadNsfInfo(expected, nullptr, &expectedDetails);
        QVERIFY2(answer(gotOk, got, gotDetails) == answer(expectedOk, expected, expectedDetails), qPrintable(path));
        QCOMPARE(got.Path, path);
    }
}

void tst_HeaderReadAhead::readsAReplacedFileAsItIsNow_data()
{
    QTest::addColumn<QString>("replacement");
    for (const char *what :
         {"another NSF file", "an NSFe file", "a pipe", "a folder", "nothing", "a link to another file"})
        QTest::newRow(what) << QString::fromLatin1(what);
}

// A file opened ahead and then replaced before its turn: the answer is the path's as it is now,
// never the header of the file that was opened, and the identity given is of the file read.
void tst_HeaderReadAhead::readsAReplacedFileAsItIsNow()
{
    QFETCH(QString, replacement);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    for (const QString &name : makeFolder(dir))
        paths.append(dir.filePath(name));
    const QString path = paths.at(5);
    HeaderReadAhead ahead(paths, HeaderReadAhead::Start::AtOnce);

    const QString other = dir.filePath(QStringLiteral("other.nsf"));
    Header h;
    h.title = "Swapped In";
    QVERIFY(WriteNsf(other, h));
    QVERIFY(QFile::remove(path));
    if (replacement == QLatin1String("another NSF file")) {
        QVERIFY(QFile::rename(other, path));
    } else if (replacement == QLatin1String("an NSFe file")) {
        QVERIFY(WriteBytes(path, PlayableNsfe({"Swapped In", "A", "C"})));
    } else if (replacement == QLatin1String("a pipe")) {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    } else if (replacement == QLatin1String("a folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (replacement == QLatin1String("a link to another file")) {
        QVERIFY(QFile::link(other, path));
    }

    for (int i = 0; i <= 5; ++i) {
        NsfInfo got;
        got.Path = paths.at(i);
        NativeFs::FileIdentity read;
        NsfDetails gotDetails;
        gotDetails.SongTitlesWanted = true;
        const bool gotOk = ahead.read(got, &read, &gotDetails);
        NsfInfo expected;
        expected.Path = paths.at(i);
        NativeFs::FileIdentity now;
        NsfDetails expectedDetails;
        expectedDetails.SongTitlesWanted = true;
        const bool expectedOk = ReadNsfInfo(expected, &now, &expectedDetails);
        QVERIFY2(answer(gotOk, got, gotDetails) == answer(expectedOk, expected, expectedDetails),
                 qPrintable(paths.at(i)));
        QVERIFY(read == now);
    }
    NsfInfo swapped;
    swapped.Path = path;
    const bool readable = ReadNsfInfo(swapped);
    QCOMPARE(readable, replacement == QLatin1String("another NSF file") ||
                           replacement == QLatin1String("an NSFe file") ||
                           replacement == QLatin1String("a link to another file"));
    if (readable)
        QCOMPARE(swapped.Title, QStringLiteral("Swapped In"));
}

void tst_HeaderReadAhead::leavesNothingOpen()
{
#ifdef Q_OS_LINUX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    for (const QString &name : makeFolder(dir))
        paths.append(dir.filePath(name));
    const auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    const qsizetype before = openFiles();
    {
        HeaderReadAhead ahead(paths, HeaderReadAhead::Start::AtOnce);
        // Only the first few are read: the rest were opened ahead and must be closed at the end.
        for (int i = 0; i < 5; ++i) {
            NsfInfo info;
            info.Path = paths.at(i);
            QVERIFY(ahead.read(info));
        }
        QVERIFY(openFiles() > before);
    }
    QCOMPARE(openFiles(), before);
#else
    QSKIP("counts open files through /proc");
#endif
}

QTEST_GUILESS_MAIN(tst_HeaderReadAhead)
#include "tst_headerreadahead.moc"
