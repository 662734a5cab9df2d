/*
 * Checks the issue the rename list gives each row before a run, and that the run then acts on it.
 * Each test builds files in the fixture's folder, sets RenameFormat, lists files with
 * AddFileToList in a chosen order, and reads previewIssue for each row. The order matters because
 * rows are decided from top to bottom, so a row may use a name that a row above it freed. Later
 * steps refresh, remove rows, change the format or trigger the run through toolbar entry 5, then
 * check the issues, the list and the disk again.
 */
#include "folderscene.h"
#include "windowfixture.h"

#ifdef Q_OS_UNIX
#include "fsfaults.h"
#endif

#include <optional>

#include <QIcon>
#include <QItemSelectionModel>
#include <QTest>

// What each row says the rename run will do to it, checked against folders made for the case
// and against what the run then really does.
class tst_PreviewIssues : public QObject
{
    Q_OBJECT

private slots:
    void issuePerRow_data();
    void issuePerRow();
    void removalClearsASharedPreview();
    void settingsChangeRedecides();
    void runLeavesTheRestCurrent();
    void previewCellShowsWhy();
    void unwritableFolders_data();
    void unwritableFolders();
};

namespace {

PreviewIssue issueNamed(const QString &name)
{
    // Maps the labels used in the data rows' expected column to issues; it is static, so it is
    // built once for the whole test binary.
    static const QMap<QString, PreviewIssue> names{
        {QStringLiteral("none"), PreviewIssue::None},         {QStringLiteral("unchanged"), PreviewIssue::Unchanged},
        {QStringLiteral("taken"), PreviewIssue::NameTaken},   {QStringLiteral("shared"), PreviewIssue::SharedPreview},
        {QStringLiteral("hidden"), PreviewIssue::HiddenName}, {QStringLiteral("too long"), PreviewIssue::TooLong},
        {QStringLiteral("unwritable"), PreviewIssue::Unwritable},
    };
    // An unknown label, such as a typo in a data row, stops the test binary at once instead of
    // being read as some issue.
    if (!names.contains(name))
        qFatal("no issue named %s", qPrintable(name));
    return names.value(name);
}

QList<PreviewIssue> issues(const WindowFixture &f)
{
    QList<PreviewIssue> list;
    // One issue per listed row, in list order, so the list lines up with the expected column.
    for (int row = 0; row < f.list()->count(); ++row)
        list.append(f.list()->previewIssue(row));
    return list;
}

QList<PreviewIssue> issuesNamed(const QStringList &names)
{
    QList<PreviewIssue> list;
    for (const QString &name : names)
        list.append(issueNamed(name));
    return list;
}

// The listed paths, relative to the test's folder.
QStringList listedNames(const WindowFixture &f)
{
    QStringList names;
    // Paths are made relative to filesDir so they compare equal to the data rows' names, such as
    // "sub/a.nsf".
    const QDir root(f.filesDir.path());
    for (const QString &path : f.list()->paths())
        names.append(root.relativeFilePath(path));
    return names;
}

void listAll(WindowFixture &f, const QStringList &names)
{
    // Adds the files in the given order, which the issues depend on, as the chain rows show.
    for (const QString &name : names)
        f.list()->AddFileToList(f.file(name));
}

} // namespace

