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
    void anotherProgramActsDuringTheRename_data();
    void anotherProgramActsDuringTheRename();
    void hardLinkAtTheNameIsTaken_data();
    void hardLinkAtTheNameIsTaken();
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

const RenameCalls LinksOnly{noRenameNoReplace, systemLink, systemRename, nullptr};
const RenameCalls PlainRenameOnly{noRenameNoReplace, noLinks, systemRename, nullptr};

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
    const RenameCalls refusing{noRenameNoReplace, noLinks, refusedRename, nullptr};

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
                             },
                             nullptr};

    QCOMPARE(NativeFs::RenameNoReplace(native(from), swappedIn, racing), Error::TargetExists);
    QCOMPARE(NsfFixture::ReadBytes(dir.filePath(QStringLiteral("b.nsf"))), QByteArray("another program's file"));
    QVERIFY(QFileInfo::exists(from));
}

namespace {

// What another program does at the moment the rename has reserved the new name (without
// no-replace renames and hard links) or has linked the file to it (without no-replace renames).
enum class Act { WritesIntoPlaceholder, OpensPlaceholderUp, PutsFileAtName, PutsFileAtOldName };
Act act;
std::string actFrom;
mode_t placeholderMode = 0777;

void writeFile(const std::string &path, const char *text)
{
    FILE *f = std::fopen(path.c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
}

void actOnReserved(const char *to)
{
    struct stat st;
    placeholderMode = ::lstat(to, &st) == 0 ? st.st_mode & 07777 : 0777;
    switch (act) {
    case Act::WritesIntoPlaceholder:
        writeFile(to, "another program's bytes");
        break;
    case Act::OpensPlaceholderUp:
        ::chmod(to, 0644);
        break;
    case Act::PutsFileAtName: {
        const std::string mine = std::string(to) + ".other";
        writeFile(mine, "another program's bytes");
        ::rename(mine.c_str(), to);
        break;
    }
    case Act::PutsFileAtOldName:
        break;
    }
}

int linkThenAct(const char *from, const char *to)
{
    if (::link(from, to) != 0)
        return -1;
    const std::string mine = actFrom + ".other";
    writeFile(mine, "another program's bytes");
    ::rename(mine.c_str(), from);
    return 0;
}

} // namespace

void tst_NativeFs::anotherProgramActsDuringTheRename_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("atOldName"); // "mine" or "theirs"
    QTest::addColumn<QString>("atNewName"); // "mine", "theirs" or "empty"
    QTest::addColumn<int>("expected");
    QTest::newRow("writes into the placeholder")
        << int(Act::WritesIntoPlaceholder) << "mine" << "theirs" << int(Error::TargetExists);
    QTest::newRow("opens the placeholder up to others")
        << int(Act::OpensPlaceholderUp) << "mine" << "empty" << int(Error::TargetExists);
    QTest::newRow("replaces the placeholder with its file")
        << int(Act::PutsFileAtName) << "mine" << "theirs" << int(Error::TargetExists);
    QTest::newRow("puts its file at the old name after the link")
        << int(Act::PutsFileAtOldName) << "theirs" << "mine" << int(Error::Replaced);
}

// Without the no-replace rename nothing can be checked after the last look, but everything up to
// it is: the placeholder has no permissions, and it must still be ours, empty and untouched; after a
// hard link, the old name goes only while it is still the linked file. Whatever another program
// put anywhere stays as it put it.
void tst_NativeFs::anotherProgramActsDuringTheRename()
{
    QFETCH(int, what);
    QFETCH(QString, atOldName);
    QFETCH(QString, atNewName);
    QFETCH(int, expected);
    act = Act(what);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("a.nsf"));
    const QString to = dir.filePath(QStringLiteral("b.nsf"));
    const QByteArray mine = NsfFixture::HeaderBytes(NsfFixture::Header()) + NsfFixture::TuneData(64);
    QVERIFY(NsfFixture::WriteBytes(from, mine));
    actFrom = native(from);
    placeholderMode = 0777;
    const RenameCalls calls = act == Act::PutsFileAtOldName
                                  ? RenameCalls{noRenameNoReplace, linkThenAct, systemRename, nullptr}
                                  : RenameCalls{noRenameNoReplace, noLinks, systemRename, actOnReserved};

    QCOMPARE(int(NativeFs::RenameNoReplace(native(from), native(to), calls)), expected);

    if (act != Act::PutsFileAtOldName)
        QCOMPARE(placeholderMode, mode_t(0));
    const auto expectedBytes = [&](const QString &which) {
        return which == QLatin1String("mine")     ? mine
               : which == QLatin1String("theirs") ? QByteArray("another program's bytes")
                                                  : QByteArray("", 0);
    };
    QCOMPARE(NsfFixture::ReadBytes(from), expectedBytes(atOldName));
    QCOMPARE(NsfFixture::ReadBytes(to), expectedBytes(atNewName));
    QCOMPARE(entries(dir), (QStringList{QStringLiteral("a.nsf"), QStringLiteral("b.nsf")}));
}

namespace {

int renameAttempts = 0;

int countedRenameNoReplace(const char *from, const char *to)
{
    ++renameAttempts;
    return NativeFs::SystemRenameCalls().renameNoReplace(from, to);
}

int countedLink(const char *from, const char *to)
{
    ++renameAttempts;
    return ::link(from, to);
}

} // namespace

void tst_NativeFs::hardLinkAtTheNameIsTaken_data()
{
    QTest::addColumn<int>("fileSystem"); // 0 the system's, 1 no no-replace rename
    QTest::addColumn<QString>("link");
    QTest::newRow("system, another name") << 0 << "b.nsf";
    QTest::newRow("system, the name in another case") << 0 << "A.nsf";
    QTest::newRow("links only, another name") << 1 << "b.nsf";
    QTest::newRow("links only, the name in another case") << 1 << "A.nsf";
}

// A hard link of the file is another entry, whatever its letter case: its name is taken, and the
// file is not moved to a temporary name and back as for a case-only rename.
void tst_NativeFs::hardLinkAtTheNameIsTaken()
{
    QFETCH(int, fileSystem);
    QFETCH(QString, link);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("a.nsf"));
    const QString to = dir.filePath(link);
    QVERIFY(NsfFixture::WriteNsf(from));
    QVERIFY(::link(native(from).c_str(), native(to).c_str()) == 0);
    renameAttempts = 0;
    const RenameCalls calls = fileSystem == 0
                                  ? RenameCalls{countedRenameNoReplace, systemLink, systemRename, nullptr}
                                  : RenameCalls{noRenameNoReplace, countedLink, systemRename, nullptr};

    QCOMPARE(NativeFs::RenameNoReplace(native(from), native(to), calls), Error::TargetExists);
    QCOMPARE(renameAttempts, 1);
    QStringList expected{QStringLiteral("a.nsf"), link};
    expected.sort();
    QCOMPARE(entries(dir), expected);
    QVERIFY(NativeFs::SameFile(native(from), native(to)));
    QVERIFY(!NativeFs::SameEntry(native(from), native(to)));
}

QTEST_GUILESS_MAIN(tst_NativeFs)
#include "tst_nativefs.moc"
