/*
 * Checks the NSF text writer, both called directly as WriteNsfTexts and through the list's
 * WriteNsfInfo, against a file that is changed after listing, made read-only, cut short, capped by
 * a size limit, or stored on a full file system. Each test scans the folder with FsFaults::Scan
 * before and after a write. breaches then compares the two scans and allows only the written
 * file's text-field bytes to change, at the same length. When a write is refused, the folder must
 * be left untouched. The list's save must also raise exactly one message per failure, naming the
 * file and the reason.
 */
#include "filelist/filelist.h"
#include "fsfaults.h"
#include "nsf/nsfwriter.h"
#include "nsffixture.h"
#include "windowfixture.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <optional>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace NsfFixture;
using FsFaults::Tree;

namespace {

// The text and title the list's save must use on failure. After the text come a blank line, the
// file name and the reason.
const QString FailedText = QStringLiteral("Failed to save file...");
const QString FailedTitle = QStringLiteral("Error");

// The new texts for a write. The path may be empty when the list fills it in from its row.
NsfInfo newTexts(const QString &path)
{
    NsfInfo info;
    info.Path = path;
    info.Title = QStringLiteral("New title");
    info.Artist = QStringLiteral("New artist");
    info.Copyright = QStringLiteral("New copyright");
    return info;
}

QByteArray newFields()
{
    // The bytes the three new texts must have on disk, checked as the 96 bytes from TitleOffset.
    return Field("New title") + Field("New artist") + Field("New copyright");
}

QByteArray fileBytes(int size)
{
    Header header;
    header.title = "Old title";
    header.artist = "Old artist";
    header.copyright = "Old copyright";
    // A header with old texts, then tune data, cut to size. Below HeaderSize, qMax asks for no
    // tune data and left() cuts the header itself, so fileBytes(0x40) gives the header's first
    // 0x40 bytes.
    return QByteArray(HeaderBytes(header) + TuneData(qMax(0, size - HeaderSize), 0x2A03)).left(size);
}

// What a write may do to a folder: change bytes 0x0E to 0x6D of the file it wrote, nothing
// else, and never the file's length. Each line of the result is a breach.
QStringList breaches(const Tree &before, const Tree &after, const QByteArray &written)
{
    // take() works on these copies, so the caller's trees are left as they are.
    Tree others = before;
    Tree othersAfter = after;
    const FsFaults::Node was = others.take(written);
    const FsFaults::Node is = othersAfter.take(written);
    // Any difference anywhere except the written entry is a breach.
    QStringList lines = FsFaults::Differences(others, othersAfter);
    // A change of kind, such as file to folder, or any change to an entry that is not a file, is
    // reported whole.
    if (was.kind != is.kind || (was.kind != 'f' && was != is)) {
        lines << FsFaults::Printable(written) + QStringLiteral(": was ") + FsFaults::Describe(was) +
                     QStringLiteral(", is ") + FsFaults::Describe(is);
    } else if (was.kind == 'f') {
        // For a file, the length must stay the same. Then only the bytes before TitleOffset and
        // from TextFieldsEnd on are compared, so new field texts pass.
        if (was.data.size() != is.data.size())
            lines << QStringLiteral("length changed from %1 to %2").arg(was.data.size()).arg(is.data.size());
        else if (was.data.left(TitleOffset) != is.data.left(TitleOffset) ||
                 was.data.mid(TextFieldsEnd) != is.data.mid(TextFieldsEnd))
            lines << QStringLiteral("a byte outside the text fields changed");
    }
    return lines;
}

QString joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class tst_WriterFaults : public QObject
{
    Q_OBJECT

private slots:
    void faults_data();
    void faults();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void fullFileSystem();
};

void tst_WriterFaults::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("reason"); // what the save's message says after its first line

    // Reasons shared by several rows below.
    const QString gone = QStringLiteral("the file is gone (moved or deleted)");
    const QString notNsf = QStringLiteral("not an NSF file (no complete NSF header)");
    QTest::newRow("read-only file") << QStringLiteral("read-only") << 0 << false
                                    << "access denied (the file is read-only or in use)";
    QTest::newRow("read-only file system") << QStringLiteral("read-only mount") << 0 << false
                                           << "the file system is read-only";
    QTest::newRow("replaced by a folder") << QStringLiteral("folder") << 0 << false << gone;
    QTest::newRow("replaced by a dangling link") << QStringLiteral("dangling link") << 0 << false << gone;
    QTest::newRow("removed") << QStringLiteral("removed") << 0 << false << gone;
    QTest::newRow("replaced by other bytes") << QStringLiteral("not nsf") << 0 << false << notNsf;
    // Changes byte 4 of the file, one byte of the signature as the row name says.
    QTest::newRow("signature's last byte changed") << QStringLiteral("signature") << 0 << false << notNsf;
    // Refused where the fields do not fit: writing them would make the file longer.
    for (const int size : {0, 4, 5, 0x0E, 0x2E, 0x6D})
        QTest::addRow("truncated to %d bytes", size) << QStringLiteral("truncate") << size << false << notNsf;
    // Shorter than a header, yet the fields fit: written in place, the length kept.
    for (const int size : {0x6E, 0x7B})
        QTest::addRow("truncated to %d bytes", size) << QStringLiteral("truncate") << size << true << QString();
}

