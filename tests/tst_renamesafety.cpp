/*
 * Checks that renaming files, one at a time through RenameWithoutReplace or for a whole list
 * through RenameListedFiles, never replaces, loses or duplicates a directory entry. Each list case
 * builds entries in a Stage folder and scans the root before and after the run. judge follows each
 * listed file by its node, and requires every other entry, including those that appear mid-run, to
 * read exactly as before. The cases then compare which rows stay listed and which error messages
 * were shown. Entries can appear during a run in two ways: from the input-box callback, or from a
 * Racer thread making names at the same time.
 */
#include "filelist/filelist.h"
#include "fsfaults.h"
#include "nsffixture.h"
#include "util/filerename.h"
#include "windowfixture.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <optional>
#include <random>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace NsfFixture;
using FsFaults::Node;
using FsFaults::Tree;

namespace {

// Something a scene puts into its folder.
struct Item
{
    // Chooses what Stage::make creates: an NSF file with a header, a plain file, a folder holding
    // one file, or a symbolic link.
    enum Kind { Nsf, File, Folder, Link };
    Kind kind = Nsf;
    QString name;
    QByteArray title; // Nsf: the header's title
    QString target;   // Link: where it points
    // Only listed items are added to the file list and followed by judge as moving; all others
    // must stay exactly as they were.
    bool listed = false;
    QString appearsAt; // made while the input box proposes this name; empty: made before the run
};

// Builds an NSF item that is made before the run and added to the list; it is the only helper that
// sets listed.
Item listed(const QString &name, const QByteArray &title)
{
    return Item{Item::Nsf, name, title, QString(), true, QString()};
}

Item plainFile(const QString &name)
{
    return Item{Item::File, name, QByteArray(), QString(), false, QString()};
}

Item folder(const QString &name)
{
    return Item{Item::Folder, name, QByteArray(), QString(), false, QString()};
}

Item link(const QString &name, const QString &target)
{
    return Item{Item::Link, name, QByteArray(), target, false, QString()};
}

// Takes the item by value, so one base item can be reused across rows with different moments of
// appearance.
Item appearing(Item item, const QString &proposedName)
{
    item.appearsAt = proposedName;
    return item;
}

// A row the run must keep, and why: takenBy names the preview that was in use (the name-taken
// message); empty, the rename failed.
struct Kept
{
    // The row's file name before the run; runKeepsEveryFile expects these rows, in this order, to
    // remain in the list.
    QString name;
    QString takenBy;
};

// One data row of runKeepsEveryFile: what to create, which settings to apply, and how the list,
// the folder and the messages must look afterwards.
struct Scene
{
    QList<Item> items;
    QStringList finalNames; // of the listed files, in list order
    // Rows that stay listed, in list order; each yields one expected message, in the same order.
    QList<Kept> kept;
    // The rows show %T taking the header title: title Beta gives Beta.nsf.
    QString format = QStringLiteral("%T.nsf");
    // When true, the run asks for each new name through the input box, which is where appearing
    // items are made and answers are typed.
    bool confirm = false;
    QMap<QString, QString> answers; // typed in the input box, by the name it proposed
    qsizetype nameMax = 0;          // the name limit the row was built for; 0: any
};

// Leaves format, confirmation and name limit at their defaults; rows change those fields
// afterwards.
Scene scene(const QList<Item> &items, const QStringList &finalNames, const QList<Kept> &kept = {})
{
    Scene s;
    s.items = items;
    s.finalNames = finalNames;
    s.kept = kept;
    return s;
}

// The exact text expected when the preview name is already in use; runRacesAnotherThread compares
// it against the whole message, with no reason stripped.
QString takenMessage(const QString &name, const QString &preview)
{
    return QStringLiteral("The file '") + name + QStringLiteral("' could not be renamed to '") + preview +
           QStringLiteral("'.\n\nThe filename is already in use, skipping...");
}

// The expected first part of a failed rename, matched against messages only after withoutReason
// has cut their reason off.
QString failedMessage(const QString &name)
{
    return QStringLiteral("The file '") + name + QStringLiteral("' could not be renamed! Skipping...");
}

// Each file's own bytes after the header, so that its contents tell it apart from every other.
QByteArray tailFor(const QByteArray &rawName)
{
    // The raw name goes between the prefix and a NUL, so two files made from different names never
    // share contents, which lets judge tell a moved file by its node.
    return "tail of " + rawName + '\0' + TuneData(64, qHash(rawName));
}

// pathconf gives the longest name in bytes that the folder's file system accepts, or -1 when it
// fails or sets no limit; any value but the row's limit makes runKeepsEveryFile skip.
long nameMaxOf(const QString &folderPath)
{
    return ::pathconf(QFile::encodeName(folderPath).constData(), _PC_NAME_MAX);
}

// The folder a test works in, inside a scanned root, so that anything that lands beside the
// folder shows too.
class Stage
{
public:
    // The folder is always the root plus /scene, and relative() builds keys with the same scene/
    // prefix, matching how the scan of the root names entries inside it.
    explicit Stage(const QString &root) : m_root(root), m_folder(root + QStringLiteral("/scene")) {}

    // QDir::mkdir fails when the folder already exists, so a leftover folder shows as a failed
    // create.
    bool create() const { return QDir().mkdir(m_folder); }
    QString folderPath() const { return m_folder; }
    QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }
    // Names are encoded as the file system stores them, so these keys match the scan's keys even
    // for names outside ASCII.
    QByteArray relative(const QString &name) const { return "scene/" + QFile::encodeName(name); }
    QByteArray rawRoot() const { return QFile::encodeName(m_root); }
    Tree scan() const { return FsFaults::Scan(rawRoot()); }
    Node node(const QString &name) const { return FsFaults::ReadNode(rawRoot() + '/' + relative(name)); }

