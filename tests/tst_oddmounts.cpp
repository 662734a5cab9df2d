/*
 * Checks the native file layer through a FUSE mount that can be set to fold letter case, to refuse
 * the no-replace rename and the exchange, or to refuse hard links. Each row gets its own mount and
 * writes its starting files straight into the backing folder. It then makes one call through the
 * mount and compares the backing folder with the expected tree, and the mount's listing with the
 * backing folder. fileSystemActsItsPart checks the mount itself, so that what renameNeverReplaces
 * and ordinaryFileNameIsTheStoredOne see of RenameNoReplace and OrdinaryFileName can be trusted.
 * initTestCase skips the whole run when no mount can be made.
 */
#include "fsfaults.h"
#include "fusemount.h"
#include "nsffixture.h"
#include "util/nativefs.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using NativeFs::Error;

// The native file layer on real mounts of the kinds it meets on users' disks but that a test
// machine's kernel may not mount: case-insensitive folders (vfat and exFAT memory cards, ext4
// casefold), and FUSE or network mounts without the no-replace rename or without hard links.
// Each case mounts the tests' own FUSE file system over a fresh backing folder.
class tst_OddMounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileSystemActsItsPart_data();
    void fileSystemActsItsPart();
    void renameNeverReplaces_data();
    void renameNeverReplaces();
    void ordinaryFileNameIsTheStoredOne_data();
    void ordinaryFileNameIsTheStoredOne();
};

namespace {

// Options handed to FuseMount, one per odd behaviour; a row may combine any of them, and an empty
// list gives a plain passthrough mount.
const QString CaseInsensitive = QStringLiteral("--case-insensitive");
const QString NoNoReplace = QStringLiteral("--no-noreplace");
const QString NoLink = QStringLiteral("--no-link");

// NativeFs takes names as bytes in the local file name encoding, so the QString goes through
// QFile::encodeName and not through UTF-8 directly.
std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Names only the four codes the rows expect, so a mismatch prints readably; any other code prints
// as its number, e.g. 13 gives "errno 13".
QString errnoName(int code)
{
    switch (code) {
    case EEXIST:
        return QStringLiteral("EEXIST");
    case ENOENT:
        return QStringLiteral("ENOENT");
    case EINVAL:
        return QStringLiteral("EINVAL");
    case EPERM:
        return QStringLiteral("EPERM");
    default:
        return QStringLiteral("errno %1").arg(code);
    }
}

// A folder as the tests write it: "name=bytes" a file, "name/" a folder, "name->target" a link.
FsFaults::Tree treeOf(const QStringList &entries)
{
    FsFaults::Tree tree;
    for (const QString &entry : entries) {
        // The trailing slash is tested before "->" and "=", so "a/" is a folder whatever else it
        // holds, and "x->y=z" is a link whose target is "y=z".
        if (entry.endsWith(QLatin1Char('/'))) {
            tree.insert(QFile::encodeName(entry.chopped(1)), FsFaults::Node{'d', QByteArray()});
        } else if (entry.contains(QLatin1String("->"))) {
            const QStringList parts = entry.split(QLatin1String("->"));
            tree.insert(QFile::encodeName(parts[0]), FsFaults::Node{'l', QFile::encodeName(parts[1])});
        } else {
            // Splits on every "=" and keeps only the first two parts; the name is encoded as a
            // file name, but the contents always as UTF-8, so "Été.nsf=été" stores the UTF-8 bytes
            // of "été".
            const QStringList parts = entry.split(QLatin1Char('='));
            tree.insert(QFile::encodeName(parts[0]), FsFaults::Node{'f', parts[1].toUtf8()});
        }
    }
    return tree;
}

// Makes each entry of the tree under folder and stops at the first one that cannot be made, so a
// half-built folder fails the caller's QVERIFY instead of skewing the later comparison. A link's
// target is written as given and so is taken relative to the link's own folder.
bool makeTree(const QString &folder, const FsFaults::Tree &tree)
{
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QByteArray path = QFile::encodeName(folder) + '/' + it.key();
        const bool made = it->kind == 'f'   ? NsfFixture::WriteBytes(QFile::decodeName(path), it->data)
                          : it->kind == 'd' ? ::mkdir(path.constData(), 0755) == 0
                                            : ::symlink(it->data.constData(), path.constData()) == 0;
        if (!made)
            return false;
    }
    return true;
}

