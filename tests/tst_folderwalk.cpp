/*
 * Builds small trees in a temporary folder and checks which files WalkNsfFiles reports, and in
 * what order, through a FolderWalk's two callbacks: one for each file found, one for each path it
 * could not read. The rows fix the rules. A folder's files come before its subfolders, and names
 * are ordered by their bytes. Only .nsf and .nsfe endings count, in any letter case. Hidden
 * entries and links to folders are left out. A Unix-only case makes a folder unreadable and
 * expects it reported while the walk goes on.
 */
#include "nsffixture.h"
#include "util/folderwalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include "fsfaults.h"

#include <sys/stat.h>
#endif

// The order and choice of files when a folder tree is walked for a run.
class tst_FolderWalk : public QObject
{
    Q_OBJECT

private slots:
    void walksFilesThenFolders_data();
    void walksFilesThenFolders();
    void unreadableFolderIsReportedAndPassed();
};

namespace {

// "name" a file, "name/" a folder, "name->target" a symbolic link.
void make(const QTemporaryDir &dir, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString path = dir.filePath(entry);
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
        } else if (entry.contains(QStringLiteral("->"))) {
            const QStringList parts = entry.split(QStringLiteral("->"));
            // The part after the arrow is the link's target as written, so it is read relative to
            // the link's own folder. A target that does not exist leaves a dangling link.
            QVERIFY(QFile::link(parts.at(1), dir.filePath(parts.at(0))));
        } else {
            QVERIFY(NsfFixture::WriteNsf(path));
        }
    }
}

} // namespace

void tst_FolderWalk::walksFilesThenFolders_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("found"); // relative to the walked folder

    // clang-format off
    QTest::newRow("files before folders, each by bytes") << QStringList{"b/", "b/z.nsf", "a/", "a/y.nsf", "c.nsf", "B.nsf", "a.nsf"}
        << QStringList{"B.nsf", "a.nsf", "c.nsf", "a/y.nsf", "b/z.nsf"};
    // The files of a come first, then a's subfolder a/a is walked whole before b is entered.
    QTest::newRow("depth first") << QStringList{"a/", "a/a/", "a/a/deep.nsf", "a/x.nsf", "b/", "b/y.nsf"}
        << QStringList{"a/x.nsf", "a/a/deep.nsf", "b/y.nsf"};
    QTest::newRow("NSF and NSFe, any letter case of the extension")
        << QStringList{"a.NSF", "b.Nsf", "c.nsfe", "d.txt", "e", "f.NsFE", "g.nsfx", "h.nsfee", "i.nsf.e"}
        << QStringList{"a.NSF", "b.Nsf", "c.nsfe", "f.NsFE"};
    QTest::newRow("hidden files and folders") << QStringList{".a.nsf", ".h/", ".h/x.nsf", "v.nsf"}
        << QStringList{"v.nsf"};
    QTest::newRow("link to a folder not followed") << QStringList{"real/", "real/x.nsf", "zlink->real"}
        << QStringList{"real/x.nsf"};
    // A link to a file is reported under the link's own path; a link to nothing is dropped without
    // a problem.
    QTest::newRow("link to a file taken") << QStringList{"x.nsf", "y.nsf->x.nsf", "z.nsf->missing.nsf"}
        << QStringList{"x.nsf", "y.nsf"};
    QTest::newRow("a folder named like a file") << QStringList{"f.nsf/", "f.nsf/in.nsf"}
        << QStringList{"f.nsf/in.nsf"};
    QTest::newRow("bytes, not letters") << QStringList{"\u00e9.nsf", "z.nsf", "E.nsf"}
        << QStringList{"E.nsf", "z.nsf", "\u00e9.nsf"};
    // Ordering must look past the shared 32-byte prefix. There '.' (0x2E) sorts before 'a' and 'a'
    // before 'b', and "a.nsf" precedes "ab.nsf" because '.' is below 'b'.
    QTest::newRow("names alike in their first 32 bytes")
        << QStringList{"0123456789abcdef0123456789abcdefb.nsf", "0123456789abcdef0123456789abcdefa.nsf",
                       "0123456789abcdef0123456789abcdefab.nsf", "0123456789abcdef0123456789abcdef.nsf"}
        << QStringList{"0123456789abcdef0123456789abcdef.nsf", "0123456789abcdef0123456789abcdefa.nsf",
                       "0123456789abcdef0123456789abcdefab.nsf", "0123456789abcdef0123456789abcdefb.nsf"};
    // A name that begins a longer one sorts first, and '.' below 'c' puts "ab.nsf" before
    // "abc.nsf".
    QTest::newRow("a name that begins another") << QStringList{"abc.nsf.nsf", "abc.nsf", "ab.nsf"}
        << QStringList{"ab.nsf", "abc.nsf", "abc.nsf.nsf"};
    QTest::newRow("bytes above 0x7F first") << QStringList{"\u00e9a.nsf", "\u00e9.nsf", "zz.nsf", "\u00ff.nsf"}
        << QStringList{"zz.nsf", "\u00e9.nsf", "\u00e9a.nsf", "\u00ff.nsf"};
    QTest::newRow("folders sorted alike") << QStringList{"b/", "b/x.nsf", "B/", "B/y.nsf", "\u00e9/", "\u00e9/z.nsf"}
        << QStringList{"B/y.nsf", "b/x.nsf", "\u00e9/z.nsf"};
    // clang-format on
}

void tst_FolderWalk::walksFilesThenFolders()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    make(dir, entries);
    // A QVERIFY inside make returns only from make, so a failed step must be caught here before
    // the walk runs on a half-built tree.
    if (QTest::currentTestFailed())
        return;

    // Both roots must report paths with a single slash, so a trailing slash on the root must not
    // be doubled.
    for (const QString &root : QStringList{dir.path(), dir.path() + QLatin1Char('/')}) {
        QStringList walked;
        QStringList problems;
        WalkNsfFiles(root, FolderWalk{[&](const QString &path) { walked.append(path); },
                                      [&](const QString &path, const QString &) { problems.append(path); }});
        QStringList expected;
        for (const QString &name : found)
            expected.append(dir.path() + QLatin1Char('/') + name);
        QCOMPARE(walked, expected);
        QVERIFY(problems.isEmpty());
    }
}

void tst_FolderWalk::unreadableFolderIsReportedAndPassed()
{
#ifdef Q_OS_UNIX
    FsFaults::ObeyPermissionBits obey;
    if (!obey.works())
        QSKIP("cannot make root obey permission bits here");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    make(dir, {"a/", "a/x.nsf", "b/", "b/y.nsf", "c.nsf"});
    // Mode 0 takes away every permission on a, so listing it must fail.
    QVERIFY(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("a"))).constData(), 0) == 0);
    QStringList walked;
    QStringList problems;
    WalkNsfFiles(dir.path(), FolderWalk{[&](const QString &path) { walked.append(path); },
                                        [&](const QString &path, const QString &reason) {
                                            QVERIFY(!reason.isEmpty());
                                            problems.append(path);
                                        }});
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("a"))).constData(), 0700);
    // The top-level c.nsf comes before b's file, and nothing from a appears.
    QCOMPARE(walked, (QStringList{dir.filePath(QStringLiteral("c.nsf")), dir.filePath(QStringLiteral("b/y.nsf"))}));
    QCOMPARE(problems, QStringList{dir.filePath(QStringLiteral("a"))});
#else
    QSKIP("permission bits are a Unix matter");
#endif
}

QTEST_GUILESS_MAIN(tst_FolderWalk)
#include "tst_folderwalk.moc"
