/*
 * Tests the reading of NSF headers and chunked NSFe and NSF2 files. Each test writes files into a
 * fresh temporary folder with the fixture's helpers. readInto reads each file twice: through
 * ReadNsfInfo and through one NsfReader that lives for the whole test. It fails the test whenever
 * the two readers disagree on the result or on any field. init must run before any path or read,
 * and cleanup drops the reader before the folder it may hold. Failed reads are expected to clear
 * every field except Path.
 */
#include "nsf/nsfinfo.h"
#include "nsf/readproblem.h"
#include "nsffixture.h"
#include "util/filerename.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

using namespace NsfFixture;

// Each private slot is one QtTest case; the _data slots supply rows to the slot of the same name.
class tst_NsfReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cleansTexts_data();
    void cleansTexts();
    void decodesCodePage_data();
    void decodesCodePage();
    void readsNumbers_data();
    void readsNumbers();
    void checksSignature_data();
    void checksSignature();
    void needsFirst124Bytes_data();
    void needsFirst124Bytes();
    void findsOrdinaryFilesOnly_data();
    void findsOrdinaryFilesOnly();
    void unreadableFile();
    void failureResetsFieldsKeepsPath();
    void failureThenGoodRead();
    void leavesNoFileOpen();
    void readerTakesFolderAfterFolder();
    void readsChunkedForms_data();
    void readsChunkedForms();
    void refusesBrokenChunks_data();
    void refusesBrokenChunks();

private:
    // Joins a name onto the temporary folder; it is valid only between init and cleanup, which
    // replace m_dir.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Reads the file after filling the record with leftovers of an earlier read, with
    // ReadNsfInfo and with the reader of many files, which must agree in every field.
    bool readInto(NsfInfo &info, const QString &path);
    // Checks the state every failed read must leave: the path as given, null texts, and both
    // numbers zero.
    static void verifyCleared(const NsfInfo &info, const QString &path);

    // Recreated by init before each test run, so files of one run never meet those of another.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives through a whole test, as through a run: its folder and strings are those of the
    // reads before.
    std::unique_ptr<NsfReader> m_reader;
    // The reader's own record, which is never reset between reads within a test, so its strings
    // still hold the previous file's texts when the next read starts.
    NsfInfo m_readerInfo;
};

void tst_NsfReader::init()
{
    // The folder must exist before the reader, since every test writes into it before reading.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_reader = std::make_unique<NsfReader>();
    m_readerInfo = NsfInfo();
}

void tst_NsfReader::cleanup()
{
    // The reader, which keeps a folder open once it has read, is released before the temporary
    // folder is deleted.
    m_reader.reset();
    m_dir.reset();
}

bool tst_NsfReader::readInto(NsfInfo &info, const QString &path)
{
    // Stale values that no test file holds (texts and 77), so a read that skips a field shows up
    // as a mismatch.
    info.Path = path;
    info.Title = QStringLiteral("old title");
    info.Artist = QStringLiteral("old artist");
    info.Copyright = QStringLiteral("old copyright");
    info.SongCount = 77;
    info.ChipFlags = 77;
    // ReadNsfInfo's answer is the one returned and checked by the caller; the reader's answer is
    // only compared against it.
    const bool read = ReadNsfInfo(info);

    // Only the path is set here; every other field of m_readerInfo keeps whatever the last read
    // left in it.
    m_readerInfo.Path = path;
    const bool readerRead = m_reader->read(m_readerInfo);
    const NsfInfo &other = m_readerInfo;
    // All six fields plus the result must match; a single differing text makes the whole read a
    // failure.
    if (readerRead != read || other.Path != info.Path || other.Title != info.Title || other.Artist != info.Artist ||
        other.Copyright != info.Copyright || other.SongCount != info.SongCount || other.ChipFlags != info.ChipFlags) {
        // Records the failure with the reader's values, then still returns ReadNsfInfo's result,
        // so the caller's own checks also run.
        QTest::qFail(qPrintable(QStringLiteral("NsfReader read '%1' as %2 '%3' '%4' '%5' %6 %7")
                                    .arg(path)
                                    .arg(readerRead ? QStringLiteral("true") : QStringLiteral("false"))
                                    .arg(other.Title, other.Artist, other.Copyright)
                                    .arg(other.SongCount)
                                    .arg(other.ChipFlags)),
                     __FILE__, __LINE__);
    }
    // A failed read returns false even when both readers agree on it.
    return read;
}