void tst_PreviewIssues::issuePerRow_data()
{
    QTest::addColumn<QStringList>("entries"); // as makeEntries: "name=title", "name/", "name->target"
    QTest::addColumn<QStringList>("listed");  // in list order
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("expected"); // one issue a row

    // With title X, %T.nsf gives X.nsf; with title Alpha, %T %F.nsf gives "Alpha .nsf", as the
    // already-so-named row expects.
    const QString plain = QStringLiteral("%T.nsf");
    const QString spaced = QStringLiteral("%T %F.nsf");
    // Eight copies of the title make byte lengths easy to reach: a 31-letter title gives 248
    // bytes, "xxx.nsf" brings that to 255, and the NSFe row's extra e makes 256.
    const QString x32(32, QLatin1Char('x'));
    const QString eight = QStringLiteral("%T%T%T%T%T%T%T%T.nsf");
    // clang-format off
    QTest::newRow("free names") << QStringList{"a.nsf=Alpha", "b.nsf=Beta"} << QStringList{"a.nsf", "b.nsf"} << spaced << QStringList{"none", "none"};
    QTest::newRow("already so named") << QStringList{"Alpha .nsf=Alpha"} << QStringList{"Alpha .nsf"} << spaced << QStringList{"unchanged"};
    // Only the first row of a group claims the name; the later ones are marked shared, not taken.
    QTest::newRow("two rows, one name") << QStringList{"a.nsf=X", "b.nsf=X", "c.nsf=X"} << QStringList{"a.nsf", "b.nsf", "c.nsf"} << plain << QStringList{"none", "shared", "shared"};
    QTest::newRow("same name in two folders") << QStringList{"sub/", "sub/a.nsf=X", "a.nsf=X"} << QStringList{"sub/a.nsf", "a.nsf"} << plain << QStringList{"none", "none"};
    QTest::newRow("an unlisted file holds the name") << QStringList{"X.nsf=Other", "a.nsf=X"} << QStringList{"a.nsf"} << plain << QStringList{"taken"};
    // a.nsf cannot take X.nsf, so it stays put and claims nothing; b.nsf is then taken by the
    // unlisted file, not shared with a.nsf.
    QTest::newRow("a skipped row above does not share") << QStringList{"X.nsf=Other", "a.nsf=X", "b.nsf=X"} << QStringList{"a.nsf", "b.nsf"} << plain << QStringList{"taken", "taken"};
    QTest::newRow("a folder holds the name") << QStringList{"X.nsf/", "a.nsf=X"} << QStringList{"a.nsf"} << plain << QStringList{"taken"};
    QTest::newRow("a dangling link holds the name") << QStringList{"X.nsf->nowhere.nsf", "a.nsf=X"} << QStringList{"a.nsf"} << plain << QStringList{"taken"};
    // b.nsf still exists when row a.nsf is decided, so the name is taken; listed the other way
    // round, b.nsf moves to c.nsf first and frees its name for a.nsf.
    QTest::newRow("chain: the name is not yet free") << QStringList{"a.nsf=b", "b.nsf=c"} << QStringList{"a.nsf", "b.nsf"} << plain << QStringList{"taken", "none"};
    QTest::newRow("chain: the name was freed above") << QStringList{"a.nsf=b", "b.nsf=c"} << QStringList{"b.nsf", "a.nsf"} << plain << QStringList{"none", "none"};
    QTest::newRow("chain of three, freed from the end") << QStringList{"a.nsf=b", "b.nsf=c", "c.nsf=d"} << QStringList{"c.nsf", "b.nsf", "a.nsf"} << plain << QStringList{"none", "none", "none"};
    // In a ring, each target is held by another listed row that cannot move first, so every row is
    // taken.
    QTest::newRow("ring of two") << QStringList{"a.nsf=b", "b.nsf=a"} << QStringList{"a.nsf", "b.nsf"} << plain << QStringList{"taken", "taken"};
    QTest::newRow("ring of three") << QStringList{"a.nsf=b", "b.nsf=c", "c.nsf=a"} << QStringList{"a.nsf", "b.nsf", "c.nsf"} << plain << QStringList{"taken", "taken", "taken"};
    QTest::newRow("freed name taken again by the next row") << QStringList{"a.nsf=b", "b.nsf=c", "d.nsf=b"} << QStringList{"b.nsf", "a.nsf", "d.nsf"} << plain << QStringList{"none", "none", "shared"};
    // b.nsf's preview is a hidden name, so b.nsf is not renamed and a.nsf cannot use its name.
    QTest::newRow("a row that stays keeps its name taken") << QStringList{"a.nsf=b", "b.nsf=.hide"} << QStringList{"b.nsf", "a.nsf"} << plain << QStringList{"hidden", "taken"};
    QTest::newRow("case-only rename: the file itself") << QStringList{"alpha.nsf=Alpha"} << QStringList{"alpha.nsf"} << plain << QStringList{"none"};
    // The target differs from the source only in case; it counts as taken when another directory
    // entry holds that exact name, even one linked to the same file.
    QTest::newRow("case-only rename onto a hard link of the file itself") << QStringList{"alpha.nsf=Alpha", "Alpha.nsf=>alpha.nsf"} << QStringList{"alpha.nsf"} << plain << QStringList{"taken"};
    QTest::newRow("case-only rename onto another file") << QStringList{"alpha.nsf=Alpha", "Alpha.nsf=Other"} << QStringList{"alpha.nsf"} << plain << QStringList{"taken"};
    QTest::newRow("empty title hides the file") << QStringList{"a.nsf="} << QStringList{"a.nsf"} << plain << QStringList{"hidden"};
    QTest::newRow("hidden file at a hidden name") << QStringList{".x.nsf=Hidden", "a.nsf=.x"} << QStringList{"a.nsf"} << plain << QStringList{"hidden"};
    QTest::newRow("forbidden characters only") << QStringList{"a.nsf=?<>"} << QStringList{"a.nsf"} << plain << QStringList{"hidden"};
    QTest::newRow("256 bytes is too long") << QStringList{"a.nsf=" + x32} << QStringList{"a.nsf"} << eight << QStringList{"too long"};
    QTest::newRow("too long wins over hidden") << QStringList{"a.nsf=." + x32.left(31)} << QStringList{"a.nsf"} << eight << QStringList{"too long"};
    QTest::newRow("255 bytes is not") << QStringList{"a.nsf=" + x32.left(31)} << QStringList{"a.nsf"} << QStringLiteral("%T%T%T%T%T%T%T%Txxx.nsf") << QStringList{"none"};
    // Sixteen é are 16 letters but 32 UTF-8 bytes, so eight copies make 256 bytes before ".nsf"
    // while being only 128 letters.
    QTest::newRow("too long in bytes, not in letters") << QStringList{"a.nsf=" + QString(16, QChar(0xE9))} << QStringList{"a.nsf"} << eight << QStringList{"too long"};
    // b.nsf already has its preview name, so it stays and keeps that name; a.nsf's rename onto it
    // is taken.
    QTest::newRow("hidden and unchanged rows do not free their names") << QStringList{"a.nsf=b", "b.nsf=b"} << QStringList{"b.nsf", "a.nsf"} << QStringLiteral("%T.nsf") << QStringList{"unchanged", "taken"};
    QTest::newRow("NSFe: its .nsfe name is unchanged") << QStringList{"Alpha .nsfe~Alpha"} << QStringList{"Alpha .nsfe"} << spaced << QStringList{"unchanged"};
    // An entry written with ~ previews an .nsfe name: a.nsf becomes X.nsfe here, which the file
    // X.nsf does not hold.
    QTest::newRow("NSFe: an NSF file holds only the .nsf name") << QStringList{"X.nsf=Other", "a.nsf~X"} << QStringList{"a.nsf"} << plain << QStringList{"none"};
    QTest::newRow("NSFe: an NSFe file holds the .nsfe name") << QStringList{"X.nsfe~Other", "a.nsf~X"} << QStringList{"a.nsf"} << plain << QStringList{"taken"};
    // b.nsf becomes X.nsfe and a.nsf becomes X.nsf, so both are free; c.nsfe also wants X.nsfe and
    // is shared.
    QTest::newRow("NSFe and NSF of one title share no name") << QStringList{"a.nsf=X", "b.nsf~X", "c.nsfe~X"} << QStringList{"a.nsf", "b.nsf", "c.nsfe"} << plain << QStringList{"none", "none", "shared"};
    QTest::newRow("NSFe: its e makes 256 bytes") << QStringList{"a.nsf~" + x32.left(31)} << QStringList{"a.nsf"} << QStringLiteral("%T%T%T%T%T%T%T%Txxx.nsf") << QStringList{"too long"};
    // clang-format on
}