// The file was listed as a good NSF file; then something happened to it. Both the writer and
// the list's save refuse it or write in place, and the save says so once per failure.
void tst_WriterFaults::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, size);
    QFETCH(bool, written);
    QFETCH(QString, reason);

    WindowFixture w;
    // The file lives in its own subfolder so that the mount case can cover just that folder.
    const QString folder = w.filesDir.filePath(QStringLiteral("tunes"));
    QVERIFY(QDir().mkdir(folder));
    std::optional<FsFaults::ScratchMount> mount;
    if (fault == QLatin1String("read-only mount")) {
        // Mounts a 1 MB tmpfs over the subfolder; the case is skipped where that fails.
        mount.emplace(folder, QStringLiteral("size=1m"));
        if (!mount->isMounted())
            QSKIP(qPrintable(QStringLiteral("No tmpfs can be mounted here (") + mount->error() + QLatin1Char(')')));
    }
    const QString path = folder + QStringLiteral("/tune.nsf");
    const QByteArray rawPath = QFile::encodeName(path);
    // A whole header plus 300 bytes of tune data, so the file is a good NSF when listed.
    const QByteArray original = fileBytes(HeaderSize + 300);
    QVERIFY(WriteBytes(path, original));
    w.list()->AddFileToList(path);
    // Listed while still good, before the fault is applied.
    QCOMPARE(w.list()->paths(), QStringList(path));

    // Gives the file mode 0644 on every way out of the test, skips included.
    const auto restore = qScopeGuard([&rawPath] { ::chmod(rawPath.constData(), 0644); });
    std::optional<FsFaults::ObeyPermissionBits> obey;
    if (fault == QLatin1String("read-only")) {
        QCOMPARE(::chmod(rawPath.constData(), 0444), 0);
        obey.emplace();
        // root is not bound by mode bits, and the case is skipped when that cannot be given up.
        if (!obey->works())
            QSKIP("Running as root, which ignores permission bits, and unable to give that up");
        // Proves the mode bits hold before the writer is tried.
        const int fd = ::open(rawPath.constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            QSKIP("The read-only file still opens for writing");
        }
    } else if (fault == QLatin1String("read-only mount")) {
        // The mount becomes read-only only after the file was written and listed.
        QVERIFY2(mount->remountReadOnly(), qPrintable(mount->error()));
    } else if (fault == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        // A folder holding a copy of the file takes the file's name. The writer must not write
        // into that folder or the copy inside it.
        QVERIFY(QDir().mkdir(path));
        QVERIFY(WriteBytes(path + QStringLiteral("/inside.nsf"), original));
    } else if (fault == QLatin1String("dangling link")) {
        QVERIFY(QFile::remove(path));
        // The link points to a name that does not exist.
        QCOMPARE(::symlink("gone.nsf", rawPath.constData()), 0);
    } else if (fault == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    } else if (fault == QLatin1String("not nsf")) {
        // Same length as before, but no NSF header.
        QVERIFY(WriteBytes(path, TuneData(original.size(), 1)));
    } else if (fault == QLatin1String("signature")) {
        QByteArray changed = original;
        changed[4] = '\x1B';
        QVERIFY(WriteBytes(path, changed));
    } else {
        // The truncate rows cut the file to their size.
        QCOMPARE(::truncate(rawPath.constData(), size), 0);
    }

    const QByteArray root = QFile::encodeName(w.filesDir.path());
    const QByteArray entry = "tunes/tune.nsf";
    const Tree before = FsFaults::Scan(root);

    // A dry run foresees, without opening the file for writing, the refusals that need no read of
    // the header, in the write's own words; the rest it leaves to the read before it.
    const bool foreseeable =
        fault != QLatin1String("not nsf") && fault != QLatin1String("signature") && fault != QLatin1String("truncate");
    // A dry run with an empty file identity. Faults that show without reading the header must give
    // the message's reason; all others, including the truncate rows that are written, give empty
    // text.
    const HeaderWriteError foreseen = ForeseeHeaderWrite(path, NativeFs::FileIdentity());
    QCOMPARE(HeaderWriteErrorText(foreseen), foreseeable ? reason : QString());

    // The direct write must succeed exactly for the rows marked written.
    QCOMPARE(WriteNsfTexts(newTexts(path)), written);
    Tree after = FsFaults::Scan(root);
    QVERIFY2(breaches(before, after, entry).isEmpty(), qPrintable(joined(breaches(before, after, entry))));
    // On success the fields hold the new texts. On refusal nothing in the folder differs, not even
    // in the written file.
    if (written)
        QCOMPARE(after.value(entry).data.mid(TitleOffset, 96), newFields());
    else
        QVERIFY2(FsFaults::Differences(before, after).isEmpty(),
                 qPrintable(joined(FsFaults::Differences(before, after))));

    // The empty path is filled in by the list from its row, as the next check shows.
    NsfInfo info = newTexts(QString());
    QCOMPARE(w.list()->WriteNsfInfo(info), written);
    QCOMPARE(info.Path, path);
    after = FsFaults::Scan(root);
    QVERIFY2(breaches(before, after, entry).isEmpty(), qPrintable(joined(breaches(before, after, entry))));
    // A refused save raises one message; a written one raises none.
    QCOMPARE(w.platform.messages.size(), written ? 0 : 1);
    for (const FakePlatform::Message &message : std::as_const(w.platform.messages)) {
        QCOMPARE(message.text, FailedText + QStringLiteral("\n\ntune.nsf: ") + reason);
        QCOMPARE(message.title, FailedTitle);
    }
}