// Only Path survives a failure: for example, a good read of 40 songs followed by a bad read must
// leave SongCount at 0, not 40.
void tst_NsfReader::verifyCleared(const NsfInfo &info, const QString &path)
{
    QCOMPARE(info.Path, path);
    QCOMPARE(info.Title, QString());
    QCOMPARE(info.Artist, QString());
    QCOMPARE(info.Copyright, QString());
    QCOMPARE(info.SongCount, qint16(0));
    QCOMPARE(info.ChipFlags, qint16(0));
}

// Rows describe how a 32-byte text field becomes a string: trailing spaces and NULs are trimmed,
// inner and leading NULs become spaces, and every other byte is kept.
void tst_NsfReader::cleansTexts_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("expected");

    // Exactly 32 letters fill the field with no terminating NUL, so the reader must stop at the
    // field's end.
    const QByteArray letters32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
    QTest::newRow("32 bytes without NUL") << letters32 << QString::fromLatin1(letters32);
    QTest::newRow("two letters, 30 NULs") << QByteArray("AB") << QStringLiteral("AB");
    // A field of nothing but spaces or NULs trims down to an empty string.
    QTest::newRow("32 spaces") << QByteArray(32, ' ') << QString();
    QTest::newRow("32 NULs") << QByteArray(32, '\0') << QString();
    QTest::newRow("spaces and NULs mixed") << QByteArray(" \0 \0\0  \0", 8) + QByteArray(24, ' ') << QString();
    QTest::newRow("trailing spaces trimmed") << QByteArray("AB   ") << QStringLiteral("AB");
    QTest::newRow("trailing spaces and NULs trimmed") << QByteArray("AB \0 \0 ", 7) << QStringLiteral("AB");
    QTest::newRow("leading spaces kept") << QByteArray("  AB") << QStringLiteral("  AB");
    // Only space and NUL count as trailing blanks; tab, CR, LF and the no-break space stay.
    QTest::newRow("trailing tab kept") << QByteArray("AB\t") << QStringLiteral("AB\t");
    QTest::newRow("tab before trailing spaces kept") << QByteArray("AB\t  ") << QStringLiteral("AB\t");
    QTest::newRow("trailing line feed and return kept") << QByteArray("AB\r\n") << QStringLiteral("AB\r\n");
    // 0xA0 decodes to U+00A0 and, not being an ASCII space, is not trimmed.
    QTest::newRow("trailing no-break space kept") << QByteArray("AB\xA0") << QStringLiteral("AB\u00A0");
    QTest::newRow("other control characters kept") << QByteArray("\x01" "AB\x1F\x7F")
                                                   << QStringLiteral("\x01" "AB\x1F\x7F");
    QTest::newRow("NULs inside become spaces") << QByteArray("A\0\0B", 4) << QStringLiteral("A  B");
    // The first NUL does not end the text: "AB\0CD" reads as "AB CD".
    QTest::newRow("text after the first NUL kept") << QByteArray("AB\0CD", 5) << QStringLiteral("AB CD");
    // Leading NULs are kept as spaces: 31 NULs then 'Z' give 31 spaces then 'Z'.
    QTest::newRow("leading NULs become spaces") << QByteArray(31, '\0') + 'Z' << QString(31, QLatin1Char(' ')) + 'Z';
    // NUL, space, NUL between A and B become three spaces; the trailing space and NUL are trimmed,
    // leaving "A   B".
    QTest::newRow("NUL then spaces inside") << QByteArray("A\0 \0B \0", 7) << QStringLiteral("A   B");
    // clang-format on
}

// The same raw field goes into each of the three text fields in turn, the other two holding
// their own texts, so that a field read from the wrong offset or cleaned differently shows.
void tst_NsfReader::cleansTexts()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, expected);

    for (int field = 0; field < 3; ++field) {
        Header h;
        h.title = field == 0 ? raw : QByteArray("T");
        h.artist = field == 1 ? raw : QByteArray("A");
        h.copyright = field == 2 ? raw : QByteArray("C");
        // A separate file for each field, so no read sees an earlier field's file.
        const QString file = path(QStringLiteral("clean%1.nsf").arg(field));
        QVERIFY(WriteNsf(file, h));

        NsfInfo info;
        QVERIFY(readInto(info, file));
        // The two fields not under test must still read as their own one-letter texts.
        QCOMPARE(info.Title, field == 0 ? expected : QStringLiteral("T"));
        QCOMPARE(info.Artist, field == 1 ? expected : QStringLiteral("A"));
        QCOMPARE(info.Copyright, field == 2 ? expected : QStringLiteral("C"));
    }
}