void tst_PreviewIssues::issuePerRow()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QFETCH(QString, format);
    QFETCH(QStringList, expected);

    WindowFixture f;
    const QMap<QByteArray, QString> origins = makeEntries(f, entries);
    f.window.settings().RenameFormat = format;
    listAll(f, listed);
    // Guards the data: the list must keep the given order, since every issue is decided in that
    // order.
    QCOMPARE(listedNames(f), listed);
    QCOMPARE(issues(f), issuesNamed(expected));
    // The previews are read before the run, because they are the names the renamed files should
    // end up with.
    const QStringList previews = f.shownPreviews();

    // Refreshing looks at the disk again and decides the same.
    f.list()->RefreshPreviews();
    QCOMPARE(issues(f), issuesNamed(expected));

    // The run does what the rows said.
    f.toolbarEntry(5)->trigger();
    QStringList kept;
    QStringList disk = diskState(f, origins);
    // Each None row must now be on disk under its preview, in its own folder, paired with the name
    // it was listed under. Rows with any other issue except Unchanged must stay listed, while None
    // and Unchanged rows leave the list. In "two rows, one name", a.nsf is renamed and the list
    // keeps b.nsf and c.nsf.
    for (int row = 0; row < listed.size(); ++row) {
        const PreviewIssue issue = issueNamed(expected.at(row));
        const QString entry = DirectoryOf(listed.at(row)) + previews.at(row) + QLatin1Char('=') + listed.at(row);
        if (issue == PreviewIssue::None)
            QVERIFY2(disk.contains(entry), qPrintable(entry + QStringLiteral(" not on disk")));
        else if (issue != PreviewIssue::Unchanged)
            kept.append(listed.at(row));
    }
    QCOMPARE(listedNames(f), kept);
}