    // A folder gets a file inside it, so a folder that is emptied, or replaced by an empty one,
    // shows as a changed entry.
    bool make(const Item &item) const
    {
        const QString p = path(item.name);
        switch (item.kind) {
        case Item::Nsf: {
            Header header;
            header.title = item.title;
            // The tail is built from the encoded name, the same bytes the scan reports for this
            // file.
            return WriteNsf(p, header, tailFor(QFile::encodeName(item.name)));
        }
        case Item::File:
            return WriteBytes(p, "a plain file called " + item.name.toUtf8());
        case Item::Folder:
            return QDir().mkdir(p) && WriteBytes(p + QStringLiteral("/inside"), "kept in " + item.name.toUtf8());
        case Item::Link:
            // The link target is stored as given and resolved relative to the link's folder;
            // symlink does not require it to exist.
            return ::symlink(QFile::encodeName(item.target).constData(), QFile::encodeName(p).constData()) == 0;
        }
        // Reached only if kind holds none of the enum's values.
        return false;
    }

private:
    QString m_root;
    QString m_folder;
};

// What a run may do to a folder: move each listed entry to exactly one name, and leave every
// other entry (those there before, and those that appeared during the run) as it was.
// Returns what went wrong, and where each listed entry ended up.
struct Outcome
{
    // One line per problem found; an empty list means the folder obeys the rules above.
    QStringList damage;
    QList<QByteArray> whereNow; // per listed entry; empty where it is not found exactly once
};

// others starts as the scan before, minus the listed entries, and then takes every entry that
// appeared. Each of these must read the same afterwards; a missing key yields a default Node. Each
// listed entry's node from before is then looked for in the scan after, and must sit under exactly
// one name. Any name after that is neither a known other entry nor holding a listed file's node is
// new and counts as damage. Example: a.nsf renamed to Beta.nsf gives holders [scene/Beta.nsf] and
// no damage.
Outcome judge(const Tree &before, const QList<QByteArray> &listedEntries, const Tree &appeared, const Tree &after)
{
    Outcome outcome;
    Tree others = before;
    QList<Node> moving;
    for (const QByteArray &entry : listedEntries) {
        moving << before.value(entry);
        others.remove(entry);
    }
    others.insert(appeared);

    for (auto it = others.cbegin(); it != others.cend(); ++it) {
        const Node now = after.value(it.key());
        if (now != it.value())
            outcome.damage << FsFaults::Printable(it.key()) + QStringLiteral(": was ") +
                                  FsFaults::Describe(it.value()) + QStringLiteral(", is ") + FsFaults::Describe(now);
    }
    for (int i = 0; i < moving.size(); ++i) {
        QList<QByteArray> holders;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // An unchanged other entry whose node happens to equal a listed file's is not counted
            // as a holder, so equal contents elsewhere do not make a file look doubled.
            if (it.value() == moving[i] && !(others.contains(it.key()) && others.value(it.key()) == it.value()))
                holders << it.key();
        }
        if (holders.size() != 1)
            outcome.damage << FsFaults::Printable(listedEntries[i]) +
                                  QStringLiteral(" is now under %1 names").arg(holders.size());
        // whereNow keeps list order, so index i matches listedEntries[i] and the row's expected
        // final name.
        outcome.whereNow << (holders.size() == 1 ? holders.first() : QByteArray());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // Changed keys in others were reported above; this reports only names that did not exist
        // before and hold no listed file.
        if (!others.contains(it.key()) && !moving.contains(it.value()))
            outcome.damage << FsFaults::Printable(it.key()) + QStringLiteral(": new, ") +
                                  FsFaults::Describe(it.value());
    }
    return outcome;
}

// A failed rename's message without the reason that follows its first line, which these cases
// do not judge; a message whose reason is missing stays whole, and so matches nothing expected.
QString withoutReason(const QString &text)
{
    // The marker is 35 characters long; cutting at at + 35 - 2 keeps everything up to the three
    // dots and drops both line breaks. Example: a message for a.nsf that goes on, after the two
    // line breaks, with a reason X becomes exactly what failedMessage builds for a.nsf.
    const QString end = QStringLiteral("could not be renamed! Skipping...\n\n");
    const qsizetype at = text.indexOf(end);
    if (at < 0 || at + end.size() >= text.size())
        return text;
    return text.left(at + end.size() - 2);
}

// Messages come back in the order the platform recorded them; callers compare that order with an
// expected list in list order.
QStringList messageTexts(const FakePlatform &platform)
{
    QStringList texts;
    for (const FakePlatform::Message &message : platform.messages)
        texts << withoutReason(message.text);
    return texts;
}

// Makes entries at the new names from a thread of its own while the run goes on, as another
// program could. Claiming, it takes names from the bottom of the list up and keeps them;
// chasing, it makes and removes the new name of the file the run is on, to land between the
// collision test and the rename. It only ever removes what it made itself.
class Racer
{
public:
    // kind is 'f' for files, 'd' for folders, anything else for links. sources and targets are
    // parallel: each target is the name the run will give the source at the same index.
    Racer(const QByteArray &folder, const QList<QByteArray> &sources, const QList<QByteArray> &targets, char kind,
          bool chase)
        : m_folder(folder), m_sources(sources), m_targets(targets), m_kind(kind), m_chase(chase)
    {
    }
    // Stopping in the destructor joins the thread even when a failed check returns early, and a
    // Racer declared after the fixture is destroyed before the folder goes away.
    ~Racer() { stop(); }
    Racer(const Racer &) = delete;
    Racer &operator=(const Racer &) = delete;