void tst_NsfReader::decodesCodePage_data()
{
    // clang-format off
    QTest::addColumn<int>("first");
    // Four rows of 32 bytes each, 0x80 to 0xFF, every one filling the artist field exactly.
    for (int first = 0x80; first < 0x100; first += 32)
        QTest::addRow("bytes 0x%X to 0x%X", first, first + 31) << first;
    // clang-format on
}

void tst_NsfReader::decodesCodePage()
{
    QFETCH(int, first);

    QByteArray raw;
    QString expected;
    for (int b = first; b < first + 32; ++b) {
        raw += char(b);
        // Cp1252Char gives the character each byte should decode to.
        expected += Cp1252Char(b);
    }
    Header h;
    h.artist = raw;
    QVERIFY(WriteNsf(path(QStringLiteral("cp.nsf")), h));

    NsfInfo info;
    QVERIFY(readInto(info, path(QStringLiteral("cp.nsf"))));
    // None of these bytes is a space or a NUL, so nothing is trimmed and all 32 characters remain.
    QCOMPARE(info.Artist.size(), 32);
    // Compared one character at a time so a failure names the byte and both code points.
    for (int i = 0; i < 32; ++i)
        QVERIFY2(info.Artist.at(i) == expected.at(i),
                 qPrintable(QStringLiteral("byte 0x%1 read as U+%2, expected U+%3")
                                .arg(first + i, 2, 16)
                                .arg(info.Artist.at(i).unicode(), 4, 16, QLatin1Char('0'))
                                .arg(expected.at(i).unicode(), 4, 16, QLatin1Char('0'))));
}

void tst_NsfReader::readsNumbers_data()
{
    // clang-format off
    QTest::addColumn<int>("songCount");
    QTest::addColumn<int>("chipFlags");

    // The rows show the two bytes are read unsigned: 128 and 255 must not come back negative in
    // the qint16 fields.
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("highest positive signed byte") << 127 << 0x7F;
    QTest::newRow("high bit set") << 128 << 0x80;
    QTest::newRow("all bits set") << 255 << 0xFF;
    // Chip flags are returned as stored, reserved bits included, with no masking.
    QTest::newRow("reserved chip bits only") << 12 << 0xC0;
    // clang-format on
}

void tst_NsfReader::readsNumbers()
{
    QFETCH(int, songCount);
    QFETCH(int, chipFlags);

    Header h;
    h.songCount = songCount;
    h.chipFlags = chipFlags;
    // Tune data after the header, so the header is read from a file longer than 128 bytes.
    QVERIFY(WriteNsf(path(QStringLiteral("n.nsf")), h, TuneData(64)));

    NsfInfo info;
    QVERIFY(readInto(info, path(QStringLiteral("n.nsf"))));
    QCOMPARE(int(info.SongCount), songCount);
    QCOMPARE(int(info.ChipFlags), chipFlags);
}

void tst_NsfReader::checksSignature_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("expected");

    // All five signature bytes must match exactly, while the version byte is never checked.
    QTest::newRow("good") << QByteArray("NESM\x1A") << 1 << true;
    QTest::newRow("version 0x02 ignored") << QByteArray("NESM\x1A") << 2 << true;
    QTest::newRow("version 0xFF ignored") << QByteArray("NESM\x1A") << 0xFF << true;
    QTest::newRow("version 0x00 ignored") << QByteArray("NESM\x1A") << 0 << true;
    QTest::newRow("lower-case letters") << QByteArray("nesm\x1A") << 1 << false;
    QTest::newRow("0x00 instead of 0x1A") << QByteArray("NESM\0", 5) << 1 << false;
    QTest::newRow("0x1B instead of 0x1A") << QByteArray("NESM\x1B") << 1 << false;
    QTest::newRow("first letter wrong") << QByteArray("MESM\x1A") << 1 << false;
    QTest::newRow("second letter wrong") << QByteArray("NeSM\x1A") << 1 << false;
    QTest::newRow("third letter wrong") << QByteArray("NEsM\x1A") << 1 << false;
    QTest::newRow("fourth letter wrong") << QByteArray("NESm\x1A") << 1 << false;
    // Five bytes that resemble the signature without matching it are refused.
    QTest::newRow("NES ROM signature") << QByteArray("NES\x1A\x02") << 1 << false;
    // clang-format on
}