void tst_PreviewIssues::removalClearsASharedPreview()
{
    WindowFixture f;
    makeEntries(f, {"a.nsf=X", "b.nsf=X", "c.nsf=Y"});
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    listAll(f, {"a.nsf", "b.nsf", "c.nsf"});
    QCOMPARE(issues(f), issuesNamed({"none", "shared", "none"}));

    // RemoveSelected acts on the selection, so row 0 is selected as a whole row.
    f.listView()->selectionModel()->select(f.listView()->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Removing a.nsf, which held X.nsf, lets b.nsf claim that name, so b.nsf's shared issue turns
    // to none with no RefreshPreviews call.
    f.list()->RemoveSelected();

    QCOMPARE(f.namesOfPaths(), (QStringList{"b.nsf", "c.nsf"}));
    QCOMPARE(issues(f), issuesNamed({"none", "none"}));
}

void tst_PreviewIssues::settingsChangeRedecides()
{
    WindowFixture f;
    makeEntries(f, {"b.nsf=Other", "a.nsf=b"});
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    listAll(f, {"a.nsf"});
    // b.nsf already exists, so title b under %T.nsf is taken.
    QCOMPARE(issues(f), issuesNamed({"taken"}));

    // What the settings dialog's Ok does.
    f.window.settings().RenameFormat = QStringLiteral("%T %F.nsf");
    f.list()->RefreshPreviews();
    // With the new format the preview is "b .nsf", which nothing holds.
    QCOMPARE(f.shownPreviews(), QStringList{"b .nsf"});
    QCOMPARE(issues(f), issuesNamed({"none"}));

    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    f.list()->RefreshPreviews();
    // Going back brings the taken issue back, so the refresh decides from scratch and does not
    // keep the earlier none.
    QCOMPARE(issues(f), issuesNamed({"taken"}));
}

// The rows a run leaves behind tell what a second run would do, now that the first one changed
// the folder.
void tst_PreviewIssues::runLeavesTheRestCurrent()
{
    WindowFixture f;
    makeEntries(f, {"a.nsf=X", "b.nsf=X", "c.nsf=Y"});
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    listAll(f, {"a.nsf", "b.nsf", "c.nsf"});
    QCOMPARE(issues(f), issuesNamed({"none", "shared", "none"}));

    // The run renames a.nsf to X.nsf and c.nsf to Y.nsf, and keeps only the shared row b.nsf.
    f.toolbarEntry(5)->trigger();

    QCOMPARE(f.namesOfPaths(), QStringList{"b.nsf"});
    // X.nsf now exists on disk, so b.nsf is taken rather than shared.
    QCOMPARE(issues(f), issuesNamed({"taken"}));
    // A file added afterwards is decided against the list as it now stands.
    QVERIFY(f.writeNsf(QStringLiteral("d.nsf"), "Y"));
    f.list()->AddFileToList(f.file(QStringLiteral("d.nsf")));
    // Y.nsf, made by the run, holds d.nsf's name.
    QCOMPARE(issues(f), issuesNamed({"taken", "taken"}));
}

void tst_PreviewIssues::previewCellShowsWhy()
{
    WindowFixture f;
    makeEntries(f, {"a.nsf=X", "b.nsf=X", "Y.nsf=Y"});
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    listAll(f, {"a.nsf", "b.nsf", "Y.nsf"});
    QCOMPARE(issues(f), issuesNamed({"none", "shared", "unchanged"}));
    const QAbstractItemModel *model = f.listView()->model();

    // Column 1 holds the preview; column 0 holds the file name.
    const auto cell = [&](int row, int role) { return model->index(row, 1).data(role); };
    // A row the run renames looks as it always did.
    QVERIFY(!cell(0, Qt::DecorationRole).isValid());
    QVERIFY(!cell(0, Qt::ToolTipRole).isValid());
    const QIcon skipped = cell(1, Qt::DecorationRole).value<QIcon>();
    const QIcon unchanged = cell(2, Qt::DecorationRole).value<QIcon>();
    QVERIFY(!skipped.isNull());
    QVERIFY(!unchanged.isNull());
    // Different cache keys mean the skipped row and the unchanged row show distinct icons.
    QVERIFY(skipped.cacheKey() != unchanged.cacheKey());
    QVERIFY(cell(1, Qt::ToolTipRole).toString().contains(QStringLiteral("skip")));
    QVERIFY(!cell(2, Qt::ToolTipRole).toString().isEmpty());
    QVERIFY(cell(1, Qt::ToolTipRole) != cell(2, Qt::ToolTipRole));
    // The file name column keeps its own icon and tip.
    QCOMPARE(model->index(1, 0).data(Qt::ToolTipRole).toString(), f.file(QStringLiteral("b.nsf")));
}

void tst_PreviewIssues::unwritableFolders_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason"); // the reason the run gives
    QTest::newRow("a folder this user may not write") << "no permission" << "Access denied";
    QTest::newRow("a read-only mount") << "read-only mount" << "The file system is read-only.";
}