// The backing folder before each call of the file system's own test.
QStringList startingFolder()
{
    // Three files, one with a capital non-ASCII letter so that case folding beyond ASCII is
    // exercised; fileSystemActsItsPart_data reads them back by position, so their order matters.
    return {QStringLiteral("abc.nsf=abc"), QStringLiteral("x.nsf=x"), QStringLiteral("Été.nsf=été")};
}

// One call on the mount, as a program makes it: "ok", the errno's name, or for a look-up the
// backing entry that answered (found by its inode number).
QString perform(const FuseMount &mount, const QString &operation, const QString &from, const QString &name)
{
    const QByteArray source = QFile::encodeName(mount.mounted(from));
    const QByteArray target = QFile::encodeName(mount.mounted(name));
    int done = -1;
    if (operation == QLatin1String("look up")) {
        struct stat found;
        // lstat, so that a symlink answers for itself and not for its target.
        if (::lstat(target.constData(), &found) != 0)
            return errnoName(errno);
        // Hidden and system entries are listed too, so a dot-name that answered is still found by
        // its stored name.
        const QStringList stored =
            QDir(mount.backingPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : stored) {
            struct stat st;
            // Matched by inode and not by name, because on a case-insensitive mount the asked name
            // differs from the stored one: asking "ABC.NSF" yields the inode of the backing
            // "abc.nsf", and that entry's name is returned.
            if (::lstat(QFile::encodeName(mount.backing(entry)).constData(), &st) == 0 && st.st_ino == found.st_ino)
                return entry;
        }
        return QStringLiteral("an entry of no stored name");
    }
    // "create" and "create exclusive" both take this branch, and only the second adds O_EXCL;
    // O_TRUNC makes a plain create of a case twin overwrite the stored file, which is why that row
    // expects "abc.nsf=new".
    if (operation.startsWith(QLatin1String("create"))) {
        const int exclusive = operation == QLatin1String("create exclusive") ? O_EXCL : 0;
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | exclusive, 0644);
        if (fd < 0)
            return errnoName(errno);
        // The three bytes match the "=new" contents the rows expect for any file this call makes.
        const bool written = ::write(fd, "new", 3) == 3;
        ::close(fd);
        return written ? QStringLiteral("ok") : QStringLiteral("short write");
    }
    if (operation == QLatin1String("mkdir"))
        done = ::mkdir(target.constData(), 0755);
    else if (operation == QLatin1String("symlink"))
        done = ::symlink("abc.nsf", target.constData());
    else if (operation == QLatin1String("link"))
        done = ::link(source.constData(), target.constData());
    else if (operation == QLatin1String("rename"))
        done = ::rename(source.constData(), target.constData());
    else if (operation == QLatin1String("rename, no replace"))
        done = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    else if (operation == QLatin1String("exchange"))
        done = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
    else
        return QStringLiteral("no such operation in the test");
    // errno is read right after the call that set it, before any other call can change it.
    return done == 0 ? QStringLiteral("ok") : errnoName(errno);
}

} // namespace

// Where nothing mounts, one skip says why for every case.
void tst_OddMounts::initTestCase()
{
    const FuseMount mount({});
    // A QSKIP in initTestCase skips every test function, so a machine without FUSE reports one
    // reason instead of one per row.
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.error()));
}