void tst_WriterFaults::fileSizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("written");

    // In-place writes need no room beyond the file's length...
    QTest::newRow("whole file, limit at its length") << HeaderSize + 64 << HeaderSize + 64 << true;
    // The file ends exactly at TextFieldsEnd, so the fields are its last bytes.
    QTest::newRow("just the fields, limit at the length") << int(TextFieldsEnd) << int(TextFieldsEnd) << true;
    // ...and the writer never asks for more: a file too short for the fields is refused.
    QTest::newRow("too short for the fields, limit at its length") << 0x6D << 0x6D << false;
    // A large limit changes nothing; the refusal comes from the length alone.
    QTest::newRow("too short for the fields, limit above the fields") << 0x40 << 0x1000 << false;
    // A limit below the file's length stops the write part way, as a full disk would.
    QTest::newRow("limit inside the title") << HeaderSize + 64 << 0x20 << false;
    QTest::newRow("limit inside the copyright") << HeaderSize + 64 << 0x60 << false;
    // At TitleOffset not even the first field byte can be written.
    QTest::newRow("limit at the first field byte") << HeaderSize + 64 << int(TitleOffset) << false;
    QTest::newRow("limit of zero") << HeaderSize + 64 << 0 << false;
}

// RLIMIT_FSIZE holds for the whole process, so each write runs in a child of its own.
void tst_WriterFaults::fileSizeLimit()
{
    QFETCH(int, size);
    QFETCH(int, limit);
    QFETCH(bool, written);

    // Each row runs once with the writer called directly and once through the list.
    for (const bool throughList : {false, true}) {
        WindowFixture w;
        const QString path = w.filesDir.filePath(QStringLiteral("tune.nsf"));
        const QByteArray original = fileBytes(size);
        // A whole header is written and listed first, then replaced with the row's bytes, so the
        // list holds the file even when those bytes are shorter than a header.
        QVERIFY(WriteBytes(path, fileBytes(HeaderSize)));
        w.list()->AddFileToList(path);
        QCOMPARE(w.list()->count(), 1);
        QVERIFY(WriteBytes(path, original));

        const QByteArray root = QFile::encodeName(w.filesDir.path());
        const Tree before = FsFaults::Scan(root);
        // The limit would bind the whole test process, so the write runs in a forked child.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child leaves through _exit, so it runs no destructors and leaves the fixture's
        // folder to the parent.
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are both set to the row's limit.
            const rlimit rl{rlim_t(limit), rlim_t(limit)};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
                ::_exit(100);
            NsfInfo info = newTexts(path);
            int code;
            // Bit 0 of the exit code is the result. Through the list, each message adds 2 if its
            // text and title are right and 64 otherwise; for example, a failed save with one right
            // message exits with 2.
            if (throughList) {
                code = w.list()->WriteNsfInfo(info) ? 1 : 0;
                for (const FakePlatform::Message &message : std::as_const(w.platform.messages))
                    code += message.text.startsWith(FailedText + QStringLiteral("\n\ntune.nsf: ")) &&
                                    message.title == FailedTitle
                                ? 2
                                : 64;
            } else {
                code = WriteNsfTexts(info) ? 1 : 0;
            }
            ::_exit(code);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Ending by signal would mean the limit killed the child or the child crashed.
        QVERIFY2(WIFEXITED(status), "the writing child did not end normally");
        const int code = WEXITSTATUS(status);
        QVERIFY(code != 100);
        QCOMPARE(bool(code & 1), written);
        // code >> 1 is 1 only when a refused save through the list left exactly one right message;
        // otherwise it must be 0.
        QCOMPARE(code >> 1, throughList && !written ? 1 : 0);

        const Tree after = FsFaults::Scan(root);
        QVERIFY2(breaches(before, after, "tune.nsf").isEmpty(),
                 qPrintable(joined(breaches(before, after, "tune.nsf"))));
        const QByteArray now = after.value("tune.nsf").data;
        // If the write failed with the limit past TitleOffset and the fields present, field bytes
        // below the limit may have changed, so only bytes from the limit on are checked.
        // Otherwise, for example with limit 0 or a too-short file, nothing may change.
        if (written) {
            QCOMPARE(now.mid(TitleOffset, 96), newFields());
        } else if (limit > TitleOffset && size >= TextFieldsEnd) {
            // The bytes already written stay written; none beyond the limit.
            QCOMPARE(now.mid(limit), original.mid(limit));
        } else {
            QCOMPARE(now, original);
        }
    }
}