// A folder that takes no new names: every row in it that the run would rename says so, and the
// run indeed keeps them. A row already so named is still just that.
void tst_PreviewIssues::unwritableFolders()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, how);
    QFETCH(QString, reason);
    WindowFixture f;
    // The folder is made first, because the tmpfs is mounted over it and the entries go inside it.
    const QString folder = f.file(QStringLiteral("sub"));
    QVERIFY(QDir().mkdir(folder));
    std::optional<FsFaults::ScratchMount> mount;
    std::optional<FsFaults::ObeyPermissionBits> obey;
    if (how == QLatin1String("read-only mount")) {
        mount.emplace(folder, QStringLiteral("size=1m"));
        // Mounting needs rights the test may lack, so the test is skipped rather than failed.
        if (!mount->isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + mount->error()));
    }
    // The files are written while sub can still take them; the folder is shut only afterwards.
    makeEntries(f, {"sub/a.nsf=Alpha", "sub/b.nsf=Beta", "sub/Gamma.nsf=Gamma", "c.nsf=Gamma"});
    if (mount)
        QVERIFY2(mount->remountReadOnly(), qPrintable(mount->error()));
    else {
        obey.emplace();
        // Without this, a root user could write the folder in spite of its bits, so the test skips
        // when it cannot be set up.
        if (!obey->works())
            QSKIP("cannot make root obey permission bits here");
        // Owner read and search only: the files inside stay readable, but no name can be added to
        // the folder.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    listAll(f, {"sub/a.nsf", "sub/Gamma.nsf", "sub/b.nsf", "c.nsf"});
    // sub/Gamma.nsf already has its preview name, so it is unchanged rather than unwritable; c.nsf
    // sits in the writable root, where Gamma.nsf is free.
    QCOMPARE(issues(f), issuesNamed({"unwritable", "unchanged", "unwritable", "none"}));
    QVERIFY(f.listView()->model()->index(0, 1).data(Qt::ToolTipRole).toString().contains(QStringLiteral("skip")));

    f.toolbarEntry(5)->trigger();

    // Only the two unwritable rows remain; the unchanged row and the renamed row left the list.
    QCOMPARE(listedNames(f), (QStringList{"sub/a.nsf", "sub/b.nsf"}));
    // One message for each kept row, each carrying the system's reason after a blank line.
    QCOMPARE(f.platform.messages.size(), 2);
    for (const FakePlatform::Message &message : std::as_const(f.platform.messages))
        QVERIFY2(message.text.contains(QStringLiteral("\n\n") + reason), qPrintable(message.text));
    // c.nsf was still renamed, in the writable root.
    QVERIFY(QFileInfo::exists(f.file(QStringLiteral("Gamma.nsf"))));
    if (obey)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
#else
    QSKIP("permission bits and mounts are a Unix matter here");
#endif
}

QTEST_MAIN(tst_PreviewIssues)
#include "tst_previewissues.moc"