void tst_NsfReader::checksSignature()
{
    QFETCH(QByteArray, signature);
    QFETCH(int, version);
    QFETCH(bool, expected);

    Header h;
    h.signature = signature;
    h.version = version;
    // Values other than the Header defaults, so a good read proves they came from this file.
    h.songCount = 9;
    h.chipFlags = 0x21;
    const QString file = path(QStringLiteral("sig.nsf"));
    QVERIFY(WriteNsf(file, h, TuneData(200)));

    NsfInfo info;
    QCOMPARE(readInto(info, file), expected);
    if (expected) {
        // "Title" is the Header default, written since this test never sets a title.
        QCOMPARE(info.Title, QStringLiteral("Title"));
        QCOMPARE(info.SongCount, qint16(9));
        QCOMPARE(info.ChipFlags, qint16(0x21));
    } else {
        verifyCleared(info, file);
    }
}

// A header is accepted once its first 124 bytes are present; the fourth row ends just after the
// three 32-byte texts.
void tst_NsfReader::needsFirst124Bytes_data()
{
    // clang-format off
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty file") << 0 << false;
    QTest::newRow("signature only") << 5 << false;
    QTest::newRow("ends inside the title") << 0x20 << false;
    QTest::newRow("ends after the text fields") << 0x6E << false;
    QTest::newRow("123 bytes") << 123 << false;
    // 124 bytes reach the chip-flags byte, the last one the reader needs.
    QTest::newRow("exactly 124 bytes") << 124 << true;
    QTest::newRow("125 bytes") << 125 << true;
    QTest::newRow("whole header") << 128 << true;
    // clang-format on
}

void tst_NsfReader::needsFirst124Bytes()
{
    QFETCH(int, size);
    QFETCH(bool, expected);

    Header h;
    h.chipFlags = 0x24;
    h.songCount = 200;
    const QString file = path(QStringLiteral("short.nsf"));
    // A full header cut to the row's length, with no tune data after it.
    QVERIFY(WriteBytes(file, HeaderBytes(h).left(size)));

    NsfInfo info;
    QCOMPARE(readInto(info, file), expected);
    if (expected) {
        QCOMPARE(info.Copyright, QStringLiteral("Copyright"));
        QCOMPARE(info.SongCount, qint16(200));
        QCOMPARE(info.ChipFlags, qint16(0x24)); // the 124th byte
    }
    // Reading must not change the file, whether it succeeds or not.
    QCOMPARE(QFileInfo(file).size(), qint64(size));
}

void tst_NsfReader::findsOrdinaryFilesOnly_data()
{
    // clang-format off
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("expected");

    // Only an ordinary file, or a link that leads to one, counts as found.
    QTest::newRow("ordinary file") << "file" << true;
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("folder named like a file") << "folder.nsf" << false;
    QTest::newRow("empty path") << "empty" << false;
    QTest::newRow("file path with a trailing separator") << "trailing separator" << false;
#ifdef Q_OS_UNIX
    // A hidden dot-file holding a good header is still refused.
    QTest::newRow("hidden dot-file") << "hidden" << false;
    QTest::newRow("symbolic link to a file") << "link" << true;
    QTest::newRow("dangling symbolic link") << "dangling link" << false;
    QTest::newRow("symbolic link to a folder") << "folder link" << false;
    QTest::newRow("named pipe") << "fifo" << false;
    QTest::newRow("device") << "device" << false;
#endif
    // clang-format on
}

