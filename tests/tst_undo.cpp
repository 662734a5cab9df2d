/*
 * Drives the main window through rename runs followed by UndoLastRenameRun, then checks the files
 * on disk, the list's rows and previews, the undo action's state and any messages. Each test
 * builds a fresh WindowFixture, creates files with makeEntries, adds rows, and starts a run with
 * toolbar entry 5. makeEntries returns a map from each file's bytes to the name it was made under.
 * With that map, diskState shows every file as "current name=first name", sorted by current name.
 * Messages are collected in f.platform, where the tests count and read them.
 */
#include "folderscene.h"
#include "windowfixture.h"

#ifdef Q_OS_UNIX
#include "fsfaults.h"
#endif

#include <QAction>
#include <QTest>

// Taking the last rename run back.
class tst_Undo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void undoesOnlyWhatTheRunRenamed();
    void undoesTypedNames();
    void whatCannotGoBackIsNamed_data();
    void whatCannotGoBackIsNamed();
    void chainGoesBackNewestFirst();
    void rowsComeBackInTheirOrder();
    void onlyTheFileTheRunRenamedGoesBack_data();
    void onlyTheFileTheRunRenamedGoesBack();
    void secondUndoDoesNothing();
    void newRunReplacesTheRecord();
    void reachedByTheUndoKey();
    void disabledWhileAnOperationYields();
    void staleRowsOfTheNewNamesGo();
};