    void start()
    {
        // The thread captures this, so the Racer must outlive it; stop() and the destructor see to
        // that.
        m_thread = std::thread([this] { loop(); });
    }
    void stop()
    {
        // m_stop is atomic because the thread polls it between steps; after join, m_own and m_left
        // may be read from the test thread.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Valid once stopped: what the racer made that is still there, by name.
    const QMap<QByteArray, Node> &left() const { return m_left; }
    // Counts attempts to make an entry, whether or not they succeed; it is atomic so the test
    // thread can poll it while the racer runs.
    int made() const { return m_made; }

private:
    QByteArray full(const QByteArray &name) const { return m_folder + '/' + name; }

    // Every branch refuses a name that is taken (O_EXCL, mkdir and symlink all fail on an existing
    // entry), so the racer loses a name to the run without harming it. A file counts as made only
    // if every content byte was written.
    bool make(const QByteArray &path, const QByteArray &content)
    {
        switch (m_kind) {
        case 'f': {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
            ::close(fd);
            return written;
        }
        case 'd':
            return ::mkdir(path.constData(), 0755) == 0;
        default:
            // The content text becomes the link's target.
            return ::symlink(content.constData(), path.constData()) == 0;
        }
    }

    // Makes the entry when the racer does not hold the name yet; otherwise removes it, but only
    // when mayRemove allows. Removal goes ahead only while lstat still finds the inode recorded at
    // creation, so an entry someone else put at that name is left alone.
    void toggle(const QByteArray &name, bool mayRemove)
    {
        const QByteArray path = full(name);
        struct stat st;
        if (m_own.contains(name)) {
            // The name can only still be ours: nothing replaces an existing entry.
            if (mayRemove && ::lstat(path.constData(), &st) == 0 && st.st_ino == m_own.value(name) &&
                (m_kind == 'd' ? ::rmdir(path.constData()) : ::unlink(path.constData())) == 0) {
                m_own.remove(name);
                m_left.remove(name);
            }
            return;
        }
        // The running number makes every content unique, so two entries made at different times
        // never compare equal.
        const QByteArray content = "made by the racer at " + name + ' ' + QByteArray::number(m_made++);
        if (make(path, content) && ::lstat(path.constData(), &st) == 0) {
            // The inode read right after making is the identity that later removals check against.
            m_own.insert(name, st.st_ino);
            // As made, not as found at the end: a replaced entry must show.
            m_left.insert(name, Node{m_kind, m_kind == 'd' ? QByteArray() : content});
        }
    }

    // Runs until stop(): each pass either toggles the chased name once or sweeps every target from
    // last to first.
    void loop()
    {
        // A fixed seed repeats the same sequence of choices every run, though timing still varies.
        std::minstd_rand random(20240607);
        while (!m_stop) {
            if (m_chase) {
                qsizetype i = 0;
                struct stat st;
                // Skips sources already gone from their old names; the first one still present
                // gives the target to chase.
                while (i < m_sources.size() && ::lstat(full(m_sources[i]).constData(), &st) != 0)
                    ++i;
                if (i < m_sources.size())
                    toggle(m_targets[i], random() % 4 != 0);
            } else {
                // With mayRemove false a held name is kept for good, so later sweeps only add
                // names not yet taken.
                for (qsizetype i = m_targets.size() - 1; i >= 0 && !m_stop; --i) {
                    toggle(m_targets[i], false);
                    std::this_thread::yield();
                }
            }
            std::this_thread::yield();
        }
    }

    const QByteArray m_folder;
    const QList<QByteArray> m_sources;
    const QList<QByteArray> m_targets;
    const char m_kind;
    const bool m_chase;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_made{0};
    std::thread m_thread;
    // Inode of each entry the racer made and still holds, by name; touched only by the racer
    // thread until it is joined.
    QMap<QByteArray, ino_t> m_own;
    // The node each held entry had when made, which judge compares with the final scan.
    QMap<QByteArray, Node> m_left;
};

} // namespace

// Lets Scene travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Scene)

class tst_RenameSafety : public QObject
{
    Q_OBJECT

private slots:
    void renameNeverReplaces_data();
    void renameNeverReplaces();
    void renameRefusesNul_data();
    void renameRefusesNul();
    void renameChangesCase_data();
    void renameChangesCase();

    void runKeepsEveryFile_data();
    void runKeepsEveryFile();
    void runRacesAnotherThread_data();
    void runRacesAnotherThread();
    void runNamesNotValidUtf8_data();
    void runNamesNotValidUtf8();
    void runInReadOnlyFolder_data();
    void runInReadOnlyFolder();
};

// Each row puts a different kind of entry at the new name; the link rows point at a file, a
// folder, nothing, and the link itself.
void tst_RenameSafety::renameNeverReplaces_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("empty folder") << QStringLiteral("empty folder");
    QTest::newRow("folder holding a file") << QStringLiteral("folder");
    QTest::newRow("link to a file") << QStringLiteral("link to file");
    QTest::newRow("link to a folder") << QStringLiteral("link to folder");
    QTest::newRow("dangling link") << QStringLiteral("dangling link");
    QTest::newRow("link to itself") << QStringLiteral("link loop");
    QTest::newRow("named pipe") << QStringLiteral("fifo");
}

// Besides the obstacle, the folder holds another file and a subfolder for links to point at. The
// rename must report failure and leave every entry, the source included, exactly as it was.
void tst_RenameSafety::renameNeverReplaces()
{
    QFETCH(QString, obstacle);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("from.nsf"));
    const QString to = dir.filePath(QStringLiteral("to.nsf"));
    const QByteArray rawTo = QFile::encodeName(to);
    QVERIFY(WriteNsf(from, Header(), "the file to rename"));
    QVERIFY(WriteBytes(dir.filePath(QStringLiteral("other.nsf")), "another file"));
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("sub"))));

    if (obstacle == QLatin1String("file")) {
        QVERIFY(WriteBytes(to, "already here"));
    } else if (obstacle == QLatin1String("empty folder")) {
        QVERIFY(QDir().mkdir(to));
    } else if (obstacle == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(to));
        QVERIFY(WriteBytes(to + QStringLiteral("/inside"), "inside the folder"));
    } else if (obstacle == QLatin1String("link to file")) {
        QCOMPARE(::symlink("other.nsf", rawTo.constData()), 0);
    } else if (obstacle == QLatin1String("link to folder")) {
        QCOMPARE(::symlink("sub", rawTo.constData()), 0);
    } else if (obstacle == QLatin1String("dangling link")) {
        QCOMPARE(::symlink("ghost.nsf", rawTo.constData()), 0);
    } else if (obstacle == QLatin1String("link loop")) {
        // The link names itself, so following it loops.
        QCOMPARE(::symlink("to.nsf", rawTo.constData()), 0);
    } else {
        // A named pipe is neither a regular file, a folder nor a link.
        QCOMPARE(::mkfifo(rawTo.constData(), 0644), 0);
    }

    const Tree before = FsFaults::Scan(QFile::encodeName(dir.path()));
    QVERIFY(!RenameWithoutReplace(from, to));
    const QStringList changes = FsFaults::Differences(before, FsFaults::Scan(QFile::encodeName(dir.path())));
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QLatin1Char('\n'))));
}