// Just enough of the file system's own behaviour to trust what the other tests see through it.
void tst_OddMounts::fileSystemActsItsPart_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("outcome");
    // The backing folder expected after the call, in treeOf's form, e.g. "abc.nsf=new" for a file
    // whose contents are "new".
    QTest::addColumn<QStringList>("after");

    const QStringList none;
    const QStringList ci{CaseInsensitive};
    const QStringList start = startingFolder();
    const QString abc = start[0];
    const QString x = start[1];
    const QString ete = start[2];

    // Fills the six columns in order; the plain C strings go into the QString columns through
    // QTest's own conversion.
    const auto row = [](const char *name, const QStringList &options, const char *operation, const char *from,
                        const char *target, const char *outcome, const QStringList &after) {
        QTest::newRow(name) << options << operation << from << target << outcome << after;
    };
    row("case-insensitive: a look-up in another case finds the stored entry", ci, "look up", "", "ABC.NSF", "abc.nsf",
        start);
    row("case-insensitive: non-ASCII letters fold too", ci, "look up", "", "éTÉ.NSF", "Été.nsf", start);
    row("passthrough: another case is another name", none, "look up", "", "ABC.NSF", "ENOENT", start);
    row("case-insensitive: a new name keeps its case", ci, "create exclusive", "", "New.NSF", "ok",
        QStringList{abc, x, ete, QStringLiteral("New.NSF=new")});
    row("case-insensitive: exclusive create of a case twin", ci, "create exclusive", "", "ABC.nsf", "EEXIST", start);
    row("case-insensitive: create of a case twin opens the stored file", ci, "create", "", "ABC.nsf", "ok",
        QStringList{QStringLiteral("abc.nsf=new"), x, ete});
    row("case-insensitive: folder at a case twin", ci, "mkdir", "", "X.NSF", "EEXIST", start);
    row("case-insensitive: link at a case twin", ci, "symlink", "", "éTÉ.nsf", "EEXIST", start);
    row("case-insensitive: hard link at a case twin", ci, "link", "abc.nsf", "X.nsf", "EEXIST", start);
    // A rename to a name that differs only in case is not refused as a twin of itself; the stored
    // spelling changes to the new one.
    row("case-insensitive: only the case changes", ci, "rename", "abc.nsf", "aBC.Nsf", "ok",
        QStringList{QStringLiteral("aBC.Nsf=abc"), x, ete});
    // x.nsf takes the place of abc.nsf: the backing folder keeps the spelling "abc.nsf" with x's
    // contents "x", and x.nsf is gone.
    row("case-insensitive: a rename replaces a case twin, which keeps its spelling", ci, "rename", "x.nsf", "ABC.NSF",
        "ok", QStringList{QStringLiteral("abc.nsf=x"), ete});
    row("case-insensitive: a no-replace rename refuses a case twin", ci, "rename, no replace", "x.nsf", "ABC.NSF",
        "EEXIST", start);
    row("case-insensitive: a no-replace rename to a free name", ci, "rename, no replace", "x.nsf", "y.nsf", "ok",
        QStringList{abc, QStringLiteral("y.nsf=x"), ete});
    // Without the no-replace rename, renameat2 with a flag fails with EINVAL and changes nothing,
    // while the plain rename below still works.
    row("no no-replace rename: refused", QStringList{NoNoReplace}, "rename, no replace", "x.nsf", "y.nsf", "EINVAL",
        start);
    row("no no-replace rename: no exchange either", QStringList{NoNoReplace}, "exchange", "x.nsf", "abc.nsf", "EINVAL",
        start);
    row("no no-replace rename: a plain rename works", QStringList{NoNoReplace}, "rename", "x.nsf", "y.nsf", "ok",
        QStringList{abc, QStringLiteral("y.nsf=x"), ete});
    // With hard links refused, link fails with EPERM; the passthrough row after it shows that link
    // works when allowed.
    row("no links: refused", QStringList{NoLink}, "link", "abc.nsf", "y.nsf", "EPERM", start);
    row("passthrough: hard links", none, "link", "abc.nsf", "y.nsf", "ok",
        QStringList{abc, x, ete, QStringLiteral("y.nsf=abc")});
}

void tst_OddMounts::fileSystemActsItsPart()
{
    QFETCH(QStringList, options);
    QFETCH(QString, operation);
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(QString, outcome);
    QFETCH(QStringList, after);

    // A fresh mount per row, with that row's options, so no row sees what an earlier one left
    // behind.
    FuseMount mount(options);
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.error()));
    // The starting files go straight into the backing folder, so the mount under test plays no
    // part in building them.
    QVERIFY(makeTree(mount.backingPath(), treeOf(startingFolder())));

    QCOMPARE(perform(mount, operation, from, name), outcome);
    // The backing folder holds the stored names, and the mount lists them as they are.
    const FsFaults::Tree stored = FsFaults::Scan(QFile::encodeName(mount.backingPath()));
    // An empty list of differences means the trees match, here the expected tree against what the
    // backing folder stores.
    QCOMPARE(FsFaults::Differences(treeOf(after), stored), QStringList());
    QCOMPARE(FsFaults::Differences(stored, FsFaults::Scan(QFile::encodeName(mount.mountPath()))), QStringList());
}