void tst_NsfReader::findsOrdinaryFilesOnly()
{
    QFETCH(QString, kind);
    QFETCH(bool, expected);

    const QString good = path(QStringLiteral("good.nsf"));
    // The good file is written for every row, since the links and the trailing-separator path
    // point to it.
    QVERIFY(WriteNsf(good));
    QString target;
    // -1 means no pipe end is open; the guard closes an open one on every exit, including a
    // failing check's early return.
    int pipeEnd = -1;
    const auto closePipe = qScopeGuard([&pipeEnd] {
        if (pipeEnd >= 0)
            ::close(pipeEnd);
    });
    if (kind == QLatin1String("file")) {
        target = good;
    } else if (kind == QLatin1String("missing")) {
        target = path(QStringLiteral("missing.nsf"));
    } else if (kind == QLatin1String("folder") || kind == QLatin1String("folder.nsf")) {
        target = path(kind);
        QVERIFY(QDir().mkdir(target));
    } else if (kind == QLatin1String("empty")) {
        target = QString();
    } else if (kind == QLatin1String("trailing separator")) {
        // A trailing '/' after a file's path must not reach the file.
        target = good + QLatin1Char('/');
    } else if (kind == QLatin1String("hidden")) {
        target = path(QStringLiteral(".hidden.nsf"));
        QVERIFY(WriteNsf(target));
    } else if (kind == QLatin1String("link")) {
        target = path(QStringLiteral("link.nsf"));
        QVERIFY(QFile::link(good, target));
    } else if (kind == QLatin1String("dangling link")) {
        target = path(QStringLiteral("dangling.nsf"));
        // The link points to a file that is never written.
        QVERIFY(QFile::link(path(QStringLiteral("gone.nsf")), target));
    } else if (kind == QLatin1String("folder link")) {
        QVERIFY(QDir().mkdir(path(QStringLiteral("sub"))));
        target = path(QStringLiteral("sub.nsf"));
        QVERIFY(QFile::link(path(QStringLiteral("sub")), target));
#ifdef Q_OS_UNIX
    } else if (kind == QLatin1String("fifo")) {
        // A pipe holding a good header: a reader that opens it instead of refusing it reads
        // the header and says true (and without a writer kept open here it would hang).
        target = path(QStringLiteral("pipe.nsf"));
        // Creates the named pipe at the path to be read.
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        // With O_NONBLOCK, opening both ends at once returns straight away instead of waiting for
        // another process.
        pipeEnd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(pipeEnd >= 0);
        const QByteArray header = HeaderBytes(Header());
        // The whole header must fit into the pipe in one write.
        QCOMPARE(::write(pipeEnd, header.constData(), size_t(header.size())), ssize_t(header.size()));
#endif
    } else if (kind == QLatin1String("device")) {
        // A character device that any read opens as empty.
        target = QStringLiteral("/dev/null");
    } else {
        QFAIL("unknown kind");
    }

    NsfInfo info;
    // A failed read must clear everything, even for the empty path.
    QCOMPARE(readInto(info, target), expected);
    if (expected)
        QCOMPARE(info.Title, QStringLiteral("Title"));
    else
        verifyCleared(info, target);
}

void tst_NsfReader::unreadableFile()
{
    // Permissions are no barrier to root, so the failure could not be produced.
    if (RunningAsRoot())
        QSKIP("root reads files whatever their permissions");
    const QString file = path(QStringLiteral("locked.nsf"));
    QVERIFY(WriteNsf(file));
    // Empty permissions: no one may read the file.
    QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));

    NsfInfo info;
    const bool result = readInto(info, file);
    // Permissions are restored before any check, so a failing check cannot leave a locked file in
    // the folder.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(!result);
    // Only the path is checked, since the file cannot be read to compare against.
    QCOMPARE(info.Path, file);
}

void tst_NsfReader::failureResetsFieldsKeepsPath()
{
    const QString good = path(QStringLiteral("good.nsf"));
    Header h;
    h.songCount = 40;
    h.chipFlags = 0x3F;
    QVERIFY(WriteNsf(good, h));
    const QString bad = path(QStringLiteral("bad.nsf"));
    // One letter changed, with the same counts and flags, so a bad read that left these in place
    // would show.
    h.signature = "NESN\x1A";
    QVERIFY(WriteNsf(bad, h));

    // The values of a good read must not survive a failed one on the same record.
    NsfInfo info;
    // ReadNsfInfo is called on the same record directly, since readInto would overwrite the good
    // read's values with its own stale ones.
    info.Path = good;
    QVERIFY(ReadNsfInfo(info));
    QCOMPARE(info.ChipFlags, qint16(0x3F));
    info.Path = bad;
    QVERIFY(!ReadNsfInfo(info));
    verifyCleared(info, bad);

    info.Path = good;
    QVERIFY(ReadNsfInfo(info));
    // A missing file must clear as thoroughly as a bad signature does.
    info.Path = path(QStringLiteral("missing.nsf"));
    QVERIFY(!ReadNsfInfo(info));
    verifyCleared(info, path(QStringLiteral("missing.nsf")));
}

void tst_NsfReader::failureThenGoodRead()
{
    const QString text = path(QStringLiteral("readme.nsf"));
    // Long enough to hold a header, but with no signature.
    QVERIFY(WriteBytes(text, QByteArray(300, 'x')));
    const QString shortFile = path(QStringLiteral("short.nsf"));
    // 100 bytes, short of the 124 that are needed.
    QVERIFY(WriteBytes(shortFile, HeaderBytes(Header()).left(100)));
    const QString good = path(QStringLiteral("good.nsf"));
    Header h;
    h.title = "Second";
    h.songCount = 5;
    QVERIFY(WriteNsf(good, h));

    // The same record goes through two failures and then a good read, which must fill every field.
    NsfInfo info;
    QVERIFY(!readInto(info, text));
    QVERIFY(!readInto(info, shortFile));
    QVERIFY(readInto(info, good));
    QCOMPARE(info.Title, QStringLiteral("Second"));
    QCOMPARE(info.Artist, QStringLiteral("Artist"));
    QCOMPARE(info.Copyright, QStringLiteral("Copyright"));
    QCOMPARE(info.SongCount, qint16(5));
    QCOMPARE(info.Path, good);
}