void tst_RenameSafety::renameRefusesNul_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    // Cut at its NUL, each new name becomes a free name, the file's own name, or another file's
    // name; in the last row the old name cut there is a.nsf.
    const QChar nul(0);
    QTest::newRow("NUL inside the new name")
        << QStringLiteral("a.nsf") << QStringLiteral("b.nsf") + nul + QStringLiteral("x");
    QTest::newRow("NUL ending the new name") << QStringLiteral("a.nsf") << QStringLiteral("b.nsf") + nul;
    QTest::newRow("new name cut at a NUL names the file itself")
        << QStringLiteral("a.nsf") << QStringLiteral("a.nsf") + nul + QStringLiteral("b.nsf");
    QTest::newRow("new name cut at a NUL names another file")
        << QStringLiteral("a.nsf") << QStringLiteral("c.nsf") + nul + QStringLiteral("b.nsf");
    QTest::newRow("NUL inside the old name")
        << QStringLiteral("a.nsf") + nul + QStringLiteral("junk") << QStringLiteral("b.nsf");
}

// An encoded name ends at its first NUL, so such a name would act on another file.
void tst_RenameSafety::renameRefusesNul()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // c.nsf gives a truncated name an existing file to hit; both files must stay untouched.
    QVERIFY(WriteNsf(dir.filePath(QStringLiteral("a.nsf")), Header(), "file a"));
    QVERIFY(WriteNsf(dir.filePath(QStringLiteral("c.nsf")), Header(), "file c"));

    const Tree before = FsFaults::Scan(QFile::encodeName(dir.path()));
    // Every row must fail outright, whatever the name up to the NUL would have done.
    QVERIFY(!RenameWithoutReplace(dir.path() + QLatin1Char('/') + from, dir.path() + QLatin1Char('/') + to));
    const QStringList changes = FsFaults::Differences(before, FsFaults::Scan(QFile::encodeName(dir.path())));
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QLatin1Char('\n'))));
}

// A genuine case change must go through; a new name that already exists, whether as the file
// itself or as another file, must be refused.
void tst_RenameSafety::renameChangesCase_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("beside");
    QTest::addColumn<bool>("renamed");

    QTest::newRow("first letter") << QStringLiteral("Alpha .nsf") << QString() << true;
    QTest::newRow("whole name") << QStringLiteral("ALPHA .NSF") << QString() << true;
    // What a case-insensitive file system shows: the new name is the file itself. Whatever the
    // detour through a temporary name does, the file keeps both its names and its bytes.
    QTest::newRow("new name is another link to the file")
        << QStringLiteral("Alpha .nsf") << QStringLiteral("hard link") << false;
    QTest::newRow("new name is another file") << QStringLiteral("Alpha .nsf") << QStringLiteral("other file") << false;
    // The unchanged name is expected to report false and change nothing.
    QTest::newRow("same name") << QStringLiteral("alpha .nsf") << QString() << false;
}

void tst_RenameSafety::renameChangesCase()
{
    QFETCH(QString, to);
    QFETCH(QString, beside);
    QFETCH(bool, renamed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("alpha .nsf"));
    const QString target = dir.filePath(to);
    const QByteArray bytes = HeaderBytes(Header()) + "alpha's own tune";
    QVERIFY(WriteBytes(from, bytes));
    if (beside == QLatin1String("hard link"))
        QCOMPARE(::link(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()), 0);
    else if (beside == QLatin1String("other file"))
        QVERIFY(WriteBytes(target, "another file"));

    const Tree before = FsFaults::Scan(QFile::encodeName(dir.path()));
    QCOMPARE(RenameWithoutReplace(from, target), renamed);
    // On success the source's node moves to the new key with its contents unchanged; on failure
    // the tree must equal the one before.
    Tree expected = before;
    if (renamed)
        expected.insert(QFile::encodeName(to), expected.take("alpha .nsf"));
    const QStringList changes = FsFaults::Differences(expected, FsFaults::Scan(QFile::encodeName(dir.path())));
    QVERIFY2(changes.isEmpty(), qPrintable(changes.join(QLatin1Char('\n'))));
}