namespace {

// Finds the undo action by its object name. findChild returns null when no child has that name, so
// every caller depends on the action keeping the name actUndoRename.
QAction *undoAction(const WindowFixture &f)
{
    return f.window.findChild<QAction *>(QStringLiteral("actUndoRename"));
}

// Lists the plain and hidden files of the test folder, sorted by name. Folders such as "sub/" are
// left out. Hidden files are kept, so a name that starts with a dot still shows up.
QStringList sortedNames(const WindowFixture &f)
{
    QStringList names = QDir(f.filesDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

} // namespace

void tst_Undo::initTestCase()
{
    // Keeps the application alive when reachedByTheUndoKey closes its shown window, so the slots
    // that run after it still have an application.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_Undo::undoesOnlyWhatTheRunRenamed()
{
    WindowFixture f;
    // Renamed, already so named, taken by an unlisted file, refused (would hide the file).
    const QMap<QByteArray, QString> origins =
        makeEntries(f, {"a.nsf=Alpha", "Beta.nsf=Beta", "c.nsf=Taken", "Taken.nsf=x", "d.nsf=", "e.nsf=Echo"});
    // The format turns a title into title plus ".nsf", so Alpha gives Alpha.nsf and d.nsf's empty
    // title gives ".nsf".
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    for (const QString &name : QStringList{"a.nsf", "Beta.nsf", "c.nsf", "d.nsf", "e.nsf"})
        f.list()->AddFileToList(f.file(name));
    // Before any run there is no record, so neither the list nor the action offers an undo.
    QVERIFY(!f.list()->canUndoRenameRun());
    QVERIFY(!undoAction(f)->isEnabled());

    // The run renames a.nsf and e.nsf and leaves Beta.nsf, which already has its name. c.nsf and
    // d.nsf stay as rows: one target is taken and the other would be hidden. The run produces two
    // messages.
    f.toolbarEntry(5)->trigger();
    QCOMPARE(f.namesOfPaths(), (QStringList{"c.nsf", "d.nsf"}));
    QCOMPARE(f.platform.messages.size(), 2);
    QVERIFY(f.list()->canUndoRenameRun());
    QVERIFY(undoAction(f)->isEnabled());

    f.list()->UndoLastRenameRun();

    // Only a.nsf and e.nsf go back. Beta.nsf and the unlisted Taken.nsf keep their names because
    // the run never renamed them.
    QCOMPARE(diskState(f, origins), (QStringList{"Beta.nsf=Beta.nsf", "Taken.nsf=Taken.nsf", "a.nsf=a.nsf",
                                                 "c.nsf=c.nsf", "d.nsf=d.nsf", "e.nsf=e.nsf"}));
    // The rows in the order the list had before the run: the files that went back among the rows
    // that stayed, each with its own warning.
    QCOMPARE(f.namesOfPaths(), (QStringList{"a.nsf", "c.nsf", "d.nsf", "e.nsf"}));
    // Previews are worked out again for the restored rows: c still collides with Taken.nsf and d's
    // empty title still gives a hidden name.
    QCOMPARE(f.shownPreviews(), (QStringList{"Alpha.nsf", "Taken.nsf", ".nsf", "Echo.nsf"}));
    QCOMPARE(f.list()->previewIssue(0), PreviewIssue::None);
    QCOMPARE(f.list()->previewIssue(1), PreviewIssue::NameTaken);
    QCOMPARE(f.list()->previewIssue(2), PreviewIssue::HiddenName);
    // Beta.nsf's row does not come back, because the run dropped it without renaming it, so four
    // rows show.
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing 4 files"));
    // The undo adds no message to the two left by the run.
    QCOMPARE(f.platform.messages.size(), 2);
    // The undo uses up the record, so the action turns off.
    QVERIFY(!f.list()->canUndoRenameRun());
    QVERIFY(!undoAction(f)->isEnabled());
}

void tst_Undo::undoesTypedNames()
{
    WindowFixture f;
    const QMap<QByteArray, QString> origins = makeEntries(f, {"a.nsf=Alpha", "b.nsf=Beta", "c.nsf~Gamma"});
    // With ConfirmRename on, each rename asks for a name, answered from textAnswers in row order:
    // a gets Gamma, b gets Delta.NSF, c gets Epsilon.
    f.window.settings().ConfirmRename = true;
    f.platform.textAnswers = {QStringLiteral("Gamma"), QStringLiteral("Delta.NSF"), QStringLiteral("Epsilon")};
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    f.list()->AddFileToList(f.file(QStringLiteral("b.nsf")));
    f.list()->AddFileToList(f.file(QStringLiteral("c.nsf")));
    f.toolbarEntry(5)->trigger();
    // "Delta.NSF" keeps the extension it was typed with; the other two typed names get an
    // extension appended.
    QCOMPARE(diskState(f, origins), (QStringList{"Delta.NSF=b.nsf", "Epsilon.nsfe=c.nsf", "Gamma.nsf=a.nsf"}));

    // Undo works from what was renamed, not from how the new name was chosen, so typed names go
    // back like formatted ones.
    f.list()->UndoLastRenameRun();

    QCOMPARE(diskState(f, origins), (QStringList{"a.nsf=a.nsf", "b.nsf=b.nsf", "c.nsf=c.nsf"}));
    QCOMPARE(f.namesOfPaths(), (QStringList{"a.nsf", "b.nsf", "c.nsf"}));
    // After the undo, the last row's preview comes from the format again, not from the name typed
    // for it.
    QCOMPARE(f.shownPreviews().last(), QStringLiteral("Gamma .nsfe"));
    QVERIFY(f.platform.messages.isEmpty());
}

void tst_Undo::whatCannotGoBackIsNamed_data()
{
    // "meanwhile" is what happens to Alpha between the run and the undo; "why" is text that
    // Alpha's line in the undo message must contain.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("why");
    QTest::newRow("old name taken") << QStringLiteral("taken") << QStringLiteral("already in use");
    QTest::newRow("file deleted") << QStringLiteral("deleted") << QStringLiteral("gone");
    QTest::newRow("file moved away") << QStringLiteral("moved") << QStringLiteral("gone");
    QTest::newRow("folder made read-only") << QStringLiteral("read-only") << QStringLiteral("read-only");
}

void tst_Undo::whatCannotGoBackIsNamed()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, why);
    WindowFixture f;
    // "sub/" is a folder that the moved case puts the renamed file into.
    const QMap<QByteArray, QString> origins = makeEntries(f, {"a.nsf=Alpha", "b.nsf=Beta", "sub/"});
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    f.list()->AddFileToList(f.file(QStringLiteral("b.nsf")));
    f.toolbarEntry(5)->trigger();
    // With no format set, the run names the files "Alpha .nsf" and "Beta .nsf".
    QCOMPARE(sortedNames(f), (QStringList{"Alpha .nsf", "Beta .nsf"}));

    // In the taken case, a file with other bytes sits at the old name a.nsf, so putting Alpha back
    // would overwrite it.
    const QByteArray intruder("another program's a.nsf");
    if (meanwhile == QLatin1String("taken"))
        QVERIFY(NsfFixture::WriteBytes(f.file(QStringLiteral("a.nsf")), intruder));
    else if (meanwhile == QLatin1String("deleted"))
        QVERIFY(QFile::remove(f.file(QStringLiteral("Alpha .nsf"))));
    else if (meanwhile == QLatin1String("moved"))
        QVERIFY(QFile::rename(f.file(QStringLiteral("Alpha .nsf")), f.file(QStringLiteral("sub/Alpha .nsf"))));
#ifdef Q_OS_UNIX
    // Kept alive across the undo so that the folder's mode bits are obeyed during it, and reset
    // once the undo is done.
    std::optional<FsFaults::ObeyPermissionBits> obey;
    if (meanwhile == QLatin1String("read-only")) {
        obey.emplace();
        if (!obey->works())
            QSKIP("cannot make root obey permission bits here");
        // Taking the owner's write bit off the folder blocks every rename in it, so neither file
        // can go back.
        QVERIFY(QFile::setPermissions(f.filesDir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
#else
    if (meanwhile == QLatin1String("read-only"))
        QSKIP("permission bits are a Unix matter");
#endif

    f.list()->UndoLastRenameRun();
#ifdef Q_OS_UNIX
    // The write bit comes back before any check, so the folder is writable again whatever the
    // checks below find.
    if (obey) {
        QVERIFY(QFile::setPermissions(f.filesDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        obey.reset();
    }
#endif

    // One message sums up the whole undo, with a line for each file that stayed under its new
    // name.
    QCOMPARE(f.platform.messages.size(), 1);
    const FakePlatform::Message message = f.platform.messages.first();
    QCOMPARE(message.title, QStringLiteral("Undo"));
    const QStringList lines = message.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList aboutAlpha = lines.filter(QStringLiteral("Alpha .nsf"));
    QCOMPARE(aboutAlpha.size(), 1);
    // The line gives the file's current name and, in quotes, the old name it could not get back.
    QVERIFY(aboutAlpha.first().contains(QStringLiteral("'a.nsf'")));
    QVERIFY2(aboutAlpha.first().contains(why), qPrintable(aboutAlpha.first()));
    if (meanwhile == QLatin1String("read-only")) {
        // Nothing went back; both files are named.
        QCOMPARE(lines.filter(QStringLiteral("'b.nsf'")).size(), 1);
        QCOMPARE(sortedNames(f), (QStringList{"Alpha .nsf", "Beta .nsf"}));
        return;
    }
    // In the other cases Beta went back, so b.nsf is not mentioned and is the only row left.
    QCOMPARE(lines.filter(QStringLiteral("b.nsf")).size(), 0);
    QVERIFY(QFileInfo::exists(f.file(QStringLiteral("b.nsf"))));
    QCOMPARE(f.namesOfPaths(), QStringList{"b.nsf"});
    if (meanwhile == QLatin1String("taken")) {
        // Nothing was overwritten: the other program's file and the renamed one are both there.
        QCOMPARE(NsfFixture::ReadBytes(f.file(QStringLiteral("a.nsf"))), intruder);
        // "Alpha .nsf" still holds the bytes a.nsf was made with.
        QCOMPARE(origins.value(NsfFixture::ReadBytes(f.file(QStringLiteral("Alpha .nsf")))), QStringLiteral("a.nsf"));
    }
}

// The run renames a.nsf to b.nsf, then c.nsf to the name a.nsf left: only the newest rename first
// frees the name the older one goes back to.
void tst_Undo::chainGoesBackNewestFirst()
{
    WindowFixture f;
    // The titles interlock: a.nsf's title is b and c.nsf's title is a.
    const QMap<QByteArray, QString> origins = makeEntries(f, {"a.nsf=b", "c.nsf=a"});
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    f.list()->AddFileToList(f.file(QStringLiteral("c.nsf")));
    f.toolbarEntry(5)->trigger();
    // After the run, a.nsf holds c's file and b.nsf holds a's file.
    QCOMPARE(diskState(f, origins), (QStringList{"a.nsf=c.nsf", "b.nsf=a.nsf"}));

    // Going oldest first would hit a.nsf still in use by c's file. Newest first moves a.nsf to
    // c.nsf, then b.nsf to a.nsf.
    f.list()->UndoLastRenameRun();

    QCOMPARE(diskState(f, origins), (QStringList{"a.nsf=a.nsf", "c.nsf=c.nsf"}));
    QVERIFY(f.platform.messages.isEmpty());
    QCOMPARE(f.namesOfPaths(), (QStringList{"a.nsf", "c.nsf"}));
}

// Rows the run kept, rows it dropped and rows added after it: undo puts back the order the list
// had, and a row added since comes last.
void tst_Undo::rowsComeBackInTheirOrder()
{
    WindowFixture f;
    // Beta.nsf exists and is not listed, so b.nsf's rename is refused and its row stays. d, a and
    // c are renamed and dropped.
    makeEntries(f, {"a.nsf=Alpha", "b.nsf=Beta", "c.nsf=Gamma", "d.nsf=Delta", "Beta.nsf=Taken", "z.nsf=Zeta"});
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    for (const char *name : {"d.nsf", "b.nsf", "a.nsf", "c.nsf"})
        f.list()->AddFileToList(f.file(QString::fromLatin1(name)));
    f.toolbarEntry(5)->trigger();
    QCOMPARE(f.namesOfPaths(), QStringList{"b.nsf"});
    // z.nsf is added after the run, so it was not in the list before the run.
    f.list()->AddFileToList(f.file(QStringLiteral("z.nsf")));

    f.list()->UndoLastRenameRun();

    // d, b, a, c is the order in which the rows were added, not alphabetical order; z follows
    // them.
    QCOMPARE(f.namesOfPaths(), (QStringList{"d.nsf", "b.nsf", "a.nsf", "c.nsf", "z.nsf"}));
    // b's preview still collides with Beta.nsf.
    QCOMPARE(f.list()->previewIssue(1), PreviewIssue::NameTaken);
    QCOMPARE(f.shownPreviews(), (QStringList{"Delta.nsf", "Beta.nsf", "Alpha.nsf", "Gamma.nsf", "Zeta.nsf"}));
}

void tst_Undo::onlyTheFileTheRunRenamedGoesBack_data()
{
    QTest::addColumn<QString>("atNewName");
    // Each row names what sits at Alpha.nsf when the undo starts.
    for (const char *what : {"another file", "a folder", "a link to the renamed file", "a pipe", "the other file"})
        QTest::newRow(what) << QString::fromLatin1(what);
}

// Whatever holds a new name after the run is not what the run renamed: the file was moved away
// and something else put there, or two renamed files were swapped by hand. Undo leaves it alone
// and says so.
void tst_Undo::onlyTheFileTheRunRenamedGoesBack()
{
    QFETCH(QString, atNewName);
    WindowFixture f;
    const QMap<QByteArray, QString> origins = makeEntries(f, {"a.nsf=Alpha", "b.nsf=Beta", "keep/"});
    f.window.settings().RenameFormat = QStringLiteral("%T.nsf");
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    f.list()->AddFileToList(f.file(QStringLiteral("b.nsf")));
    f.toolbarEntry(5)->trigger();
    // keep/ is a folder that later receives the renamed file.
    QCOMPARE(diskState(f, origins), (QStringList{"Alpha.nsf=a.nsf", "Beta.nsf=b.nsf", "keep/"}));

    const QString alpha = f.file(QStringLiteral("Alpha.nsf"));
    // Alpha.nsf and Beta.nsf swap contents through the temporary name "swap", so each name holds a
    // file the run renamed, but not the file it renamed to that name.
    if (atNewName == QLatin1String("the other file")) {
        QVERIFY(QFile::rename(alpha, f.file(QStringLiteral("swap"))));
        QVERIFY(QFile::rename(f.file(QStringLiteral("Beta.nsf")), alpha));
        QVERIFY(QFile::rename(f.file(QStringLiteral("swap")), f.file(QStringLiteral("Beta.nsf"))));
    } else {
        // The renamed file goes into keep/ and something else takes its name. Off Unix, the pipe
        // row places nothing there, which leaves plain moved-away file.
        QVERIFY(QFile::rename(alpha, f.file(QStringLiteral("keep/Alpha.nsf"))));
        if (atNewName == QLatin1String("another file"))
            QVERIFY(NsfFixture::WriteBytes(alpha, "data"));
        else if (atNewName == QLatin1String("a folder"))
            QVERIFY(QDir().mkdir(alpha));
        else if (atNewName == QLatin1String("a link to the renamed file"))
            QVERIFY(QFile::link(f.file(QStringLiteral("keep/Alpha.nsf")), alpha));
#ifdef Q_OS_UNIX
        else if (atNewName == QLatin1String("a pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(alpha).constData(), 0600), 0);
#endif
    }
    // The disk state just before the undo, the baseline for what must stay.
    const QStringList before = diskState(f, origins);

    f.list()->UndoLastRenameRun();

    QCOMPARE(f.platform.messages.size(), 1);
    const FakePlatform::Message message = f.platform.messages.first();
    QCOMPARE(message.title, QStringLiteral("Undo"));
    const QStringList lines = message.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList aboutAlpha = lines.filter(QStringLiteral("'Alpha.nsf' could not get back 'a.nsf'"));
    QCOMPARE(aboutAlpha.size(), 1);
    QVERIFY2(aboutAlpha.first().contains(QStringLiteral("replaced or moved since the rename")),
             qPrintable(aboutAlpha.first()));
    // Starts from the baseline; only Beta's entry may change.
    QStringList after = before;
    if (atNewName == QLatin1String("the other file")) {
        // Each name holds the other's file: neither goes back.
        QCOMPARE(lines.filter(QStringLiteral("'Beta.nsf' could not get back 'b.nsf'")).size(), 1);
    } else {
        // Beta was not touched since: it goes back.
        QCOMPARE(lines.size(), 2);
        // diskState is sorted by current name, so after Beta's entry takes its restored name the
        // list is sorted again to match.
        after.replace(after.indexOf(QStringLiteral("Beta.nsf=b.nsf")), QStringLiteral("b.nsf=b.nsf"));
        after.sort();
    }
    QCOMPARE(diskState(f, origins), after);
    // No file ever gets the name a.nsf, so the undo put nothing there.
    QVERIFY(!QFileInfo::exists(f.file(QStringLiteral("a.nsf"))));
}

void tst_Undo::secondUndoDoesNothing()
{
    WindowFixture f;
    const QMap<QByteArray, QString> origins = makeEntries(f, {"a.nsf=Alpha"});
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    f.toolbarEntry(5)->trigger();
    // The first undo takes a.nsf back and clears the record.
    f.list()->UndoLastRenameRun();
    QCOMPARE(diskState(f, origins), QStringList{"a.nsf=a.nsf"});
    // The file is renamed again by hand; a second undo must not touch it.
    QVERIFY(QFile::rename(f.file(QStringLiteral("a.nsf")), f.file(QStringLiteral("Alpha .nsf"))));
    // Previews are refreshed so the status text reflects the rename by hand before it is captured.
    f.list()->RefreshPreviews();
    const QString status = f.window.statusText();

    // With no record left, the undo leaves "Alpha .nsf" alone and changes neither the status nor
    // the messages.
    f.list()->UndoLastRenameRun();

    QCOMPARE(diskState(f, origins), QStringList{"Alpha .nsf=a.nsf"});
    QCOMPARE(f.window.statusText(), status);
    QVERIFY(f.platform.messages.isEmpty());
}

void tst_Undo::newRunReplacesTheRecord()
{
    WindowFixture f;
    const QMap<QByteArray, QString> origins = makeEntries(f, {"a.nsf=Alpha", "b.nsf=Beta", "Gamma .nsf=Gamma"});
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    // The first run renames a.nsf to "Alpha .nsf".
    f.toolbarEntry(5)->trigger();
    f.list()->AddFileToList(f.file(QStringLiteral("b.nsf")));
    // The second run renames b.nsf, and its record replaces the first run's.
    f.toolbarEntry(5)->trigger();

    f.list()->UndoLastRenameRun();
    // Only b.nsf goes back; the first run's "Alpha .nsf" stays.
    QCOMPARE(diskState(f, origins), (QStringList{"Alpha .nsf=a.nsf", "Gamma .nsf=Gamma .nsf", "b.nsf=b.nsf"}));

    // A run that renames nothing leaves nothing to undo.
    f.list()->AddFileToList(f.file(QStringLiteral("Gamma .nsf")));
    // "Gamma .nsf" already has its formatted name, so its row shows Unchanged.
    QCOMPARE(f.list()->previewIssue(f.list()->count() - 1), PreviewIssue::Unchanged);
    // The record was used up by the undo above, so this undo does nothing.
    f.list()->UndoLastRenameRun();
    f.toolbarEntry(5)->trigger();
    f.list()->AddFileToList(f.file(QStringLiteral("b.nsf")));
    f.toolbarEntry(5)->trigger();
    // Renaming b.nsf again gives a record that can be undone.
    QVERIFY(f.list()->canUndoRenameRun());
    f.list()->AddFileToList(f.file(QStringLiteral("Gamma .nsf")));
    f.toolbarEntry(5)->trigger();
    // A later run that renames nothing replaces that record, even though it could still be undone.
    QVERIFY(!f.list()->canUndoRenameRun());
    QVERIFY(!undoAction(f)->isEnabled());
}

void tst_Undo::reachedByTheUndoKey()
{
    WindowFixture f;
    const QMap<QByteArray, QString> origins = makeEntries(f, {"a.nsf=Alpha"});
    // The window is shown and made active so the key press reaches its shortcut.
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    f.toolbarEntry(5)->trigger();
    QCOMPARE(diskState(f, origins), QStringList{"Alpha .nsf=a.nsf"});

    // Sends the platform's standard Undo key sequence.
    QTest::keySequence(&f.window, QKeySequence::Undo);

    QCOMPARE(diskState(f, origins), QStringList{"a.nsf=a.nsf"});
    QCOMPARE(f.namesOfPaths(), QStringList{"a.nsf"});
    // The window must agree to close; the application stays because of initTestCase.
    QVERIFY(f.window.close());
}

void tst_Undo::disabledWhileAnOperationYields()
{
    WindowFixture f;
    makeEntries(f, {"a.nsf=Alpha", "b.nsf=Beta", "c.nsf=Gamma"});
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    f.toolbarEntry(5)->trigger();
    QVERIFY(undoAction(f)->isEnabled());

    QList<bool> enabledAtYield;
    // Called each time the add yields to the event loop. It records whether either the action or
    // the list offered an undo at that moment.
    f.platform.onProcessEvents = [&] {
        enabledAtYield.append(undoAction(f)->isEnabled() || f.list()->canUndoRenameRun());
        // Pressing it anyway does nothing while the add is under way.
        undoAction(f)->trigger();
    };
    // The fake file dialog's answer: the folder, then the chosen names, separated by NUL
    // characters.
    f.platform.fileAnswers = {f.filesDir.path() + QChar(0) + QStringLiteral("b.nsf") + QChar(0) +
                              QStringLiteral("c.nsf")};
    // Toolbar entry 1 adds the chosen files and yields along the way.
    f.toolbarEntry(1)->trigger();

    // The hook must have run at least once; otherwise the next check would pass without testing
    // anything.
    QVERIFY(!enabledAtYield.isEmpty());
    QVERIFY(!enabledAtYield.contains(true));
    // "Alpha .nsf" is still there, so triggers during the add undid nothing.
    QVERIFY(QFileInfo::exists(f.file(QStringLiteral("Alpha .nsf"))));
    // Once the add is over, the record is offered again.
    QVERIFY(undoAction(f)->isEnabled());
}

// Rows listed under the names the undo gives up would name files that are no longer there.
void tst_Undo::staleRowsOfTheNewNamesGo()
{
    WindowFixture f;
    makeEntries(f, {"a.nsf=Alpha"});
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    f.toolbarEntry(5)->trigger();
    // The renamed file is added again under its new name and becomes the only row.
    f.list()->AddFileToList(f.file(QStringLiteral("Alpha .nsf")));
    QCOMPARE(f.namesOfPaths(), QStringList{"Alpha .nsf"});

    // The undo moves the file back to a.nsf. The row under "Alpha .nsf" would name a file that is
    // gone, so a.nsf's row takes its place.
    f.list()->UndoLastRenameRun();

    QCOMPARE(f.namesOfPaths(), QStringList{"a.nsf"});
    QCOMPARE(f.shownNames(), QStringList{"a.nsf"});
}

// QTEST_MAIN builds the application and runs each private slot in order of declaration.
QTEST_MAIN(tst_Undo)
#include "tst_undo.moc"