void tst_OddMounts::renameNeverReplaces_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("held"); // another program's file, or empty
    QTest::addColumn<QString>("to");
    // An int, as Error is an enum; the rows store int(Error) and the test compares int(result).
    QTest::addColumn<int>("expected");

    struct Kind
    {
        const char *name;
        QStringList options;
    };
    // Five kinds with six rows each make thirty rows; the last two kinds also take away hard
    // links.
    const Kind kinds[] = {
        {"passthrough", {}},
        {"case-insensitive", {CaseInsensitive}},
        {"no no-replace rename", {NoNoReplace}},
        {"no no-replace rename, no links", {NoNoReplace, NoLink}},
        {"case-insensitive, no no-replace rename, no links", {CaseInsensitive, NoNoReplace, NoLink}},
    };
    const QString none;
    for (const Kind &kind : kinds) {
        const QStringList &options = kind.options;
        // Only the two rows whose target differs from the held name by letter case alone depend on
        // this; every other row expects the same result on every kind.
        const bool ignoresCase = options.contains(CaseInsensitive);
        QTest::addRow("%s: free name", kind.name)
            << options << QStringLiteral("a.nsf") << none << QStringLiteral("b.nsf") << int(Error::None);
        QTest::addRow("%s: name held by a file", kind.name)
            << options << QStringLiteral("a.nsf") << QStringLiteral("held.nsf") << QStringLiteral("held.nsf")
            << int(Error::TargetExists);
        // Another name on a case-sensitive mount, so both files are there afterwards.
        QTest::addRow("%s: name held in another letter case", kind.name)
            << options << QStringLiteral("a.nsf") << QStringLiteral("held.nsf") << QStringLiteral("HELD.NSF")
            << int(ignoresCase ? Error::TargetExists : Error::None);
        QTest::addRow("%s: name held in another case of non-ASCII letters", kind.name)
            << options << QStringLiteral("a.nsf") << QStringLiteral("été.nsf") << QStringLiteral("ÉtÉ.nsf")
            << int(ignoresCase ? Error::TargetExists : Error::None);
        // Renaming a file to its own name in another case is a free name on every kind, including
        // the case-insensitive ones, and must succeed.
        QTest::addRow("%s: only the letter case changes", kind.name)
            << options << QStringLiteral("a.nsf") << none << QStringLiteral("A.nsf") << int(Error::None);
        QTest::addRow("%s: only the case of non-ASCII letters changes", kind.name)
            << options << QStringLiteral("émile.nsf") << none << QStringLiteral("Émile.nsf") << int(Error::None);
    }
}

void tst_OddMounts::renameNeverReplaces()
{
    QFETCH(QStringList, options);
    QFETCH(QString, from);
    QFETCH(QString, held);
    QFETCH(QString, to);
    QFETCH(int, expected);

    FuseMount mount(options);
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.error()));
    // The moving file's bytes differ from the held file's, so an overwrite or swap of the two
    // would show in the comparison below.
    const QByteArray bytes = NsfFixture::HeaderBytes(NsfFixture::Header()) + NsfFixture::TuneData(64);
    const QByteArray other("another program's file");
    FsFaults::Tree before{{QFile::encodeName(from), FsFaults::Node{'f', bytes}}};
    if (!held.isEmpty())
        before.insert(QFile::encodeName(held), FsFaults::Node{'f', other});
    QVERIFY(makeTree(mount.backingPath(), before));

    const Error result = NativeFs::RenameNoReplace(native(mount.mounted(from)), native(mount.mounted(to)));

    QCOMPARE(int(result), expected);
    // The file under its new name as stored (or its old one), the other file's bytes, and
    // nothing else: no placeholder, no temporary name.
    FsFaults::Tree after = before;
    // On success the entry moves to the key "to" with its bytes unchanged: renaming "a.nsf" to
    // "A.nsf" must leave just "A.nsf" in the backing folder; on failure the folder must stay
    // exactly as it was made.
    if (expected == int(Error::None))
        after.insert(QFile::encodeName(to), after.take(QFile::encodeName(from)));
    const FsFaults::Tree stored = FsFaults::Scan(QFile::encodeName(mount.backingPath()));
    QCOMPARE(FsFaults::Differences(after, stored), QStringList());
    QCOMPARE(FsFaults::Differences(stored, FsFaults::Scan(QFile::encodeName(mount.mountPath()))), QStringList());
}