// Rows cover case changes, collisions among listed files, targets of other kinds, entries
// appearing mid-run, and name lengths at the file system's limit.
void tst_RenameSafety::runKeepsEveryFile_data()
{
    QTest::addColumn<Scene>("scene");

    // With this format, title Alpha gives Alpha .nsf, which differs from alpha .nsf only in case.
    Scene s = scene({listed(QStringLiteral("alpha .nsf"), "Alpha")}, {QStringLiteral("Alpha .nsf")});
    s.format = QStringLiteral("%T %F.nsf");
    QTest::newRow("case-only rename") << s;
    // alpha.nsf must become Alpha.nsf even beside ALPHA.nsf, which differs from both only in case
    // and must stay untouched.
    QTest::newRow("case-only rename beside a name in other letter case")
        << scene({listed(QStringLiteral("alpha.nsf"), "Alpha"), plainFile(QStringLiteral("ALPHA.nsf"))},
                 {QStringLiteral("Alpha.nsf")});

    // Same title twice: the first row takes Same.nsf, and the second finds it taken and stays
    // listed with the name-taken message.
    QTest::newRow("two rows with the same preview") << scene(
        {listed(QStringLiteral("a.nsf"), "Same"), listed(QStringLiteral("b.nsf"), "Same")},
        {QStringLiteral("Same.nsf"), QStringLiteral("b.nsf")}, {{QStringLiteral("b.nsf"), QStringLiteral("Same.nsf")}});
    // Here the first file already has its final name, so it leaves the list without a rename, and
    // b still finds Same.nsf taken.
    QTest::newRow("same preview, the first already has it") << scene(
        {listed(QStringLiteral("Same.nsf"), "Same"), listed(QStringLiteral("b.nsf"), "Same")},
        {QStringLiteral("Same.nsf"), QStringLiteral("b.nsf")}, {{QStringLiteral("b.nsf"), QStringLiteral("Same.nsf")}});

    // a wants B.nsf while B.nsf still holds the second file, so a is refused; B.nsf then moves on
    // to C.nsf, leaving B.nsf free but a unrenamed.
    QTest::newRow("chain, the blocked link first") << scene(
        {listed(QStringLiteral("a.nsf"), "B"), listed(QStringLiteral("B.nsf"), "C")},
        {QStringLiteral("a.nsf"), QStringLiteral("C.nsf")}, {{QStringLiteral("a.nsf"), QStringLiteral("B.nsf")}});
    // In this order B.nsf goes to C.nsf first, so a can take B.nsf afterwards.
    QTest::newRow("chain, the free link first")
        << scene({listed(QStringLiteral("B.nsf"), "C"), listed(QStringLiteral("a.nsf"), "B")},
                 {QStringLiteral("C.nsf"), QStringLiteral("B.nsf")});
    // Each file wants the other's name, which is still held when its turn comes, so both stay with
    // the name-taken message.
    QTest::newRow("two files swapping names") << scene(
        {listed(QStringLiteral("A.nsf"), "B"), listed(QStringLiteral("B.nsf"), "A")},
        {QStringLiteral("A.nsf"), QStringLiteral("B.nsf")},
        {{QStringLiteral("A.nsf"), QStringLiteral("B.nsf")}, {QStringLiteral("B.nsf"), QStringLiteral("A.nsf")}});
    // Each file in the ring wants a name held by the next one, so all three stay, each with its
    // own name-taken message.
    QTest::newRow("three files in a ring")
        << scene({listed(QStringLiteral("A.nsf"), "B"), listed(QStringLiteral("B.nsf"), "C"),
                  listed(QStringLiteral("C.nsf"), "A")},
                 {QStringLiteral("A.nsf"), QStringLiteral("B.nsf"), QStringLiteral("C.nsf")},
                 {{QStringLiteral("A.nsf"), QStringLiteral("B.nsf")},
                  {QStringLiteral("B.nsf"), QStringLiteral("C.nsf")},
                  {QStringLiteral("C.nsf"), QStringLiteral("A.nsf")}});

    // The collision test looks for ordinary files only; the rename itself must refuse the rest.
    QTest::newRow("target is a folder") << scene(
        {listed(QStringLiteral("a.nsf"), "Beta"), folder(QStringLiteral("Beta.nsf"))}, {QStringLiteral("a.nsf")},
        {{QStringLiteral("a.nsf"), QString()}});
    // A hidden target gets the plain failure message, not the name-taken one.
    QTest::newRow("target is a hidden file")
        << scene({listed(QStringLiteral("a.nsf"), ".Beta"), plainFile(QStringLiteral(".Beta.nsf"))},
                 {QStringLiteral("a.nsf")}, {{QStringLiteral("a.nsf"), QString()}});
    QTest::newRow("target is a dangling link") << scene(
        {listed(QStringLiteral("a.nsf"), "Beta"), link(QStringLiteral("Beta.nsf"), QStringLiteral("ghost.nsf"))},
        {QStringLiteral("a.nsf")}, {{QStringLiteral("a.nsf"), QString()}});
    // The link leads out of the folder; nothing may be created beside it, which the scan of the
    // root would show.
    QTest::newRow("target is a dangling link out of the folder") << scene(
        {listed(QStringLiteral("a.nsf"), "Beta"), link(QStringLiteral("Beta.nsf"), QStringLiteral("../ghost.nsf"))},
        {QStringLiteral("a.nsf")}, {{QStringLiteral("a.nsf"), QString()}});
    QTest::newRow("target is a link to a folder")
        << scene({listed(QStringLiteral("a.nsf"), "Beta"), folder(QStringLiteral("sub")),
                  link(QStringLiteral("Beta.nsf"), QStringLiteral("sub"))},
                 {QStringLiteral("a.nsf")}, {{QStringLiteral("a.nsf"), QString()}});
    // Unlike the dangling link and the link to a folder, a link to an existing file is reported as
    // the name being taken.
    QTest::newRow("target is a link to a file")
        << scene({listed(QStringLiteral("a.nsf"), "Beta"), plainFile(QStringLiteral("other.bin")),
                  link(QStringLiteral("Beta.nsf"), QStringLiteral("other.bin"))},
                 {QStringLiteral("a.nsf")}, {{QStringLiteral("a.nsf"), QStringLiteral("Beta.nsf")}});

    // The input box is the moment between the collision test and the rename.
    const QList<std::pair<const char *, Item>> intruders = {
        {"a file", plainFile(QStringLiteral("Beta.nsf"))},
        {"a folder", folder(QStringLiteral("Beta.nsf"))},
        {"a dangling link", link(QStringLiteral("Beta.nsf"), QStringLiteral("ghost.nsf"))},
        {"a link to a file", link(QStringLiteral("Beta.nsf"), QStringLiteral("other.bin"))},
    };
    // Each intruder is made when the box proposes Beta.nsf, after the collision test found the
    // name free; the rename must then fail and leave the intruder as made. other.bin gives the
    // link to a file its target.
    for (const auto &[what, intruder] : intruders) {
        s = scene({listed(QStringLiteral("a.nsf"), "Beta"), plainFile(QStringLiteral("other.bin")),
                   appearing(intruder, QStringLiteral("Beta.nsf"))},
                  {QStringLiteral("a.nsf")}, {{QStringLiteral("a.nsf"), QString()}});
        s.confirm = true;
        QTest::addRow("%s appears while the input box is open", what) << s;
    }
    // Here the intruder appears at the name that will be typed, not at the one proposed.
    s = scene({listed(QStringLiteral("a.nsf"), "Beta"),
               appearing(plainFile(QStringLiteral("Typed.nsf")), QStringLiteral("Beta.nsf"))},
              {QStringLiteral("a.nsf")}, {{QStringLiteral("a.nsf"), QString()}});
    s.confirm = true;
    s.answers.insert(QStringLiteral("Beta.nsf"), QStringLiteral("Typed"));
    QTest::newRow("a file appears at the typed name") << s;
    // a fails against the intruder; b, with the same preview, then finds Beta.nsf taken by an
    // entry that was not there before the run.
    s = scene({listed(QStringLiteral("a.nsf"), "Beta"), listed(QStringLiteral("b.nsf"), "Beta"),
               appearing(plainFile(QStringLiteral("Beta.nsf")), QStringLiteral("Beta.nsf"))},
              {QStringLiteral("a.nsf"), QStringLiteral("b.nsf")},
              {{QStringLiteral("a.nsf"), QString()}, {QStringLiteral("b.nsf"), QStringLiteral("Beta.nsf")}});
    s.confirm = true;
    QTest::newRow("a file appears, and the next row with the same preview finds it") << s;
    // Typing a hidden file's name must not replace that file.
    s = scene({listed(QStringLiteral("a.nsf"), "Beta"), plainFile(QStringLiteral(".hidden.nsf"))},
              {QStringLiteral("a.nsf")}, {{QStringLiteral("a.nsf"), QString()}});
    s.confirm = true;
    s.answers.insert(QStringLiteral("Beta.nsf"), QStringLiteral(".hidden"));
    QTest::newRow("the typed name is a hidden file's") << s;
    // A typed name that steps to the parent folder must be refused; nothing may land beside the
    // scene folder.
    s = scene({listed(QStringLiteral("a.nsf"), "Beta")}, {QStringLiteral("a.nsf")},
              {{QStringLiteral("a.nsf"), QString()}});
    s.confirm = true;
    s.answers.insert(QStringLiteral("Beta.nsf"), QStringLiteral("../Beta"));
    QTest::newRow("the typed name leaves the folder") << s;

    // A name of the limit's length in bytes works; one byte more is refused by the file system.
    // Two-byte characters make a name longer in bytes than in characters.
    const qsizetype nameMax = 255;
    const QByteArray wide(32, '\xE9'); // 32 times e acute, two bytes each on disk
    const QString wideTitle = QString(32, QChar(0xE9));
    // pad is the count of n characters placed before the title, so that the encoded name hits the
    // limit exactly or goes one byte past it.
    const struct
    {
        const char *row;
        QByteArray title;
        QString shownTitle;
        qsizetype pad;
        bool fits;
    } lengths[] = {
        {"name of the limit's length", "Long", QStringLiteral("Long"), nameMax - 8, true},
        {"name one byte over the limit", "Long", QStringLiteral("Long"), nameMax - 7, false},
        {"name of the limit's length in two-byte characters", wide, wideTitle, nameMax - 68, true},
        {"name one byte over the limit in two-byte characters", wide, wideTitle, nameMax - 67, false},
    };
    // Worked: 247 n plus Long plus .nsf is 247 + 4 + 4 = 255 bytes, and 248 gives 256; with 32
    // two-byte characters, 187 + 64 + 4 = 255, and 188 gives 256.
    for (const auto &length : lengths) {
        const QString pad(int(length.pad), QLatin1Char('n'));
        const QString name = pad + length.shownTitle + QStringLiteral(".nsf");
        // Checks each row's arithmetic before the row is used.
        QCOMPARE(QFile::encodeName(name).size(), nameMax + (length.fits ? 0 : 1));
        // A name that fits must be taken; one that does not leaves short.nsf in place with the
        // failure message.
        s = scene({listed(QStringLiteral("short.nsf"), length.title)},
                  {length.fits ? name : QStringLiteral("short.nsf")});
        if (!length.fits)
            s.kept = {{QStringLiteral("short.nsf"), QString()}};
        // The pad is part of the format, so the title alone decides how many further bytes the
        // name has.
        s.format = pad + QStringLiteral("%T.nsf");
        s.nameMax = nameMax;
        QTest::newRow(length.row) << s;
    }
}