void tst_NsfReader::leavesNoFileOpen()
{
    // Open descriptors are counted as entries of the process's fd folder, so the test is skipped
    // where that folder does not exist.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    if (!fds.exists())
        QSKIP("needs /proc/self/fd to count open files");

    const QString good = path(QStringLiteral("good.nsf"));
    QVERIFY(WriteNsf(good));
    const QString badSignature = path(QStringLiteral("bad.nsf"));
    Header h;
    h.signature = "NESM\x1B";
    QVERIFY(WriteNsf(badSignature, h));
    const QString shortFile = path(QStringLiteral("short.nsf"));
    QVERIFY(WriteBytes(shortFile, HeaderBytes(Header()).left(123)));

    // Lists every descriptor, special files included.
    const auto openFiles = [&fds] { return fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot); };
    NsfInfo info;
    // The reader of many files keeps its folder open from the first read on.
    QVERIFY(readInto(info, good));
    const QStringList before = openFiles();
    // 60 reads, good and failing; a descriptor leaked by any read would raise the count.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(readInto(info, good));
        QVERIFY(!readInto(info, badSignature));
        QVERIFY(!readInto(info, shortFile));
    }
    // Only the count is compared, since descriptor numbers may be reused.
    QCOMPARE(openFiles().size(), before.size());
}

// The reader of many files keeps one folder open at a time: files of several folders in turn,
// relative paths and a folder that cannot be opened all read as ReadNsfInfo reads them.
void tst_NsfReader::readerTakesFolderAfterFolder()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("a"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("b"))));
    Header h;
    // Titles of 32, 5, 0 and 4 letters, so the reader's reused strings have to both shrink and
    // grow.
    const char *const titles[] = {"A long first title, 32 letters!!", "Short", "", "Beta"};
    const QString files[] = {path(QStringLiteral("a/1.nsf")), path(QStringLiteral("a/2.nsf")),
                             path(QStringLiteral("b/1.nsf")), path(QStringLiteral("2.nsf"))};
    for (int i = 0; i < 4; ++i) {
        h.title = titles[i];
        h.songCount = i + 1;
        // A song count of i + 1 tells the four files apart.
        QVERIFY(WriteNsf(files[i], h));
    }
    // A 90-byte file in folder b gives a failure in the middle of the run.
    QVERIFY(WriteBytes(path(QStringLiteral("b/short.nsf")), HeaderBytes(Header()).left(90)));

    const QString previous = QDir::currentPath();
    // Restores the working folder on every exit, early returns from a failed check included.
    const auto restore = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    // From here on relative paths start at folder a: "2.nsf" is a/2.nsf, "../2.nsf" is the
    // top-level 2.nsf, and "missing.nsf" is absent.
    QVERIFY(QDir::setCurrent(path(QStringLiteral("a"))));

    // Names and folders beyond ASCII take the converter's way to the system's names.
    QVERIFY(QDir().mkpath(path(QStringLiteral("\u00e9t\u00e9"))));
    // A file name beyond Latin-1 and a folder name beyond ASCII.
    const QString wide = path(QStringLiteral("\u00e9t\u00e9/\u65e5\u672c \u20ac.nsf"));
    h.title = "Wide";
    QVERIFY(WriteNsf(wide, h));

    // Folder after folder and back, the texts shrinking and growing in the same strings.
    const QList<QPair<QString, bool>> order{
        {files[0], true},
        {files[1], true},
        {files[2], true},
        {path(QStringLiteral("b/short.nsf")), false},
        {files[0], true},
        {QStringLiteral("2.nsf"), true},
        {QStringLiteral("../2.nsf"), true},
        {QStringLiteral("./1.nsf"), true},
        {path(QStringLiteral("none/1.nsf")), false},
        {files[3], true},
        {QStringLiteral("missing.nsf"), false},
        {QStringLiteral("1.nsf"), true},
        {wide, true},
        {path(QStringLiteral("\u00e9t\u00e9/\u65e5.nsf")), false},
    };
    // A fresh record for each entry; only the reader's own record carries texts from one entry
    // into the next.
    for (const auto &[file, readable] : order) {
        NsfInfo info;
        QCOMPARE(readInto(info, file), readable);
    }
