/*
 * Checks that HeaderReadAhead, which reads NSF headers for a list of paths ahead of each one's
 * turn, gives for every path exactly what a plain ReadNsfInfo of that path gives at that moment,
 * including the file identity. Each case builds a temporary folder with makeFolder and sets the
 * reader switch through a RingSwitch that lives for the whole case. It then constructs one
 * HeaderReadAhead over the announced list and reads paths one by one, comparing each result with a
 * fresh ReadNsfInfo. Files are changed mid-run through change() to show that stale read-ahead data
 * is never returned. Counts of /proc/self/fd entries check that nothing stays open once the reader
 * is destroyed. An Answers callback makes the kernel refuse chosen requests, which drives the fall
 * back from io_uring.
 */
#include "nsf/headerreadahead.h"
#include "nsf/nsfinfo.h"
#include "nsffixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/io_uring.h>
#include <sys/syscall.h>
#include <unistd.h>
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
    void leavesNothingOpen_data();
    void leavesNothingOpen();
    void choosesTheReader_data();
    void choosesTheReader();
    void fallsBackWhenTheKernelRefuses_data();
    void fallsBackWhenTheKernelRefuses();
};

namespace {

// Everything a read reports that must agree between the two paths, gathered so that one comparison
// covers the result flag, the header fields and the NSFe/NSF2 details.
struct Answer
{
    // The read's own result is part of the answer, so a failed read must fail in both paths, not
    // merely leave equal fields behind.
    bool ok;
    QString title, artist, copyright;
    qint16 songs, chips;
    NsfForm form;
    bool textsInChunks;
    QStringList songTitles;
    // Compares field by field; any single difference makes the answers unequal, and the caller's
    // QVERIFY2 then names the path.
    bool operator==(const Answer &o) const
    {
        return ok == o.ok && title == o.title && artist == o.artist && copyright == o.copyright && songs == o.songs &&
               chips == o.chips && form == o.form && textsInChunks == o.textsInChunks && songTitles == o.songTitles;
    }
};

// Reduces the outputs of both read() and ReadNsfInfo to the same shape before they are compared.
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

// More tunes than either reader opens ahead, so that some files change before their turn comes
// near.
constexpr int Tunes = HeaderReadAhead::RingWindow + 40;
// A file that changes before anything was opened that far ahead.
constexpr int BeyondTheWindow = HeaderReadAhead::RingWindow + 20;

// A folder with one entry of every kind a read must tell apart, and the names to read in order.
QStringList makeFolder(const QTemporaryDir &dir)
{
    QStringList names;
    // Each tune differs in title, song count and chip flags, so an answer taken from the wrong
    // file cannot match; i % 64 keeps the flags within 0..63.
    for (int i = 0; i < Tunes; ++i) {
        Header h;
        h.title = "Tune " + QByteArray::number(i);
        h.songCount = i;
        h.chipFlags = i % 64;
        // Zero-padded to three digits, e.g. i = 7 gives t007.nsf.
        const QString name = QStringLiteral("t%1.nsf").arg(i, 3, 10, QLatin1Char('0'));
        WriteNsf(dir.filePath(name), h);
        names.append(name);
    }
    // Files whose chunks tell their texts: in the first 4 KiB, and beyond them.
    const QByteArray auth = ChunkBytes("auth", Texts({"Game", "Artist", "Copyright"}));
    const QByteArray titles = ChunkBytes("tlbl", Texts({"One", "Two"}));
    // 9000 bytes of tune data push any chunk written after them past the first 4 KiB, so those
    // texts lie beyond the first stretch of the file.
    const QByteArray bigData = ChunkBytes("DATA", TuneData(9000));
    // e0 has its texts near the start; e1 puts titles and authors after the big DATA chunk; e2
    // ends one byte short inside its DATA chunk and has no NEND; n3 carries a tlbl chunk after
    // 9000 bytes of tune data.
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
    // A header with its signature field replaced.
    Header bad;
    bad.signature = QByteArrayLiteral("NESM\0");
    WriteNsf(dir.filePath(QStringLiteral("bad.nsf")), bad);
    // Only the first 123 bytes of a header, five short of the 128 that change() expects
    // HeaderBytes to write, so the read runs out of file.
    WriteBytes(dir.filePath(QStringLiteral("short.nsf")), HeaderBytes(Header()).left(123));
    WriteNsf(dir.filePath(QStringLiteral(".hidden.nsf")));
    // A folder and, below it, a symbolic link and a pipe, all with names ending in .nsf, so that
    // neither path can tell them apart by name alone.
    QDir().mkdir(dir.filePath(QStringLiteral("folder.nsf")));
    QFile::link(dir.filePath(QStringLiteral("t001.nsf")), dir.filePath(QStringLiteral("link.nsf")));
#ifdef Q_OS_UNIX
    ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.nsf"))).constData(), 0600);
#endif
    // missing.nsf is listed but never created, so each path must fail the same way on a name that
    // does not exist; off Unix pipe.nsf is never made and is missing too.
    names << QStringLiteral("bad.nsf") << QStringLiteral("short.nsf") << QStringLiteral(".hidden.nsf")
          << QStringLiteral("folder.nsf") << QStringLiteral("link.nsf") << QStringLiteral("pipe.nsf")
          << QStringLiteral("missing.nsf");
    return names;
}

// Full paths in makeFolder's order, which every case announces to HeaderReadAhead as its list.
QStringList makePaths(const QTemporaryDir &dir)
{
    QStringList paths;
    for (const QString &name : makeFolder(dir))
        paths.append(dir.filePath(name));
    return paths;
}

// Sets the switch that keeps io_uring out for one case, and gives the environment back after.
class RingSwitch
{
public:
    // Maps the reader column onto the switch: read-ahead sets it to 1, "switch at 0" sets it to 0,
    // and anything else, io_uring included, unsets it. The previous value, or its absence, is
    // saved first.
    explicit RingSwitch(const QString &reader)
        : m_old(qEnvironmentVariableIsSet(Name) ? std::optional<QByteArray>(qgetenv(Name)) : std::nullopt)
    {
        if (reader == QLatin1String("read-ahead"))
            qputenv(Name, "1");
        else if (reader == QLatin1String("switch at 0"))
            qputenv(Name, "0");
        else
            qunsetenv(Name);
    }
    // Restores the earlier state exactly: a variable that was unset before is unset again rather
    // than left empty.
    ~RingSwitch()
    {
        if (m_old)
            qputenv(Name, *m_old);
        else
            qunsetenv(Name);
    }
    // Copying is deleted so that only one object ever restores the saved value.
    RingSwitch(const RingSwitch &) = delete;
    RingSwitch &operator=(const RingSwitch &) = delete;

private:
    // Every case creates its RingSwitch before its HeaderReadAhead, so the switch is in place for
    // the whole life of the reader and is restored only after the reader is gone.
    static constexpr const char *Name = "QUORVIN_NO_IO_URING";
    // An empty optional means the variable was unset; a variable that was set but empty is kept as
    // an empty QByteArray.
    std::optional<QByteArray> m_old;
};

// Whether this build and this kernel give the io_uring reader: asked of the kernel directly, as
// a system that has it disabled or filtered answers.
bool ringOffered()
{
#if defined(QUORVIN_HAVE_IO_URING) && defined(Q_OS_LINUX)
    // Asks for a ring of 4 entries with zeroed parameters; a kernel that lacks io_uring or blocks
    // the call gives a negative result.
    io_uring_params params = {};
    const long fd = ::syscall(__NR_io_uring_setup, 4, &params);
    if (fd < 0)
        return false;
    ::close(int(fd));
    return true;
#else
    // Without build support, or off Linux, the ring is never offered.
    return false;
#endif
}

qsizetype openFiles()
{
    // Only differences between two counts are used, so any descriptor the listing holds for itself
    // cancels out; QDir::System lets entries that are not plain files be counted too.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

// What happens to the file at a path while a run is under way.
bool change(const QString &how, const QString &path, const QString &neighbour)
{
    Header h;
    // Every replacement header is titled Rewritten, so an answer taken from the old file's bytes
    // cannot match the fresh read.
    h.title = "Rewritten";
    if (how == QLatin1String("rewritten in place")) {
        // The same file, its bytes new: what was read ahead of its turn is out of date.
        QFile file(path);
        // The same file is truncated and rewritten, so its identity can stay while its bytes
        // change; success needs all 128 header bytes written.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(HeaderBytes(h)) == 128;
    }
    if (how == QLatin1String("swapped")) {
        const QString aside = path + QStringLiteral(".aside");
        // Three renames exchange the file with the next one in the list, so each path now names
        // the file that may have been opened ahead for the other; the chain stops at the first
        // failed rename.
        return QFile::rename(path, aside) && QFile::rename(neighbour, path) && QFile::rename(aside, neighbour);
    }
    // Every remaining kind starts by removing the file; "deleted" then ends on the last line with
    // true, and an unknown kind gives false.
    if (!QFile::remove(path))
        return false;
    if (how == QLatin1String("replaced"))
        return WriteNsf(path, h);
    if (how == QLatin1String("folder"))
        return QDir().mkdir(path);
#ifdef Q_OS_UNIX
    if (how == QLatin1String("pipe"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#endif
    return how == QLatin1String("deleted");
}

} // namespace

void tst_HeaderReadAhead::answersAsTheReaderDoes_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("order");  // how the reads deviate from the announced order
    QTest::addColumn<QString>("change"); // what happens to one file during the run
    QTest::addColumn<int>("changed");    // which one
    QTest::addColumn<int>("readFirst");  // how many files are read before it changes
    // Every reader and start mode gets four read orders with no change, and each kind of change
    // both inside and beyond the window.
    for (const char *reader : {"io_uring", "read-ahead"}) {
        for (const int start : {int(HeaderReadAhead::Start::AtOnce), int(HeaderReadAhead::Start::WhenSlow)}) {
            const char *when = start == int(HeaderReadAhead::Start::AtOnce) ? "ahead at once" : "ahead when slow";
            for (const char *order : {"in order", "every third skipped", "reversed", "each read twice"})
                QTest::addRow("%s, %s, %s", reader, when, order) << reader << start << order << "none" << 0 << 0;
            for (const char *change : {"rewritten in place", "replaced", "swapped", "deleted", "pipe", "folder"}) {
                // Inside: well within both windows, after the first reads gave the kernel time to
                // open it. Beyond: before anything could be opened that far ahead.
                QTest::addRow("%s, %s, %s inside the window", reader, when, change)
                    << reader << start << "in order" << change << 6 << 2;
                // Beyond the window the change happens before any read, readFirst 0, to the file
                // at BeyondTheWindow.
                QTest::addRow("%s, %s, %s beyond the window", reader, when, change)
                    << reader << start << "in order" << change << BeyondTheWindow << 0;
            }
        }
    }
}

void tst_HeaderReadAhead::answersAsTheReaderDoes()
{
    QFETCH(QString, reader);
    QFETCH(int, start);
    QFETCH(QString, order);
    QFETCH(QString, change);
    QFETCH(int, changed);
    QFETCH(int, readFirst);
    // Declared before the reader, so it is destroyed after the reader and the switch stays set for
    // the reader's whole life.
    const RingSwitch ring(reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The full list is always announced, even when the reads skip entries, repeat them or come in
    // reverse.
    const QStringList announced = makePaths(dir);

    QStringList reads = announced;
    if (order == QLatin1String("every third skipped")) {
        reads.clear();
        for (int i = 0; i < announced.size(); ++i) {
            // Keeps every index except 1, 4, 7 and so on: of 0..5 it keeps 0, 2, 3 and 5, so the
            // reads pass over files that were opened ahead.
            if (i % 3 != 1)
                reads.append(announced.at(i));
        }
    } else if (order == QLatin1String("reversed")) {
        std::reverse(reads.begin(), reads.end());
    } else if (order == QLatin1String("each read twice")) {
        // Each path twice in a row, so the second read of a path must give the same answer as the
        // first.
        reads.clear();
        for (const QString &path : announced)
            reads << path << path;
    }

    HeaderReadAhead ahead(announced, HeaderReadAhead::Start(start));
    for (int i = 0; i < reads.size(); ++i) {
        // The change happens once, just before read number readFirst, to the announced file;
        // changed + 1 stays in range because both 6 and BeyondTheWindow lie below Tunes.
        if (change != QLatin1String("none") && i == readFirst)
            QVERIFY(::change(change, announced.at(changed), announced.at(changed + 1)));
        const QString &path = reads.at(i);
        NsfInfo expected;
        expected.Path = path;
        // Both start with the same leftover title and song count, so read() must treat stale
        // fields exactly as ReadNsfInfo does.
        expected.Title = QStringLiteral("left over");
        expected.SongCount = 99;
        NsfInfo got = expected;
        NsfDetails gotDetails;
        // Only gotDetails carries a leftover song title, so read() must end with the same song
        // titles as ReadNsfInfo starting from empty details.
        gotDetails.SongTitles = QStringList{QStringLiteral("left over")};
        gotDetails.SongTitlesWanted = true;
        NativeFs::FileIdentity gotFile;
        const bool gotOk = ahead.read(got, &gotFile, &gotDetails);
        NsfDetails expectedDetails;
        expectedDetails.SongTitlesWanted = true;
        NativeFs::FileIdentity expectedFile;
        // The plain read comes after read(), so both see the path as it stands now, after any
        // change.
        const bool expectedOk = ReadNsfInfo(expected, &expectedFile, &expectedDetails);
        QVERIFY2(answer(gotOk, got, gotDetails) == answer(expectedOk, expected, expectedDetails), qPrintable(path));
        QVERIFY2(gotFile == expectedFile, qPrintable(path));
        // read() must leave the path it was given untouched.
        QCOMPARE(got.Path, path);
    }
}

void tst_HeaderReadAhead::readsAReplacedFileAsItIsNow_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("replacement");
    for (const char *reader : {"io_uring", "read-ahead"}) {
        for (const char *what :
             {"another NSF file", "an NSFe file", "a pipe", "a folder", "nothing", "a link to another file"})
            QTest::addRow("%s, %s", reader, what) << QString::fromLatin1(reader) << QString::fromLatin1(what);
    }
}

// A file opened ahead and then replaced before its turn: the answer is the path's as it is now,
// never the header of the file that was opened, and the identity given is of the file read.
void tst_HeaderReadAhead::readsAReplacedFileAsItIsNow()
{
    QFETCH(QString, reader);
    QFETCH(QString, replacement);
    const RingSwitch ring(reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList paths = makePaths(dir);
    const QString path = paths.at(5);
    // Reading ahead starts at construction, before path 5 is replaced, so the old file may already
    // have been opened when it is swapped out.
    HeaderReadAhead ahead(paths, HeaderReadAhead::Start::AtOnce);

    const QString other = dir.filePath(QStringLiteral("other.nsf"));
    Header h;
    h.title = "Swapped In";
    QVERIFY(WriteNsf(other, h));
    // The old file is removed for every replacement, and "nothing" leaves the path empty.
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

    // Reads 0..5 in order, so path 5 comes last; its answer must match a plain read made now, and
    // the identity must be that of the file now at the path.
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
    // Checks that the replacement is what the row meant: only the three kinds that put a header
    // back are readable, and all of them are titled Swapped In.
    const bool readable = ReadNsfInfo(swapped);
    QCOMPARE(readable, replacement == QLatin1String("another NSF file") ||
                           replacement == QLatin1String("an NSFe file") ||
                           replacement == QLatin1String("a link to another file"));
    if (readable)
        QCOMPARE(swapped.Title, QStringLiteral("Swapped In"));
}

void tst_HeaderReadAhead::leavesNothingOpen_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("reads");
    QTest::addColumn<bool>("refuse"); // the kernel refuses the tenth open
    for (const char *reader : {"io_uring", "read-ahead"}) {
        for (const char *reads : {"none", "the first five", "every other one", "all"})
            QTest::addRow("%s, %s read", reader, reads) << reader << reads << false;
    }
    // Refusals are asked only of the io_uring reader.
    QTest::newRow("io_uring refused half-way, the first five read") << "io_uring"
                                                                    << "the first five" << true;
    QTest::newRow("io_uring refused half-way, all read") << "io_uring"
                                                         << "all" << true;
}

// Files opened ahead and never read, passed over, or still in the kernel's hands when the run
// ends are closed, and so is the ring.
void tst_HeaderReadAhead::leavesNothingOpen()
{
#ifdef Q_OS_LINUX
    QFETCH(QString, reader);
    QFETCH(QString, reads);
    QFETCH(bool, refuse);
    const RingSwitch ring(reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList paths = makePaths(dir);
    int opens = 0;
    // Counts Open requests alone and turns the tenth one's result into -EINVAL; every other result
    // passes through as the kernel gave it.
    const auto tenthOpenRefused = [&](HeaderReadAhead::Request request, int result) {
        return request == HeaderReadAhead::Request::Open && ++opens == 10 ? -EINVAL : result;
    };
    // Counted before the reader exists, so anything it opens shows up as a difference.
    const qsizetype before = openFiles();
    {
        HeaderReadAhead ahead(paths, HeaderReadAhead::Start::AtOnce,
                              refuse ? HeaderReadAhead::Answers(tenthOpenRefused) : HeaderReadAhead::Answers());
        // none reads nothing and the first five read five; every other one and all run to the end,
        // every other one with a step of 2.
        const int last = reads == QLatin1String("none")             ? 0
                         : reads == QLatin1String("the first five") ? 5
                                                                    : int(paths.size());
        const int step = reads == QLatin1String("every other one") ? 2 : 1;
        for (int i = 0; i < last; i += step) {
            NsfInfo info;
            info.Path = paths.at(i);
            ahead.read(info);
        }
        // While files are left unread, something opened ahead must still be open; when the reads
        // run to the end of the list the check is waived.
        QVERIFY(openFiles() > before || last == paths.size());
    }
    // The block's end destroyed the reader, and everything it opened ahead, the ring included,
    // must now be closed.
    QCOMPARE(openFiles(), before);
#else
    // Only Linux has /proc/self/fd to count.
    QSKIP("counts open files through /proc");
#endif
}

void tst_HeaderReadAhead::choosesTheReader_data()
{
    QTest::addColumn<QString>("reader"); // what the switch asks for
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("expected");
    // What an io_uring request ends as depends on this machine: io_uring when the kernel offers
    // the ring, otherwise read-ahead.
    const QString ring = ringOffered() ? QStringLiteral("io_uring") : QStringLiteral("read-ahead");
#ifdef Q_OS_UNIX
    // An unset switch and a switch set to 0 both leave the ring allowed; only 1 forces read-ahead.
    QTest::newRow("no switch, ahead at once") << "io_uring" << int(HeaderReadAhead::Start::AtOnce) << ring;
    QTest::newRow("switch at 0, ahead at once") << "switch at 0" << int(HeaderReadAhead::Start::AtOnce) << ring;
    QTest::newRow("switch at 1, ahead at once")
        << "read-ahead" << int(HeaderReadAhead::Start::AtOnce) << QStringLiteral("read-ahead");
#endif
    // A warm cache never shows a slow disk: nothing is read ahead, whatever is offered.
    QTest::newRow("no switch, warm files, ahead when slow")
        << "io_uring" << int(HeaderReadAhead::Start::WhenSlow) << QStringLiteral("plain");
    QTest::newRow("switch at 1, warm files, ahead when slow")
        << "read-ahead" << int(HeaderReadAhead::Start::WhenSlow) << QStringLiteral("plain");
}

void tst_HeaderReadAhead::choosesTheReader()
{
    QFETCH(QString, reader);
    QFETCH(int, start);
    QFETCH(QString, expected);
    const RingSwitch ring(reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList paths = makePaths(dir);
    HeaderReadAhead ahead(paths, HeaderReadAhead::Start(start));
    for (const QString &path : paths) {
        NsfInfo info;
        info.Path = path;
        ahead.read(info);
    }
    // readerName is asked only after the full run, so it reports the reader as the run ended.
    QCOMPARE(QString::fromLatin1(ahead.readerName()), expected);
}

void tst_HeaderReadAhead::fallsBackWhenTheKernelRefuses_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("at"); // which request of that kind is refused
    // at counts requests of the named kind only: 12 means the twelfth lookup, open or read.
    QTest::newRow("a lookup, unknown to the kernel") << int(HeaderReadAhead::Request::Look) << EINVAL << 12;
    QTest::newRow("an open, not offered") << int(HeaderReadAhead::Request::Open) << EOPNOTSUPP << 12;
    QTest::newRow("an open, unknown to the kernel") << int(HeaderReadAhead::Request::Open) << EINVAL << 40;
    QTest::newRow("a read, not offered") << int(HeaderReadAhead::Request::Read) << ENOSYS << 12;
    QTest::newRow("the first lookup") << int(HeaderReadAhead::Request::Look) << EINVAL << 1;
}

// A kernel that refuses a request half-way through: that file is read the plain way, the rest
// ahead without the ring, and the answers, identities and open files are as without it.
void tst_HeaderReadAhead::fallsBackWhenTheKernelRefuses()
{
    QFETCH(int, request);
    QFETCH(int, error);
    QFETCH(int, at);
    // With no ring there is nothing to refuse, so the case is skipped rather than passed.
    if (!ringOffered())
        QSKIP("this build or kernel gives no io_uring");
    const RingSwitch ring(QStringLiteral("io_uring"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList paths = makePaths(dir);
    int seen = 0;
    int refused = 0;
    // Gives the kernel's result unchanged except for the at-th request of the chosen kind, whose
    // result becomes the negated error number, the form in which io_uring reports errors.
    const auto refuse = [&](HeaderReadAhead::Request kind, int result) {
        if (int(kind) != request || ++seen != at)
            return result;
        ++refused;
        return -error;
    };
    const qsizetype before = openFiles();
    {
        HeaderReadAhead ahead(paths, HeaderReadAhead::Start::AtOnce, refuse);
        for (const QString &path : paths) {
            NsfInfo got;
            got.Path = path;
            NsfDetails gotDetails;
            NativeFs::FileIdentity gotFile;
            const bool gotOk = ahead.read(got, &gotFile, &gotDetails);
            NsfInfo expected;
            expected.Path = path;
            NsfDetails expectedDetails;
            NativeFs::FileIdentity expectedFile;
            const bool expectedOk = ReadNsfInfo(expected, &expectedFile, &expectedDetails);
            QVERIFY2(answer(gotOk, got, gotDetails) == answer(expectedOk, expected, expectedDetails), qPrintable(path));
            QVERIFY2(gotFile == expectedFile, qPrintable(path));
        }
        // Exactly one refusal proves the run reached the at-th request, and after it the reader
        // must report read-ahead.
        QCOMPARE(refused, 1);
        QCOMPARE(ahead.readerName(), "read-ahead");
    }
    // After a fall back, too, the reader must leave no descriptors open.
    QCOMPARE(openFiles(), before);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(tst_HeaderReadAhead)
#include "tst_headerreadahead.moc"