// Creates the scene's entries and lists the listed ones, then runs the rename with the scene's
// settings. It then checks the folder with judge, plus the final names, the rows left listed and
// the messages shown.
void tst_RenameSafety::runKeepsEveryFile()
{
    QFETCH(Scene, scene);
    WindowFixture w;
    Stage stage(w.filesDir.path());
    QVERIFY(stage.create());
    // Rows with a name limit only hold where the file system has that exact limit.
    if (scene.nameMax && nameMaxOf(stage.folderPath()) != scene.nameMax)
        QSKIP("The file system here has another name length limit");

    w.window.settings().RenameFormat = scene.format;
    w.window.settings().ConfirmRename = scene.confirm;
    QStringList listedPaths;
    QList<QByteArray> listedEntries;
    for (const Item &item : std::as_const(scene.items)) {
        // Appearing items are made later, from the input-box callback.
        if (!item.appearsAt.isEmpty())
            continue;
        QVERIFY2(stage.make(item), qPrintable(item.name));
        if (item.listed) {
            w.list()->AddFileToList(stage.path(item.name));
            listedPaths << stage.path(item.name);
            listedEntries << stage.relative(item.name);
        }
    }
    // The list must hold exactly the listed files in the given order, which the final names and
    // kept rows rely on.
    QCOMPARE(w.list()->paths(), listedPaths);

    Tree appeared;
    QStringList notMade;
    // Called for each input box. It makes every item due at the proposed name and records what it
    // made as appeared, so judge expects those entries unchanged. It answers with the typed text,
    // or the proposal when none is set.
    w.platform.onAskText = [&](const FakePlatform::Question &question) {
        for (const Item &item : std::as_const(scene.items)) {
            if (item.appearsAt != question.defaultAnswer)
                continue;
            if (stage.make(item)) {
                appeared.insert(stage.relative(item.name), stage.node(item.name));
                // A folder's inside file is a separate entry in the scan, so it is recorded too.
                if (item.kind == Item::Folder)
                    appeared.insert(stage.relative(item.name + QStringLiteral("/inside")),
                                    stage.node(item.name + QStringLiteral("/inside")));
            } else
                notMade << item.name;
        }
        // QMap::value falls back to the proposed name when no answer is set for it.
        return scene.answers.value(question.defaultAnswer, question.defaultAnswer);
    };

    const Tree before = stage.scan();
    w.list()->RenameListedFiles();
    const Tree after = stage.scan();
    // The callback returns a name and cannot use QVERIFY, so items it failed to make are collected
    // there and checked here.
    QVERIFY2(notMade.isEmpty(), qPrintable(notMade.join(QLatin1Char(' '))));

    const Outcome outcome = judge(before, listedEntries, appeared, after);
    QVERIFY2(outcome.damage.isEmpty(), qPrintable(outcome.damage.join(QLatin1Char('\n'))));
    // Each listed file must be at its expected final name, which may be its old one.
    for (int i = 0; i < listedEntries.size(); ++i)
        QCOMPARE(outcome.whereNow.at(i), stage.relative(scene.finalNames.at(i)));

    QStringList keptPaths;
    QStringList expectedMessages;
    for (const Kept &kept : std::as_const(scene.kept)) {
        keptPaths << stage.path(kept.name);
        // An empty takenBy selects the plain failure message.
        expectedMessages << (kept.takenBy.isEmpty() ? failedMessage(kept.name) : takenMessage(kept.name, kept.takenBy));
    }
    QCOMPARE(w.list()->paths(), keptPaths);
    QCOMPARE(messageTexts(w.platform), expectedMessages);
    // Both kinds of message share the one title.
    for (const FakePlatform::Message &message : std::as_const(w.platform.messages))
        QCOMPARE(message.title, QStringLiteral("Error!"));
}

