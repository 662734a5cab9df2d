#include "nsffixture.h"
#include "util/nativefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using NativeFs::Error;
using NativeFs::RenameCalls;

// The rename that never replaces, on file systems that lack what it prefers: some offer no
// no-replace rename (EINVAL, as FUSE mounts answer), some no hard links either (EPERM, as FAT,
// SMB and many FUSE mounts answer). The system's own calls stand in for the rest.
class tst_NativeFs : public QObject
{
    Q_OBJECT

private slots:
    void renamesWithoutReplacing_data();
    void renamesWithoutReplacing();
    void placeholderGoesWhenTheRenameFails();
    void placeholderIsNeverLeftOverAnotherFile();
};

namespace {

int noRenameNoReplace(const char *, const char *)
{
    errno = EINVAL;
    return -1;
}

int noLinks(const char *, const char *)
{
    errno = EPERM;
    return -1;
}

int refusedRename(const char *, const char *)
{
    errno = EACCES;
    return -1;
}

int systemLink(const char *from, const char *to)
{
    return ::link(from, to);
}

int systemRename(const char *from, const char *to)
{
    return ::rename(from, to);
}

const RenameCalls LinksOnly{noRenameNoReplace, systemLink, systemRename};
const RenameCalls PlainRenameOnly{noRenameNoReplace, noLinks, systemRename};

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QStringList entries(const QTemporaryDir &dir)
{
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void tst_NativeFs::renamesWithoutReplacing_data()
{
    QTest::addColumn<int>("fileSystem");   // 0 the system's, 1 no no-replace rename, 2 no hard links either
    QTest::addColumn<QString>("atTarget"); // "", "file", "folder", "dangling link"
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("expected");
    const char *systems[] = {"system", "no no-replace rename", "plain rename only"};
    for (int system = 0; system < 3; ++system) {
        QTest::addRow("%s: free name", systems[system])
            << system << QString() << QStringLiteral("b.nsf") << int(Error::None);
        QTest::addRow("%s: only the case changes", systems[system])
            << system << QString() << QStringLiteral("A.nsf") << int(Error::None);
        for (const char *what : {"file", "folder", "dangling link"})
            QTest::addRow("%s: %s at the name", systems[system], what)
                << system << QString::fromLatin1(what) << QStringLiteral("b.nsf") << int(Error::TargetExists);
    }
}

void tst_NativeFs::renamesWithoutReplacing()
{
    QFETCH(int, fileSystem);
    QFETCH(QString, atTarget);
    QFETCH(QString, target);
    QFETCH(int, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("a.nsf"));
    const QString to = dir.filePath(target);
    const QByteArray bytes = NsfFixture::HeaderBytes(NsfFixture::Header()) + NsfFixture::TuneData(64);
    QVERIFY(NsfFixture::WriteBytes(from, bytes));
    const QByteArray other("another program's file");
    if (atTarget == QLatin1String("file"))
        QVERIFY(NsfFixture::WriteBytes(to, other));
    else if (atTarget == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(to));
    else if (atTarget == QLatin1String("dangling link"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere.nsf")), to));

    const Error result = fileSystem == 0   ? NativeFs::RenameNoReplace(native(from), native(to))
                         : fileSystem == 1 ? NativeFs::RenameNoReplace(native(from), native(to), LinksOnly)
                                           : NativeFs::RenameNoReplace(native(from), native(to), PlainRenameOnly);

    QCOMPARE(int(result), expected);
    if (result == Error::None) {
        QCOMPARE(NsfFixture::ReadBytes(to), bytes);
        QCOMPARE(entries(dir), QStringList{target});
        return;
    }
    QCOMPARE(NsfFixture::ReadBytes(from), bytes);
    if (atTarget == QLatin1String("file"))
        QCOMPARE(NsfFixture::ReadBytes(to), other);
    else if (atTarget == QLatin1String("folder"))
        QVERIFY(QFileInfo(to).isDir());
    else
        QCOMPARE(QFileInfo(to).symLinkTarget(), dir.filePath(QStringLiteral("nowhere.nsf")));
    // The dangling link was not written through either.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere.nsf"))));
    QCOMPARE(entries(dir).size(), 2);
}

void tst_NativeFs::placeholderGoesWhenTheRenameFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("a.nsf"));
    QVERIFY(NsfFixture::WriteNsf(from));
    const RenameCalls refusing{noRenameNoReplace, noLinks, refusedRename};

    QCOMPARE(NativeFs::RenameNoReplace(native(from), native(dir.filePath(QStringLiteral("b.nsf"))), refusing),
             Error::AccessDenied);
    QCOMPARE(entries(dir), QStringList{QStringLiteral("a.nsf")});
}

// A name that something takes between the reservation and the rename is not ours to replace: the
// rename only ever replaces the empty placeholder it made itself.
void tst_NativeFs::placeholderIsNeverLeftOverAnotherFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("a.nsf"));
    QVERIFY(NsfFixture::WriteNsf(from));
    static std::string swappedIn;
    swappedIn = native(dir.filePath(QStringLiteral("b.nsf")));
    // Another program puts its own file at the name just before the plain rename runs.
    const RenameCalls racing{noRenameNoReplace, noLinks, [](const char *, const char *to) {
                                 const std::string mine = swappedIn + ".other";
                                 FILE *f = std::fopen(mine.c_str(), "w");
                                 std::fputs("another program's file", f);
                                 std::fclose(f);
                                 ::rename(mine.c_str(), to);
                                 errno = EEXIST;
                                 return -1;
                             }};

    QCOMPARE(NativeFs::RenameNoReplace(native(from), swappedIn, racing), Error::TargetExists);
    QCOMPARE(NsfFixture::ReadBytes(dir.filePath(QStringLiteral("b.nsf"))), QByteArray("another program's file"));
    QVERIFY(QFileInfo::exists(from));
}

QTEST_GUILESS_MAIN(tst_NativeFs)
#include "tst_nativefs.moc"