void tst_OddMounts::ordinaryFileNameIsTheStoredOne_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("stored");   // as treeOf() takes it
    QTest::addColumn<QString>("hardLink"); // another name of the stored file, or empty
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected"); // empty: no ordinary file

    const QStringList ci{CaseInsensitive};
    const QString none;
    // Each row expects the spelling stored in the backing folder, whatever the case in which the
    // name was asked.
    QTest::newRow("asked in capitals") << ci << QStringLiteral("abc.nsf=1") << none << QStringLiteral("ABC.NSF")
                                       << QStringLiteral("abc.nsf");
    QTest::newRow("asked as stored") << ci << QStringLiteral("Track 01.nsf=1") << none << QStringLiteral("Track 01.nsf")
                                     << QStringLiteral("Track 01.nsf");
    QTest::newRow("asked in another mix") << ci << QStringLiteral("Track 01.nsf=1") << none
                                          << QStringLiteral("tRACK 01.NSF") << QStringLiteral("Track 01.nsf");
    QTest::newRow("non-ASCII letters in another case too")
        << ci << QStringLiteral("Émile.nsf=1") << none << QStringLiteral("éMILE.NSF") << QStringLiteral("Émile.nsf");
    // Holds no ASCII letters, so the row is marked as an expected failure in the test below.
    QTest::newRow("no ASCII letters, asked in another case")
        << ci << QStringLiteral("МУЗЫКА 01=1") << none << QStringLiteral("музыка 01") << QStringLiteral("МУЗЫКА 01");
    // "aaa.nsf" is a second name of the same inode, so an answer by inode alone could give either
    // name; the expected one is the name that matches the asked one.
    QTest::newRow("a hard link of it under another name")
        << ci << QStringLiteral("abc.nsf=1") << QStringLiteral("aaa.nsf") << QStringLiteral("ABC.NSF")
        << QStringLiteral("abc.nsf");
    // A folder, a dot-name and, on a case-sensitive mount, a name in another case all expect the
    // empty string: no ordinary file.
    QTest::newRow("a folder") << ci << QStringLiteral("Sub.nsf/") << none << QStringLiteral("SUB.NSF") << none;
    QTest::newRow("a hidden file") << ci << QStringLiteral(".abc.nsf=1") << none << QStringLiteral(".ABC.NSF") << none;
    QTest::newRow("case-sensitive mount: another case is another name")
        << QStringList() << QStringLiteral("abc.nsf=1") << none << QStringLiteral("ABC.NSF") << none;
}

void tst_OddMounts::ordinaryFileNameIsTheStoredOne()
{
    QFETCH(QStringList, options);
    QFETCH(QString, stored);
    QFETCH(QString, hardLink);
    QFETCH(QString, asked);
    QFETCH(QString, expected);

    FuseMount mount(options);
    if (!mount.isMounted())
        QSKIP(qPrintable(mount.error()));
    // A single entry, so tree.firstKey() below is that entry's stored name, the one the hard link
    // points to.
    const FsFaults::Tree tree = treeOf({stored});
    QVERIFY(makeTree(mount.backingPath(), tree));
    if (!hardLink.isEmpty())
        QCOMPARE(::link(QFile::encodeName(mount.backing(QFile::decodeName(tree.firstKey()))).constData(),
                        QFile::encodeName(mount.backing(hardLink)).constData()),
                 0);

    // Asked through the mount path in the row's spelling; an empty optional means no ordinary
    // file.
    const std::optional<NativeFs::Path> name = NativeFs::OrdinaryFileName(native(mount.mounted(asked)));

    // OrdinaryFileName tells a case-insensitive folder by asking for the name with its ASCII
    // letters flipped: with none to flip, it takes the name asked for as the stored one.
    QEXPECT_FAIL("no ASCII letters, asked in another case", "the look-up flips ASCII letters only", Continue);
    // An empty optional becomes an empty QString, which matches the rows that expect no ordinary
    // file.
    QCOMPARE(name ? QFile::decodeName(QByteArray::fromStdString(*name)) : QString(), expected);
}

// Runs without a GUI application, since nothing here makes a widget.
QTEST_GUILESS_MAIN(tst_OddMounts)
#include "tst_oddmounts.moc"