void tst_RenameSafety::runRacesAnotherThread_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<bool>("chase");

    // chase false selects claiming; the kind character selects what the racer makes.
    QTest::newRow("files take names from the bottom up") << 'f' << false;
    QTest::newRow("folders take names from the bottom up") << 'd' << false;
    QTest::newRow("dangling links take names from the bottom up") << 'l' << false;
    QTest::newRow("a file comes and goes at the name in hand") << 'f' << true;
    QTest::newRow("a folder comes and goes at the name in hand") << 'd' << true;
    QTest::newRow("a dangling link comes and goes at the name in hand") << 'l' << true;
}

// Another program makes entries at the new names while the run goes on. Whoever wins a name,
// no file is lost or replaced, the racer's entries stay as it made them, and exactly the rows
// of the files that kept their names stay listed, each with one message.
void tst_RenameSafety::runRacesAnotherThread()
{
    QFETCH(char, kind);
    QFETCH(bool, chase);
    // 100 files per round over 3 rounds; each round starts over with a new window and folder.
    constexpr int Files = 100;
    constexpr int Rounds = 3;

    int renamed = 0;
    int taken = 0;
    int failed = 0;
    for (int round = 0; round < Rounds; ++round) {
        WindowFixture w;
        Stage stage(w.filesDir.path());
        QVERIFY(stage.create());
        w.window.settings().RenameFormat = QStringLiteral("%T.nsf");
        w.window.settings().ConfirmRename = false;

        QList<QByteArray> listedEntries;
        QList<QByteArray> sources;
        QList<QByteArray> targets;
        QStringList names;
        for (int i = 0; i < Files; ++i) {
            // Names run src-00 to src-99; each target is the title plus .nsf, so src-07 is meant
            // to become Race 7.nsf.
            const QString name = QStringLiteral("src-%1.nsf").arg(i, 2, 10, QLatin1Char('0'));
            const QByteArray title = "Race " + QByteArray::number(i);
            QVERIFY(stage.make(listed(name, title)));
            w.list()->AddFileToList(stage.path(name));
            names << name;
            sources << QFile::encodeName(name);
            listedEntries << stage.relative(name);
            targets << title + ".nsf";
        }
        QCOMPARE(w.list()->count(), Files);

        const Tree before = stage.scan();
        // The racer works on encoded names, the same bytes the scan reports.
        Racer racer(QFile::encodeName(stage.folderPath()), sources, targets, kind, chase);
        racer.start();
        // The race is on once the racer has made its first entry.
        QTRY_VERIFY(racer.made() > 0);
        w.list()->RenameListedFiles();
        // Stopped before the scan, so the folder no longer changes while it is read and left() is
        // complete.
        racer.stop();
        const Tree after = stage.scan();

        // Only what the racer still holds counts as appeared: entries it removed again are gone,
        // and a name it never won is not its own.
        Tree racersEntries;
        for (auto it = racer.left().cbegin(); it != racer.left().cend(); ++it)
            racersEntries.insert("scene/" + it.key(), it.value());
        const Outcome outcome = judge(before, listedEntries, racersEntries, after);
        QVERIFY2(outcome.damage.isEmpty(), qPrintable(outcome.damage.join(QLatin1Char('\n'))));

        QStringList keptPaths;
        for (int i = 0; i < Files; ++i) {
            // A file still at its old name must have exactly one message, either the failure or
            // the name-taken one; every other file must be at its target.
            if (outcome.whereNow.at(i) == listedEntries.at(i)) {
                keptPaths << stage.path(names.at(i));
                int messages = 0;
                for (const FakePlatform::Message &message : std::as_const(w.platform.messages)) {
                    if (withoutReason(message.text) == failedMessage(names.at(i))) {
                        ++messages;
                        ++failed;
                    } else if (message.text == takenMessage(names.at(i), QString::fromLatin1(targets.at(i)))) {
                        ++messages;
                        ++taken;
                    }
                }
                QCOMPARE(messages, 1);
            } else {
                QCOMPARE(outcome.whereNow.at(i), QByteArray("scene/" + targets.at(i)));
                ++renamed;
            }
        }
        QCOMPARE(w.list()->paths(), keptPaths);
        // Renamed files show no message, so the message count equals the kept-row count.
        QCOMPARE(w.platform.messages.size(), keptPaths.size());
    }
    // Which side wins varies from run to run; the tally shows what this run exercised.
    qInfo("%d files renamed, %d found their name taken, %d lost the race inside the rename", renamed, taken, failed);
}

// Each raw name holds bytes that are not valid UTF-8; sibling adds a second file at the name Qt
// decodes the raw name to.
void tst_RenameSafety::runNamesNotValidUtf8_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("sibling");

    QTest::newRow("Latin-1 letter") << QByteArray("caf\xE9.nsf") << false;
    QTest::newRow("lone continuation bytes") << QByteArray("\x80\x81.nsf") << false;
    QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF"
                                                  "b.nsf")
                                    << false;
    QTest::newRow("cut-off sequence") << QByteArray("ab\xE2\x82.nsf") << false;
    QTest::newRow("not UTF-8 at all") << QByteArray("\xFF\xFE.nsf") << false;
    // The name Qt decodes it to belongs to another file: that one is listed, this one is not.
    QTest::newRow("beside the file its decoded name names") << QByteArray("caf\xE9.nsf") << true;
}