#ifdef Q_OS_UNIX
    // A folder the reader cannot open: the path is read as ReadNsfInfo reads it.
    if (!RunningAsRoot()) {
        const QString locked = path(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(WriteNsf(locked + QStringLiteral("/x.nsf")));
        // Read permission without execute lets the folder be listed, but no file inside it can be
        // opened.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
        NsfInfo info;
        const bool read = readInto(info, locked + QStringLiteral("/x.nsf"));
        // Restored before the check so the folder can be deleted afterwards.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!read);
    }
#endif
}

// NsfForm has to be declared as a metatype before it can serve as a data column.
Q_DECLARE_METATYPE(NsfForm)

void tst_NsfReader::readsChunkedForms_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("texts"); // title, artist, copyright
    QTest::addColumn<int>("songs");
    QTest::addColumn<int>("chips");
    QTest::addColumn<NsfForm>("form");
    QTest::addColumn<bool>("textsInChunks");
    QTest::addColumn<QStringList>("songTitles");

    const QStringList header{"Header title", "Header artist", "Header copyright"};
    const QByteArray auth = ChunkBytes("auth", Texts({"Caf\xC3\xA9 \xE2\x99\xAA", "\xA9 Kestrel", "1988", "Ripper"}));
    const QStringList authTexts{"Café ♪", "© Kestrel", "1988"};
    const QByteArray titles = ChunkBytes("tlbl", Texts({"Opening", "Boss"}));
    // 9000 bytes of tune data, which push every chunk after it past the first 4 KiB.
    const QByteArray bigData = ChunkBytes("DATA", TuneData(9000));
    QTest::newRow("NSFe, auth and tlbl in the first 4 KiB")
        << Nsfe(InfoChunk(0x05, 2) + auth + DataChunk() + titles + NendChunk()) << authTexts << 2 << 0x05
        << NsfForm::Nsfe << true << QStringList{"Opening", "Boss"};
    QTest::newRow("NSFe, auth and tlbl beyond the first 4 KiB")
        << Nsfe(InfoChunk(0x20, 7) + bigData + titles + auth + NendChunk()) << authTexts << 7 << 0x20 << NsfForm::Nsfe
        << true << QStringList{"Opening", "Boss"};
    // An NSFe file without auth gets "<?>" for all three texts, yet TextsInChunks is still true.
    QTest::newRow("NSFe without auth: unknown texts")
        << Nsfe(InfoChunk(0, 1) + DataChunk() + NendChunk()) << QStringList{"<?>", "<?>", "<?>"} << 1 << 0
        << NsfForm::Nsfe << true << QStringList();
    QTest::newRow("NSF2 with auth after a long program")
        << PlayableHeader(2, 0, 9000) + TuneData(9000) + auth + titles + NendChunk() << authTexts << 4 << 0x10
        << NsfForm::Nsf2 << true << QStringList{"Opening", "Boss"};
    // An NSF2 whose chunks hold no auth keeps the header's texts and reports TextsInChunks as
    // false.
    QTest::newRow("NSF2 whose chunks hold no auth: the header's texts")
        << Nsf2(titles + NendChunk()) << header << 4 << 0x10 << NsfForm::Nsf2 << false
        << QStringList{"Opening", "Boss"};
    QTest::newRow("NSF2 without chunks") << Nsf2(QByteArray()) << header << 4 << 0x10 << NsfForm::Nsf2 << false
                                         << QStringList();
    QTest::newRow("version 1 with auth after its program")
        << Nsf2(auth + NendChunk(), 1) << authTexts << 4 << 0x10 << NsfForm::Nsf2 << true << QStringList();
    // A plain version-1 header followed by tune data: read as plain NSF with the Header defaults.
    QTest::newRow("version 1, junk where the program length would be")
        << HeaderBytes(Header()) + TuneData(500) << QStringList{"Title", "Artist", "Copyright"} << 3 << 0
        << NsfForm::Nsf << false << QStringList();
    QTest::newRow("NSF") << PlayableHeader(1, 0, 0) + SilentProgram() << header << 4 << 0x10 << NsfForm::Nsf << false
                         << QStringList();
}

