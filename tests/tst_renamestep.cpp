#include "nsf/headerreadahead.h"
#include "nsffixture.h"
#include "rename/renamestep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace NsfFixture;

// One file's turn in a run renames the very file whose header it read: whatever took the file's
// place between the read and the rename is read again from its path and dealt with as that read
// says.
class tst_RenameStep : public QObject
{
    Q_OBJECT

private slots:
    void renamesOnlyTheFileThatWasRead_data();
    void renamesOnlyTheFileThatWasRead();
};

namespace {

// Moves the file away (it must keep its name and bytes) and puts something else at its path.
void replace(const QTemporaryDir &dir, const QString &path, const QString &replacement)
{
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("keep"))));
    QVERIFY(QFile::rename(path, dir.filePath(QStringLiteral("keep/a.nsf"))));
    const QString other = dir.filePath(QStringLiteral("keep/other.nsf"));
    Header h;
    h.title = "Swapped In";
    QVERIFY(WriteNsf(other, h, QByteArray("other")));
    if (replacement == QLatin1String("another NSF file")) {
        QVERIFY(QFile::rename(other, path));
    } else if (replacement == QLatin1String("a pipe")) {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    } else if (replacement == QLatin1String("a folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (replacement == QLatin1String("a link to another file")) {
        QVERIFY(QFile::link(other, path));
    }
}

} // namespace

void tst_RenameStep::renamesOnlyTheFileThatWasRead_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("readAhead");
    QTest::addColumn<int>("outcome");     // of the whole turn, read again as needed
    QTest::addColumn<QString>("renamed"); // what the turn renamed the path to, if anything
    for (const bool ahead : {false, true}) {
        const char *how = ahead ? "read ahead" : "read at its turn";
        QTest::addRow("another NSF file, %s", how)
            << "another NSF file" << ahead << int(RenameOutcome::Renamed) << "Swapped In.nsf";
        QTest::addRow("a link to another file, %s", how)
            << "a link to another file" << ahead << int(RenameOutcome::Renamed) << "Swapped In.nsf";
        QTest::addRow("a pipe, %s", how) << "a pipe" << ahead << int(RenameOutcome::Unreadable) << QString();
        QTest::addRow("a folder, %s", how) << "a folder" << ahead << int(RenameOutcome::Unreadable) << QString();
        QTest::addRow("nothing, %s", how) << "nothing" << ahead << int(RenameOutcome::Unreadable) << QString();
    }
}

void tst_RenameStep::renamesOnlyTheFileThatWasRead()
{
    QFETCH(QString, replacement);
    QFETCH(bool, readAhead);
    QFETCH(int, outcome);
    QFETCH(QString, renamed);
    Header h;
    h.title = "Original";
    const QByteArray original = HeaderBytes(h) + QByteArray("original");
    AppSettings settings;
    settings.RenameFormat = QStringLiteral("%T.nsf");

    // Read, then replaced before the rename: nothing is renamed.
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("a.nsf"));
        QVERIFY(WriteBytes(path, original));
        RenameStep step = PrepareRename(path, settings);
        QCOMPARE(step.outcome, RenameOutcome::Pending);
        replace(dir, path, replacement);
        CommitRename(path, step.newPath, step);
        QCOMPARE(step.outcome, RenameOutcome::Changed);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Original.nsf"))));
        QCOMPARE(ReadBytes(dir.filePath(QStringLiteral("keep/a.nsf"))), original);
    }

    // The whole turn: opened ahead (or not), replaced, then taken.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.nsf"));
    QVERIFY(WriteBytes(path, original));
    HeaderReadAhead ahead({path}, HeaderReadAhead::Start::AtOnce);
    replace(dir, path, replacement);
    const RenameStep step = RenameToPreview(path, settings, readAhead ? &ahead : nullptr);
    QCOMPARE(int(step.outcome), outcome);
    QCOMPARE(ReadBytes(dir.filePath(QStringLiteral("keep/a.nsf"))), original);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("Original.nsf"))));
    if (!renamed.isEmpty()) {
        QCOMPARE(step.newPath, dir.filePath(renamed));
        QVERIFY(QFileInfo(dir.filePath(renamed)).isFile());
        QVERIFY(!QFileInfo::exists(path));
    }
}

QTEST_GUILESS_MAIN(tst_RenameStep)
#include "tst_renamestep.moc"