// A small file system filled to the last byte: rewriting the fields takes no new room, so the
// write either works in place or fails with the message, never touching other bytes.
void tst_WriterFaults::fullFileSystem()
{
    WindowFixture w;
    const QString folder = w.filesDir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(folder));
    // Mounts a 64 KB tmpfs, small enough to fill quickly; the test is skipped where that fails.
    FsFaults::ScratchMount mount(folder, QStringLiteral("size=64k"));
    if (!mount.isMounted())
        QSKIP(qPrintable(QStringLiteral("No size-limited tmpfs can be mounted here (") + mount.error() +
                         QLatin1Char(')')));

    const QString path = folder + QStringLiteral("/tune.nsf");
    // The tune file is written and listed before the file system is filled.
    QVERIFY(WriteBytes(path, fileBytes(HeaderSize + 300)));
    w.list()->AddFileToList(path);
    QCOMPARE(w.list()->count(), 1);

    const QByteArray filler = QFile::encodeName(folder) + "/filler";
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray block(4096, 'f');
    // Writes 4096-byte blocks until one falls short, then halves the chunk down to one byte, so
    // even the last bytes of space are used.
    for (qsizetype chunk = block.size(); chunk > 0; chunk /= 2) {
        while (::write(fd, block.constData(), size_t(chunk)) == chunk) {
        }
    }
    // errno is saved at once, before close can change it.
    const int fillError = errno;
    ::close(fd);
    // The filling must have stopped because the space ran out.
    QCOMPARE(fillError, ENOSPC);
    const QByteArray extra = QFile::encodeName(folder) + "/extra";
    // Probe: even a one-byte write to a new file must fail with ENOSPC. The probe file is then
    // removed.
    const int probe = ::open(extra.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(probe >= 0);
    const ssize_t wrote = ::write(probe, "x", 1);
    const int writeError = errno;
    ::close(probe);
    QCOMPARE(wrote, ssize_t(-1));
    QCOMPARE(writeError, ENOSPC);
    QCOMPARE(::unlink(extra.constData()), 0);

    const QByteArray root = QFile::encodeName(folder);
    const Tree before = FsFaults::Scan(root);
    const bool direct = WriteNsfTexts(newTexts(path));
    Tree after = FsFaults::Scan(root);
    // Either outcome is allowed, but neither may touch bytes outside the fields.
    QVERIFY2(breaches(before, after, "tune.nsf").isEmpty(), qPrintable(joined(breaches(before, after, "tune.nsf"))));
    if (direct)
        QCOMPARE(after.value("tune.nsf").data.mid(TitleOffset, 96), newFields());

    NsfInfo info = newTexts(QString());
    const bool saved = w.list()->WriteNsfInfo(info);
    after = FsFaults::Scan(root);
    QVERIFY2(breaches(before, after, "tune.nsf").isEmpty(), qPrintable(joined(breaches(before, after, "tune.nsf"))));
    // A failed save raises one message; a written one raises none.
    QCOMPARE(w.platform.messages.size(), saved ? 0 : 1);
    for (const FakePlatform::Message &message : std::as_const(w.platform.messages)) {
        QVERIFY(message.text.startsWith(FailedText + QStringLiteral("\n\ntune.nsf: ")));
        QCOMPARE(message.title, FailedTitle);
    }
    // Logs which outcome this file system gave, since both pass.
    qInfo("On the full file system the writer %s and the save %s", direct ? "wrote in place" : "failed",
          saved ? "wrote in place" : "failed with the message");
}

// QTEST_MAIN builds the application and runs each private slot in order of declaration.
QTEST_MAIN(tst_WriterFaults)
#include "tst_writerfaults.moc"