// Both readers, and what they say of the file read: ReadNsfInfo and the reader of many files
// agree in every field, the details included, and name the very file they read.
void tst_NsfReader::readsChunkedForms()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, texts);
    QFETCH(int, songs);
    QFETCH(int, chips);
    QFETCH(NsfForm, form);
    QFETCH(bool, textsInChunks);
    QFETCH(QStringList, songTitles);
    const QString name = path(QStringLiteral("tune.nsfe"));
    QVERIFY(WriteBytes(name, file));

    // Each reader, with and without the song titles, which are read only when asked for.
    for (const int how : {0, 1, 2, 3}) {
        const bool many = how & 1;
        const bool titles = how & 2;
        NsfInfo info;
        // Stale title, form and song title, so a reader that leaves any of them untouched fails
        // the comparison.
        info.Path = name;
        info.Title = QStringLiteral("left over");
        NsfDetails details;
        details.Form = NsfForm::Nsfe;
        details.SongTitles = QStringList{QStringLiteral("left over")};
        details.SongTitlesWanted = titles;
        // Receives the identity of the file actually read.
        NativeFs::FileIdentity read;
        QVERIFY(many ? m_reader->read(info, &read, &details) : ReadNsfInfo(info, &read, &details));
        QCOMPARE(QStringList({info.Title, info.Artist, info.Copyright}), texts);
        QCOMPARE(int(info.SongCount), songs);
        QCOMPARE(int(info.ChipFlags), chips);
        QCOMPARE(details.Form, form);
        QCOMPARE(details.TextsInChunks, textsInChunks);
        // Song titles come back only when they were asked for; otherwise the list is emptied.
        QCOMPARE(details.SongTitles, titles ? songTitles : QStringList());
        QCOMPARE(info.Path, name);
        QVERIFY(read.known());
        // The identity returned must match the entry on disk at this path.
        QVERIFY(read == EntryStateOf(name).file);
    }
    // Reading must leave the file's bytes unchanged.
    QCOMPARE(ReadBytes(name), file);
}

void tst_NsfReader::refusesBrokenChunks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    const QByteArray good = InfoChunk(0, 1) + DataChunk();
    // chopped(1) removes the last byte, so the final chunk's stated length runs one byte past the
    // end of the file.
    QTest::newRow("NSFe: a chunk past the end")
        << Nsfe(good + ChunkBytes("auth", "abc").chopped(1)) << QStringLiteral("a chunk runs past the end of the file");
    QTest::newRow("NSFe: DATA past the end, beyond the first 4 KiB")
        << Nsfe(InfoChunk(0, 1) + ChunkBytes("DATA", TuneData(9000)).chopped(1))
        << QStringLiteral("a chunk runs past the end of the file");
    // INFO needs at least 9 bytes; 8 are refused.
    QTest::newRow("NSFe: INFO of 8 bytes") << Nsfe(ChunkBytes("INFO", QByteArray(8, '\0')) + DataChunk() + NendChunk())
                                           << QStringLiteral("its INFO chunk is shorter than 9 bytes");
    QTest::newRow("NSFe: no INFO") << Nsfe(DataChunk() + NendChunk())
                                   << QStringLiteral("an NSFe file without an INFO chunk");
    QTest::newRow("NSFe: no DATA") << Nsfe(InfoChunk(0, 1) + NendChunk())
                                   << QStringLiteral("an NSFe file without a DATA chunk");
    QTest::newRow("NSFe: an unknown chunk a player must understand")
        << Nsfe(good + ChunkBytes("ABCD", "") + NendChunk()) << QStringLiteral("a chunk that a player must understand");
    QTest::newRow("NSF2: a chunk past the end")
        << Nsf2(ChunkBytes("auth", Texts({"A"})).chopped(1)) << QStringLiteral("a chunk runs past the end of the file");
    // 5000 bytes but no signature: refused as not NSF at all.
    QTest::newRow("not an NSF file") << QByteArray(5000, 'x')
                                     << QStringLiteral("not an NSF file (no complete NSF header)");
}

// A file whose chunks are broken is unreadable, as a broken NSF is, and its reason says why.
void tst_NsfReader::refusesBrokenChunks()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    const QString name = path(QStringLiteral("broken.nsfe"));
    QVERIFY(WriteBytes(name, file));

    NsfInfo info;
    // Both readers must fail and clear, as for a broken NSF.
    QVERIFY(!readInto(info, name));
    verifyCleared(info, name);
    NsfDetails details;
    // A stale form; after the failure it must be back to Nsf.
    details.Form = NsfForm::Nsfe;
    NativeFs::FileIdentity read;
    info.Path = name;
    QVERIFY(!ReadNsfInfo(info, &read, &details));
    // A failed read reports no file identity.
    QVERIFY(!read.known());
    QCOMPARE(details.Form, NsfForm::Nsf);
    // The problem text for this path must give the row's reason; when it does not, the whole text
    // is printed.
    QVERIFY2(ReadProblemText(name).contains(reason), qPrintable(ReadProblemText(name)));
}

QTEST_GUILESS_MAIN(tst_NsfReader)
#include "tst_nsfreader.moc"