// A name that is not valid UTF-8 is listable only where Qt can spell it; either way, the file
// is renamed or left as it is, never lost, and nothing is done to it under another name.
void tst_RenameSafety::runNamesNotValidUtf8()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, sibling);
    WindowFixture w;
    Stage stage(w.filesDir.path());
    QVERIFY(stage.create());
    w.window.settings().RenameFormat = QStringLiteral("%T.nsf");

    // The file is made at the raw bytes with open rather than through a QString path, since the
    // decoded QString need not encode back to them.
    const QByteArray rawPath = QFile::encodeName(stage.folderPath()) + '/' + raw;
    Header header;
    header.title = "Raw";
    const QByteArray bytes = HeaderBytes(header) + tailFor(raw);
    const int fd = ::open(rawPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    // QTemporaryDir cannot spell this name to remove it.
    const auto removeRaw = qScopeGuard([&rawPath] { ::unlink(rawPath.constData()); });
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QCOMPARE(::close(fd), 0);

    const QString decodedName = QFile::decodeName(raw);
    const QString decoded = stage.path(decodedName);
    // True when encoding the decoded name gives back the raw bytes, so the list can reach this
    // very file.
    const bool spellable = QFile::encodeName(decoded) == rawPath;
    QList<QByteArray> listedEntries = {QByteArray("scene/" + raw)};
    if (sibling) {
        // With a sibling, the decoded name must not be the raw file's, or writing the sibling
        // would overwrite it.
        QVERIFY(!spellable);
        header.title = "Sibling";
        QVERIFY(WriteNsf(decoded, header, tailFor(QFile::encodeName(decodedName))));
        listedEntries << stage.relative(decodedName);
    }

    // The decoded path names the raw file when spellable, the sibling when there is one, and
    // otherwise nothing, in which case no row is added.
    w.list()->AddFileToList(decoded);
    QCOMPARE(w.list()->count(), spellable || sibling ? 1 : 0);
    const Tree before = stage.scan();
    w.list()->RenameListedFiles();
    const Tree after = stage.scan();

    // Both files are followed as moving entries, listed or not, so neither may be lost or doubled.
    const Outcome outcome = judge(before, listedEntries, Tree(), after);
    QVERIFY2(outcome.damage.isEmpty(), qPrintable(outcome.damage.join(QLatin1Char('\n'))));
    // A spellable file is renamed to Raw.nsf; otherwise it must still be at its raw name.
    QCOMPARE(outcome.whereNow.at(0), spellable ? QByteArray("scene/Raw.nsf") : QByteArray("scene/" + raw));
    if (sibling)
        QCOMPARE(outcome.whereNow.at(1), QByteArray("scene/Sibling.nsf"));
    // Every listed row was renamed, so nothing stays listed and no message is shown.
    QCOMPARE(w.list()->paths(), QStringList());
    QCOMPARE(messageTexts(w.platform), QStringList());
}

void tst_RenameSafety::runInReadOnlyFolder_data()
{
    QTest::addColumn<bool>("readOnlyMount");
    QTest::newRow("folder without write permission") << false;
    QTest::newRow("read-only file system") << true;
}

// Makes four listed files, takes away the folder's write access, runs the rename and expects
// nothing to move.
void tst_RenameSafety::runInReadOnlyFolder()
{
    QFETCH(bool, readOnlyMount);
    WindowFixture w;
    Stage stage(w.filesDir.path());
    QVERIFY(stage.create());
    std::optional<FsFaults::ScratchMount> mount;
    if (readOnlyMount) {
        // A small tmpfs is mounted on the scene folder so it can be remounted read-only later;
        // where mounting fails, the row is skipped.
        mount.emplace(stage.folderPath(), QStringLiteral("size=1m"));
        if (!mount->isMounted())
            QSKIP(qPrintable(QStringLiteral("No tmpfs can be mounted here (") + mount->error() + QLatin1Char(')')));
    }
    w.window.settings().RenameFormat = QStringLiteral("%T.nsf");

    // Done.nsf already has its final name; b and c both want Beta.nsf.
    const QList<Item> items = {listed(QStringLiteral("a.nsf"), "Alpha"), listed(QStringLiteral("Done.nsf"), "Done"),
                               listed(QStringLiteral("b.nsf"), "Beta"), listed(QStringLiteral("c.nsf"), "Beta")};
    QList<QByteArray> listedEntries;
    for (const Item &item : items) {
        QVERIFY(stage.make(item));
        w.list()->AddFileToList(stage.path(item.name));
        listedEntries << stage.relative(item.name);
    }
    QCOMPARE(w.list()->count(), int(items.size()));

    const QByteArray rawFolder = QFile::encodeName(stage.folderPath());
    // Restores write access on any return, so the folder can be removed afterwards.
    const auto restore = qScopeGuard([&rawFolder] { ::chmod(rawFolder.constData(), 0755); });
    std::optional<FsFaults::ObeyPermissionBits> obey;
    if (readOnlyMount) {
        QVERIFY2(mount->remountReadOnly(), qPrintable(mount->error()));
    } else {
        QCOMPARE(::chmod(rawFolder.constData(), 0555), 0);
        obey.emplace();
        // Where permission bits would not be enforced, the row could show nothing and is skipped.
        if (!obey->works())
            QSKIP("Running as root, which ignores permission bits, and unable to give that up");
    }
    // A folder that still takes new names proves nothing here.
    const QByteArray probe = rawFolder + "/probe";
    if (::mkdir(probe.constData(), 0755) == 0) {
        ::rmdir(probe.constData());
        QSKIP("The folder still takes new names");
    }

    const Tree before = stage.scan();
    w.list()->RenameListedFiles();
    const Tree after = stage.scan();
    obey.reset();

    const Outcome outcome = judge(before, listedEntries, Tree(), after);
    QVERIFY2(outcome.damage.isEmpty(), qPrintable(outcome.damage.join(QLatin1Char('\n'))));
    // Every file, Done.nsf included, must still be at its old name.
    QCOMPARE(outcome.whereNow, listedEntries);
    // Done.nsf needs no rename and leaves the list; the others stay. c gets the failure message
    // rather than name-taken, since b never took Beta.nsf.
    QCOMPARE(w.list()->paths(), QStringList({stage.path(QStringLiteral("a.nsf")), stage.path(QStringLiteral("b.nsf")),
                                             stage.path(QStringLiteral("c.nsf"))}));
    QCOMPARE(messageTexts(w.platform),
             QStringList({failedMessage(QStringLiteral("a.nsf")), failedMessage(QStringLiteral("b.nsf")),
                          failedMessage(QStringLiteral("c.nsf"))}));
}

// QTEST_MAIN supplies main(), which runs every private slot once for each of its data rows.
QTEST_MAIN(tst_RenameSafety)
#include "tst_renamesafety.moc"
