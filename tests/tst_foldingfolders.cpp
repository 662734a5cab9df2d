#include "fusemount.h"
#include "windowfixture.h"

#include <QTest>

// Folders that compare names without letter case, as memory cards, USB sticks, ext4 casefold
// folders and every Windows and macOS disk do, here a FUSE mount of the tests' own: the row
// warnings know that "SONG.nsf" and "Song.nsf" are one name there, and the run agrees.
class tst_FoldingFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void warningsAgreeWithTheRun_data();
    void warningsAgreeWithTheRun();
};

void tst_FoldingFolders::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_FoldingFolders::warningsAgreeWithTheRun_data()
{
    QTest::addColumn<QStringList>("entries"); // "name=title", made in this order
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("issues");
    QTest::addColumn<QStringList>("after"); // the folder's stored names after the run

    // clang-format off
    QTest::newRow("two previews that differ only in letter case")
        << QStringList{"a.nsf=Song", "b.nsf=SONG"} << QStringList{"a.nsf", "b.nsf"}
        << QStringList{"none", "shared_preview"} << QStringList{"Song.nsf", "b.nsf"};
    QTest::newRow("an unlisted file holds the name in another case")
        << QStringList{"a.nsf=Song", "SONG.nsf=Other"} << QStringList{"a.nsf"}
        << QStringList{"name_taken"} << QStringList{"SONG.nsf", "a.nsf"};
    QTest::newRow("the file's own name in another case")
        << QStringList{"song.nsf=Song"} << QStringList{"song.nsf"}
        << QStringList{"none"} << QStringList{"Song.nsf"};
    QTest::newRow("a listed file above leaves the name, in another case")
        << QStringList{"song.nsf=Other", "b.nsf=SONG"} << QStringList{"song.nsf", "b.nsf"}
        << QStringList{"none", "none"} << QStringList{"Other.nsf", "SONG.nsf"};
    QTest::newRow("a listed file below keeps the name in another case")
        << QStringList{"b.nsf=SONG", "song.nsf=Song"} << QStringList{"b.nsf", "song.nsf"}
        << QStringList{"name_taken", "none"} << QStringList{"Song.nsf", "b.nsf"};
    // clang-format on
}

void tst_FoldingFolders::warningsAgreeWithTheRun()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, issues);
    QFETCH(QStringList, after);
    FuseMount mount({QStringLiteral("--case-insensitive")});
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.error()));
    for (const QString &entry : entries) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        NsfFixture::Header header;
        header.title = entry.mid(eq + 1).toLatin1();
        QVERIFY(NsfFixture::WriteNsf(mount.mounted(entry.left(eq)), header));
    }
    WindowFixture f;
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    for (const QString &name : listed)
        f.list()->AddFileToList(mount.mounted(name));
    QCOMPARE(f.list()->count(), listed.size());

    QStringList predicted;
    for (int row = 0; row < listed.size(); ++row)
        predicted.append(QString::fromLatin1(PreviewIssueKey(f.list()->previewIssue(row))));
    QCOMPARE(predicted, issues);

    f.list()->RenameListedFiles();
    QStringList stored = QDir(mount.mountPath()).entryList(QDir::Files, QDir::Name);
    stored.sort();
    QCOMPARE(stored, after);
    // Each row the warnings let through was renamed; each one they warned of stayed.
    QStringList kept;
    for (int row = 0; row < listed.size(); ++row) {
        if (issues.at(row) != QLatin1String("none"))
            kept.append(mount.mounted(listed.at(row)));
    }
    QCOMPARE(f.list()->paths(), kept);
}

QTEST_MAIN(tst_FoldingFolders)
#include "tst_foldingfolders.moc"
