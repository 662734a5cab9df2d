/*
 * Drives the file list of a window built by WindowFixture through toolbar entries, drag and drop
 * events, keys and direct calls, and checks the listed paths, the shown names and previews, the
 * status text, the passed-over label and the progress bar. The fixture's fake platform supplies
 * dialog answers from fileAnswers and counts dialog and processEvents calls. Its onProcessEvents
 * hook lets a test sample the window each time long work yields. writeMixedFolder lays out good
 * files and every kind that must be skipped, and several tests read from it. Dialog and refresh
 * adds report "Showing N files", while drops and removals report "Showing N file(s)", where N is
 * the size of the whole list.
 */
#include "windowfixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>
#include <QTest>

#include <memory>

class tst_FileList : public QObject
{
    Q_OBJECT

private slots:
    void dialogCancelChangesNothing();
    void dialogOneFileIsTakenUnsplit();
    void dialogSeveralFiles_data();
    void dialogSeveralFiles();
    void duplicateTestFollowsTheList();
    void drop_data();
    void drop();
    void dragEnterAcceptsFileListsOnly_data();
    void dragEnterAcceptsFileListsOnly();
    void dropIsAlwaysACopy_data();
    void dropIsAlwaysACopy();
    void removeSelected_data();
    void removeSelected();
    void keysOnTheList_data();
    void keysOnTheList();
    void toolbarRemoveOnEmptyListWritesNothing();
    void refreshPreviewsFollowsDiskAndFormat();
    void headersAndToolTip();
    void tenThousandFilesThroughTheDialog();
    void filesPassedOverAreNamed_data();
    void filesPassedOverAreNamed();
    void beyondFiftyPassedOverAreCounted();
    void longWorkShowsItsProgress_data();
    void longWorkShowsItsProgress();
};

namespace {

// Builds a several-file dialog answer: the folder, then each name, all joined by NUL characters.
// For example, ("/d", {"a", "b"}) gives "/d\0a\0b", and a single name still gives folder NUL name.
QString multiAnswer(const QString &folder, const QStringList &names)
{
    return folder + QChar(0) + names.join(QChar(0));
}

// The files a dialog or a drop may offer: good ones, and every kind that must be skipped.
void writeMixedFolder(const WindowFixture &f)
{
    // Each title is "T-" followed by the name. Song.nsf and song.nsf differ only in case, for the
    // row that tests case.
    for (const char *name : {"a.nsf", "b.nsf", "c.nsf", "good1.nsf", "good2.nsf", "Song.nsf", "song.nsf"})
        QVERIFY(f.writeNsf(QString::fromLatin1(name), QByteArray("T-") + name));
    QVERIFY(
        NsfFixture::WriteBytes(f.file(QStringLiteral("notnsf.txt")), QByteArray("Not an NSF file.\n").repeated(16)));
    QVERIFY(NsfFixture::WriteBytes(f.file(QStringLiteral("empty.nsf")), QByteArray()));
    // A header cut to its first 123 bytes; the tables expect it to be passed over as having no
    // complete NSF header.
    QVERIFY(NsfFixture::WriteBytes(f.file(QStringLiteral("short.nsf")), NsfFixture::HeaderBytes({}).left(123)));
    QVERIFY(f.writeNsf(QStringLiteral(".hidden.nsf"), "Hidden"));
    // A folder whose name ends in .nsf, with an NSF file inside it, so the suffix alone cannot
    // make an entry listable.
    QVERIFY(QDir(f.filesDir.path()).mkdir(QStringLiteral("folder.nsf")));
    QVERIFY(f.writeNsf(QStringLiteral("folder.nsf/inner.nsf"), "Inner"));
    // NSFe content under a .bin name; the tables expect it to be listed because of its content.
    QVERIFY(f.writeNsfe(QStringLiteral("tune.bin"), "NSFe"));
    // The data chunk loses its last byte, so its chunk runs past the end of the file.
    QVERIFY(NsfFixture::WriteBytes(f.file(QStringLiteral("broken.nsfe")),
                                   NsfFixture::Nsfe(NsfFixture::InfoChunk(0, 1) + NsfFixture::DataChunk().chopped(1))));
}

// Local-file URLs for fixture names, in the order given.
QList<QUrl> fileUrls(const WindowFixture &f, const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names)
        urls.append(QUrl::fromLocalFile(f.file(name)));
    return urls;
}

} // namespace

void tst_FileList::dialogCancelChangesNothing()
{
    WindowFixture f;
    QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
    // The first answer picks a.nsf, and the empty second answer stands for a cancelled dialog; the
    // test expects two dialog calls.
    f.platform.fileAnswers = {f.file(QStringLiteral("a.nsf")), QString()};
    f.toolbarEntry(1)->trigger();
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing 1 files"));

    f.toolbarEntry(1)->trigger();
    QCOMPARE(f.platform.chooseFilesCalls, 2);
    QCOMPARE(f.list()->paths(), QStringList{f.file(QStringLiteral("a.nsf"))});
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing 1 files"));
    // Neither a one-file add nor a cancel yields to the event loop.
    QCOMPARE(f.platform.processEventsCalls, 0);
}

void tst_FileList::dialogOneFileIsTakenUnsplit()
{
    WindowFixture f;
    QVERIFY(QDir(f.filesDir.path()).mkdir(QStringLiteral("sub dir")));
    QVERIFY(f.writeNsf(QStringLiteral("sub dir/my song.nsf"), "Alpha"));
    // A doubled separator stays as it is: the path is the dialog's text, not a rebuilt one.
    const QString answer = f.filesDir.path() + QStringLiteral("/sub dir//my song.nsf");
    f.platform.fileAnswers = {answer};

    f.toolbarEntry(1)->trigger();

    QCOMPARE(f.list()->paths(), QStringList{answer});
    // The shown name is the last part of the path, and the preview is built from the file's title.
    QCOMPARE(f.shownNames(), QStringList{QStringLiteral("my song.nsf")});
    QCOMPARE(f.shownPreviews(), QStringList{QStringLiteral("Alpha .nsf")});
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing 1 files"));
    QVERIFY(f.platform.messages.isEmpty());
}

void tst_FileList::dialogSeveralFiles_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("two files in the dialog's order") << QStringList{"b.nsf", "a.nsf"} << QStringList{"b.nsf", "a.nsf"};
    // missing.nsf is never written; each of the other skipped names is one kind laid out by
    // writeMixedFolder.
    QTest::newRow("unreadable entries skipped among good ones")
        << QStringList{"good1.nsf",   "notnsf.txt", "empty.nsf",   "short.nsf",
                       ".hidden.nsf", "folder.nsf", "missing.nsf", "good2.nsf"}
        << QStringList{"good1.nsf", "good2.nsf"};
    // A repeated name keeps the position where it first appeared.
    QTest::newRow("a name chosen twice") << QStringList{"a.nsf", "b.nsf", "a.nsf"} << QStringList{"a.nsf", "b.nsf"};
    // Paths are compared case-sensitively, so both spellings are listed once each.
    QTest::newRow("names differing only in case")
        << QStringList{"Song.nsf", "song.nsf", "Song.nsf"} << QStringList{"Song.nsf", "song.nsf"};
    // An empty name between two NULs is skipped without a report.
    QTest::newRow("an empty name between two") << QStringList{"a.nsf", "", "c.nsf"} << QStringList{"a.nsf", "c.nsf"};
    // The folder followed by one name is still taken apart as a several-file answer.
    QTest::newRow("one name after the folder") << QStringList{"c.nsf"} << QStringList{"c.nsf"};
}

void tst_FileList::dialogSeveralFiles()
{
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, listed);

    WindowFixture f;
    writeMixedFolder(f);
    // A QVERIFY failing inside writeMixedFolder returns only from that helper, so the test must
    // stop here itself.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.window.statusText(), QStringLiteral("Ready"));
    f.platform.fileAnswers = {multiAnswer(f.filesDir.path(), chosen)};
    QStringList statusWhileYielding;
    // It starts true and is ANDed, so one disabled sample makes it false. The drop test does the
    // opposite.
    bool windowEnabledWhileYielding = true;
    f.platform.onProcessEvents = [&] {
        statusWhileYielding.append(f.window.statusText());
        windowEnabledWhileYielding = windowEnabledWhileYielding && f.window.isEnabled();
    };

    f.toolbarEntry(1)->trigger();

    QStringList expectedPaths;
    for (const QString &name : listed)
        expectedPaths.append(f.file(name));
    QCOMPARE(f.list()->paths(), expectedPaths);
    QCOMPARE(f.shownNames(), listed);
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing %1 files").arg(listed.size()));
    // A several-file dialog add yields at least once, shows "Working..." while it does, and leaves
    // the window enabled throughout.
    QVERIFY(!statusWhileYielding.isEmpty());
    QCOMPARE(statusWhileYielding.first(), QStringLiteral("Working..."));
    QVERIFY(windowEnabledWhileYielding);
    QVERIFY(f.platform.messages.isEmpty());
}

void tst_FileList::duplicateTestFollowsTheList()
{
    WindowFixture f;
    QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
    QVERIFY(f.writeNsf(QStringLiteral("b.nsf"), "Beta"));
    const QString a = f.file(QStringLiteral("a.nsf"));
    const QString b = f.file(QStringLiteral("b.nsf"));
    // The same file under a different path string; it is listed as a separate row because listing
    // goes by path text.
    const QString aDoubled = f.filesDir.path() + QStringLiteral("//a.nsf");

    f.list()->AddFileToList(a);
    f.list()->AddFileToList(a);
    f.list()->AddFileToList(b);
    f.list()->AddFileToList(aDoubled);
    QCOMPARE(f.list()->paths(), (QStringList{a, b, aDoubled}));
    QVERIFY(f.list()->IsPathListed(a));
    // The lookup is case-sensitive, so A.nsf is not a.nsf.
    QVERIFY(!f.list()->IsPathListed(f.file(QStringLiteral("A.nsf"))));

    // A removed path is no longer listed and comes back as a new last row.
    f.listView()->selectionModel()->select(f.listView()->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // RemoveSelected removes the rows selected in the view, here row 0.
    f.list()->RemoveSelected();
    QVERIFY(!f.list()->IsPathListed(a));
    f.list()->AddFileToList(a);
    QCOMPARE(f.list()->paths(), (QStringList{b, aDoubled, a}));

    // So does a path that a refresh dropped because its file was gone for a while.
    QVERIFY(QFile::remove(b));
    // The refresh drops b because its file is missing, and b is no longer counted as listed.
    f.list()->RefreshPreviews();
    QVERIFY(!f.list()->IsPathListed(b));
    QVERIFY(f.writeNsf(QStringLiteral("b.nsf"), "Beta"));
    f.list()->AddFileToList(b);
    // The second add of b is a duplicate and changes nothing.
    f.list()->AddFileToList(b);
    QCOMPARE(f.list()->paths(), (QStringList{aDoubled, a, b}));
    // Shown names still match the names derived from the stored paths after removals, refreshes
    // and re-adds.
    QCOMPARE(f.shownNames(), f.namesOfPaths());
    for (const QString &path : f.list()->paths())
        QVERIFY(f.list()->IsPathListed(path));
}

void tst_FileList::drop_data()
{
    QTest::addColumn<bool>("asDropEvent");
    QTest::addColumn<QStringList>("listedBefore");
    QTest::addColumn<QStringList>("droppedFiles");
    QTest::addColumn<QString>("droppedText");
    QTest::addColumn<QStringList>("droppedWebLinks");
    QTest::addColumn<QStringList>("listedAfter");
    QTest::addColumn<QString>("status");

    // Each row runs twice: once through AddDroppedFiles directly, and once as real drag-enter and
    // drop events on the viewport.
    for (const bool asEvent : {false, true}) {
        const char *how = asEvent ? " (drop event)" : " (call)";
        // b keeps its row, and a and c are appended after it. The status counts the whole list, 3,
        // and not the 2 added.
        QTest::addRow("three files, one listed%s", how)
            << asEvent << QStringList{"b.nsf"} << QStringList{"a.nsf", "b.nsf", "c.nsf"} << QString() << QStringList()
            << QStringList{"b.nsf", "a.nsf", "c.nsf"} << QStringLiteral("Showing 3 file(s)");
        QTest::addRow("a folder among files%s", how)
            << asEvent << QStringList() << QStringList{"a.nsf", "folder.nsf", "c.nsf"} << QString() << QStringList()
            << QStringList{"a.nsf", "c.nsf"} << QStringLiteral("Showing 2 file(s)");
        QTest::addRow("one file twice%s", how)
            << asEvent << QStringList() << QStringList{"a.nsf", "b.nsf", "a.nsf"} << QString() << QStringList()
            << QStringList{"a.nsf", "b.nsf"} << QStringLiteral("Showing 2 file(s)");
        // Nothing is added, yet the status is rewritten with the whole list's count, 1.
        QTest::addRow("nothing readable%s", how)
            << asEvent << QStringList{"a.nsf"} << QStringList{"notnsf.txt", ".hidden.nsf", "short.nsf", "missing.nsf"}
            << QString() << QStringList() << QStringList{"a.nsf"} << QStringLiteral("Showing 1 file(s)");
        // A path sent as text alone is not taken, and the status stays "Ready".
        QTest::addRow("text only%s", how)
            << asEvent << QStringList{"a.nsf"} << QStringList() << QStringLiteral("good1.nsf") << QStringList()
            << QStringList{"a.nsf"} << QStringLiteral("Ready");
        // A non-local URL is likewise ignored, and the status is left untouched.
        QTest::addRow("web link only%s", how)
            << asEvent << QStringList() << QStringList() << QString()
            << QStringList{"https://quorvin.example.org/a.nsf"} << QStringList() << QStringLiteral("Ready");
    }
}

void tst_FileList::drop()
{
    QFETCH(bool, asDropEvent);
    QFETCH(QStringList, listedBefore);
    QFETCH(QStringList, droppedFiles);
    QFETCH(QString, droppedText);
    QFETCH(QStringList, droppedWebLinks);
    QFETCH(QStringList, listedAfter);
    QFETCH(QString, status);

    WindowFixture f;
    writeMixedFolder(f);
    if (QTest::currentTestFailed())
        return;
    for (const QString &name : listedBefore)
        f.list()->AddFileToList(f.file(name));
    QCOMPARE(f.list()->count(), listedBefore.size());

    QMimeData data;
    QList<QUrl> urls = fileUrls(f, droppedFiles);
    for (const QString &link : droppedWebLinks)
        urls.append(QUrl(link));
    // URLs are set only if there are any, so text-only rows carry no URL list at all.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!droppedText.isEmpty())
        data.setText(f.file(droppedText));

    QStringList statusWhileYielding;
    // It starts false and is ORed, so one enabled sample while yielding makes the test fail.
    bool windowEnabledWhileYielding = false;
    f.platform.onProcessEvents = [&] {
        statusWhileYielding.append(f.window.statusText());
        windowEnabledWhileYielding = windowEnabledWhileYielding || f.window.isEnabled();
    };

    if (asDropEvent) {
        // Qt hands a drop to the widget that accepted the drag on its way in.
        QWidget *viewport = f.listView()->viewport();
        const QPoint at = viewport->rect().center();
        // The enter event comes first, so that the viewport becomes the widget that accepted the
        // drag.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    } else {
        f.list()->AddDroppedFiles(&data);
    }

    QStringList expectedPaths;
    for (const QString &name : listedAfter)
        expectedPaths.append(f.file(name));
    QCOMPARE(f.list()->paths(), expectedPaths);
    QCOMPARE(f.shownNames(), listedAfter);
    QCOMPARE(f.window.statusText(), status);
    QVERIFY(f.window.isEnabled());
    QVERIFY(f.platform.messages.isEmpty());
    // Without local files the drop does no work and never yields.
    if (droppedFiles.isEmpty()) {
        QCOMPARE(f.platform.processEventsCalls, 0);
    } else {
        // The window takes no input while a drop is added.
        QVERIFY(!statusWhileYielding.isEmpty());
        QCOMPARE(statusWhileYielding.first(), QStringLiteral("Working..."));
        QVERIFY(!windowEnabledWhileYielding);
    }
}

void tst_FileList::dragEnterAcceptsFileListsOnly_data()
{
    QTest::addColumn<bool>("withFiles");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("file list") << true << true;
    QTest::newRow("text") << false << false;
}

void tst_FileList::dragEnterAcceptsFileListsOnly()
{
    QFETCH(bool, withFiles);
    QFETCH(bool, accepted);

    // A file manager's drop reaches the list only if the drag was accepted on its way in.
    WindowFixture f;
    QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
    QMimeData data;
    if (withFiles)
        data.setUrls({QUrl::fromLocalFile(f.file(QStringLiteral("a.nsf")))});
    else
        data.setText(QStringLiteral("a.nsf"));
    QWidget *viewport = f.listView()->viewport();
    QDragEnterEvent enter(viewport->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // A move event follows the enter event and must get the same answer.
    QDragMoveEvent move(viewport->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    // A drag always ends in a drop or a leave; Qt keeps the accepting widget until then.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);
    // Acceptance is recorded when the event is sent, so checking it after the leave still reflects
    // the move.
    QCOMPARE(move.isAccepted(), accepted);
    // Drag events alone never add anything.
    QCOMPARE(f.list()->count(), 0);
}

void tst_FileList::dropIsAlwaysACopy_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("possible");
    QTest::addColumn<bool>("accepted");
    // The columns hold ints so that rows can combine action and modifier flags with |.
    const int copy = Qt::CopyAction;
    const int move = Qt::MoveAction;
    const int link = Qt::LinkAction;
    // Shift held over Explorer or a file manager proposes a move; accepting it deletes the files.
    QTest::newRow("Shift proposes a move") << int(Qt::ShiftModifier) << (copy | move | link) << true;
    QTest::newRow("Ctrl+Shift proposes a link")
        << int(Qt::ControlModifier | Qt::ShiftModifier) << (copy | move | link) << true;
    // A plain drop offering copy or move is taken as a copy.
    QTest::newRow("a plain drop") << int(Qt::NoModifier) << (copy | move) << true;
    // A source that offers only a move is refused, because copy is the only action the list takes.
    QTest::newRow("a source that only moves") << int(Qt::ShiftModifier) << move << false;
}

void tst_FileList::dropIsAlwaysACopy()
{
    QFETCH(int, modifiers);
    QFETCH(int, possible);
    QFETCH(bool, accepted);

    WindowFixture f;
    QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(f.file(QStringLiteral("a.nsf")))});
    QWidget *viewport = f.listView()->viewport();
    const QPoint at = viewport->rect().center();
    const auto actions = Qt::DropActions(possible);
    const auto keys = Qt::KeyboardModifiers(modifiers);
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(viewport, &drop);

    // The enter, move and drop events are all checked; each accepted one must have its action
    // forced to copy.
    for (const QDropEvent *event : {static_cast<QDropEvent *>(&enter), static_cast<QDropEvent *>(&move), &drop}) {
        QCOMPARE(event->isAccepted(), accepted);
        if (accepted)
            QCOMPARE(event->dropAction(), Qt::CopyAction);
    }
    QCOMPARE(f.list()->count(), accepted ? 1 : 0);
    // The file is still on disk after the drop.
    QVERIFY(QFileInfo::exists(f.file(QStringLiteral("a.nsf"))));
}

void tst_FileList::removeSelected_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<QStringList>("remaining");

    for (const bool byKey : {true, false}) {
        const char *how = byKey ? " (Delete key)" : " (toolbar)";
        // Rows are 1-based here; the test converts them with row - 1 when selecting.
        QTest::addRow("rows 2 and 4%s", how) << byKey << QList<int>{2, 4} << QStringList{"r1.nsf", "r3.nsf", "r5.nsf"};
        QTest::addRow("first and last%s", how)
            << byKey << QList<int>{1, 5} << QStringList{"r2.nsf", "r3.nsf", "r4.nsf"};
        QTest::addRow("every row%s", how) << byKey << QList<int>{1, 2, 3, 4, 5} << QStringList();
        // With nothing selected, every row stays and the status is still rewritten, as "Showing 5
        // file(s)".
        QTest::addRow("none selected%s", how)
            << byKey << QList<int>() << QStringList{"r1.nsf", "r2.nsf", "r3.nsf", "r4.nsf", "r5.nsf"};
    }
}

void tst_FileList::removeSelected()
{
    QFETCH(bool, byKey);
    QFETCH(QList<int>, selectedRows);
    QFETCH(QStringList, remaining);

    WindowFixture f;
    QStringList all;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("r%1.nsf").arg(i);
        // File i has the title "Row i", which the preview check below rebuilds.
        QVERIFY(f.writeNsf(name, QByteArray("Row ") + QByteArray::number(i)));
        f.list()->AddFileToList(f.file(name));
        all.append(name);
    }
    QCOMPARE(f.shownNames(), all);
    QItemSelectionModel *selection = f.listView()->selectionModel();
    // Clears any selection left from the adds, so only the row's own rows are selected.
    selection->clearSelection();
    for (const int row : selectedRows)
        selection->select(f.listView()->model()->index(row - 1, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // The Delete command runs on key release, not on key press.
    if (byKey)
        QTest::keyRelease(f.listView(), Qt::Key_Delete);
    else
        f.toolbarEntry(2)->trigger();

    QCOMPARE(f.shownNames(), remaining);
    QCOMPARE(f.namesOfPaths(), remaining);
    QStringList previews;
    for (const QString &name : remaining)
        previews.append(QStringLiteral("Row ") + name.mid(1, 1) + QStringLiteral(" .nsf"));
    QCOMPARE(f.shownPreviews(), previews);
    // The count is of the rows left, for example 3 after removing 2 of 5.
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing %1 file(s)").arg(remaining.size()));
    for (const QString &name : all)
        QCOMPARE(f.list()->IsPathListed(f.file(name)), remaining.contains(name));
}

void tst_FileList::keysOnTheList_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<QString>("status");

    // Insert opens the dialog once whatever modifier is held. The fake dialog is given no answer,
    // so nothing is added and the status stays "Ready".
    QTest::newRow("Insert") << int(Qt::Key_Insert) << Qt::KeyboardModifiers() << 1 << QStringLiteral("Ready");
    QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 1
                                  << QStringLiteral("Ready");
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << Qt::KeyboardModifiers(Qt::ControlModifier) << 1
                                 << QStringLiteral("Ready");
    QTest::newRow("Alt+Insert") << int(Qt::Key_Insert) << Qt::KeyboardModifiers(Qt::AltModifier) << 1
                                << QStringLiteral("Ready");
    // Delete on an empty list still writes the status, unlike the toolbar removal on an empty
    // list.
    QTest::newRow("Delete on an empty list")
        << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << 0 << QStringLiteral("Showing 0 file(s)");
    QTest::newRow("Shift+Delete on an empty list")
        << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << QStringLiteral("Showing 0 file(s)");
    // Backspace and letters run no command.
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << Qt::KeyboardModifiers() << 0 << QStringLiteral("Ready");
    QTest::newRow("a letter") << int(Qt::Key_A) << Qt::KeyboardModifiers() << 0 << QStringLiteral("Ready");
}

void tst_FileList::keysOnTheList()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, dialogs);
    QFETCH(QString, status);

    WindowFixture f;
    // The commands run when the key is let go, not when it goes down.
    QTest::keyPress(f.listView(), Qt::Key(key), modifiers);
    QCOMPARE(f.platform.chooseFilesCalls, 0);
    QCOMPARE(f.window.statusText(), QStringLiteral("Ready"));
    QTest::keyRelease(f.listView(), Qt::Key(key), modifiers);
    QCOMPARE(f.platform.chooseFilesCalls, dialogs);
    QCOMPARE(f.window.statusText(), status);
}

void tst_FileList::toolbarRemoveOnEmptyListWritesNothing()
{
    WindowFixture f;
    QCOMPARE(f.toolbarEntry(2)->toolTip(), QStringLiteral("Remove selected"));
    // On an empty list the toolbar removal leaves "Ready" in place, while the Delete key writes
    // "Showing 0 file(s)".
    f.toolbarEntry(2)->trigger();
    QCOMPARE(f.window.statusText(), QStringLiteral("Ready"));
    QCOMPARE(f.list()->count(), 0);
}

void tst_FileList::refreshPreviewsFollowsDiskAndFormat()
{
    WindowFixture f;
    const QStringList names{"one.nsf", "two.nsf", "three.nsf", "four.nsf", "five.nsf"};
    for (const QString &name : names) {
        // The title is the name without ".nsf" and the artist is "Band", so one.nsf has the title
        // "one".
        QVERIFY(f.writeNsf(name, name.chopped(4).toLatin1(), "Band"));
        f.list()->AddFileToList(f.file(name));
    }
    QCOMPARE(f.shownPreviews(), (QStringList{"one .nsf", "two .nsf", "three .nsf", "four .nsf", "five .nsf"}));

    // Behind the program's back: one file deleted, one renamed, one no longer an NSF file, one
    // with a new song name.
    QVERIFY(QFile::remove(f.file(QStringLiteral("two.nsf"))));
    QVERIFY(QFile::rename(f.file(QStringLiteral("three.nsf")), f.file(QStringLiteral("moved.nsf"))));
    // 200 'x' bytes have no NSF header, so four.nsf no longer counts as an NSF file.
    QVERIFY(NsfFixture::WriteBytes(f.file(QStringLiteral("four.nsf")), QByteArray(200, 'x')));
    QVERIFY(f.writeNsf(QStringLiteral("five.nsf"), "Retitled", "Band"));
    // Setting the format directly gives no signal; it only shows after RefreshPreviews. "%A -
    // %T.nsf" turns one.nsf into "Band - one.nsf".
    f.window.settings().RenameFormat = QStringLiteral("%A - %T.nsf");
    // Shown previews are a snapshot until the list is rebuilt.
    QCOMPARE(f.shownPreviews().first(), QStringLiteral("one .nsf"));

    f.list()->RefreshPreviews();

    // two.nsf is gone, three.nsf was renamed away, and four.nsf is not an NSF file, so only
    // one.nsf and five.nsf remain. moved.nsf is not picked up, because a refresh rechecks only the
    // paths already listed.
    QCOMPARE(f.list()->paths(), (QStringList{f.file(QStringLiteral("one.nsf")), f.file(QStringLiteral("five.nsf"))}));
    QCOMPARE(f.shownNames(), f.namesOfPaths());
    QCOMPARE(f.shownPreviews(), (QStringList{"Band - one.nsf", "Band - Retitled.nsf"}));
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing 2 files"));
    QVERIFY(!f.list()->IsPathListed(f.file(QStringLiteral("two.nsf"))));
    // Refreshing five files does not yield.
    QCOMPARE(f.platform.processEventsCalls, 0);
    QVERIFY(f.platform.messages.isEmpty());
}

void tst_FileList::headersAndToolTip()
{
    WindowFixture f;
    const QAbstractItemModel *model = f.listView()->model();
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Current Filename"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Preview"));
    QCOMPARE(f.listView()->toolTip(), QStringLiteral("Drop your NSF files here"));
}

void tst_FileList::tenThousandFilesThroughTheDialog()
{
    WindowFixture f;
    constexpr int Count = 10000;
    QStringList names;
    names.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        // Zero-padded to five digits: song00000 to song09999.
        const QString name = QStringLiteral("song%1.nsf").arg(i, 5, 10, QLatin1Char('0'));
        NsfFixture::Header header;
        header.title = QByteArray("Tune ") + QByteArray::number(i);
        QVERIFY(NsfFixture::WriteNsf(f.file(name), header));
        names.append(name);
    }
    const QString answer = multiAnswer(f.filesDir.path(), names);
    // The second time every path is listed already.
    f.platform.fileAnswers = {answer, answer};

    f.toolbarEntry(1)->trigger();
    QCOMPARE(f.list()->count(), Count);
    // The second add adds nothing, yet the status is rewritten with the whole list's count.
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing 10000 files"));
    f.toolbarEntry(1)->trigger();
    QCOMPARE(f.list()->count(), Count);
    QCOMPARE(f.window.statusText(), QStringLiteral("Showing 10000 files"));

    QCOMPARE(f.shownNames(), names);
    QCOMPARE(f.namesOfPaths(), names);
    // The last preview shows the last file's title, so every file was read and not only the first
    // ones.
    QCOMPARE(f.shownPreviews().last(), QStringLiteral("Tune 9999 .nsf"));
}

void tst_FileList::filesPassedOverAreNamed_data()
{
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QStringList>("offered"); // names; "x\\xff.nsf" stands for the name of that byte
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("passedOver"); // "name: reason", in the order offered

    const QString notUtf8 = QStringLiteral("the name is not valid UTF-8 (rename it first)");
    const QString notNsf = QStringLiteral("not an NSF file (no complete NSF header)");
    for (const bool drop : {false, true}) {
        const char *how = drop ? "drop" : "dialog";
        // good1.nsf is offered twice. The repeat is neither listed again nor reported, so 6 files
        // are passed over.
        QTest::addRow("%s: every kind passed over among good ones", how)
            << drop
            << QStringList{"good1.nsf", "notnsf.txt", "empty.nsf", "short.nsf", ".hidden.nsf", "folder.nsf",
                           "missing.nsf", "good2.nsf", "good1.nsf"}
            << QStringList{"good1.nsf", "good2.nsf"}
            << QStringList{"notnsf.txt: " + notNsf, "empty.nsf: " + notNsf, "short.nsf: " + notNsf,
                           ".hidden.nsf: a hidden file (left alone)", "folder.nsf: is a folder",
                           "missing.nsf: no such file or folder"};
        // tune.bin is listed because of its NSFe content, and the broken NSFe file is reported
        // with the reason specific to it.
        QTest::addRow("%s: an NSFe file whatever its name, a broken one with its reason", how)
            << drop << QStringList{"tune.bin", "broken.nsfe", "good1.nsf"} << QStringList{"tune.bin", "good1.nsf"}
            << QStringList{"broken.nsfe: a chunk runs past the end of the file"};
        QTest::addRow("%s: nothing passed over", how)
            << drop << QStringList{"a.nsf", "b.nsf"} << QStringList{"a.nsf", "b.nsf"} << QStringList{};
    }
    // A drop hands over the name's bytes; the dialog only its text, with a replacement character
    // where a byte is not UTF-8, which may be the very name of another file.
    QTest::newRow("drop: a name that is not UTF-8, beside its twin")
        << true << QStringList{"x\\xff.nsf", "x\ufffd.nsf"} << QStringList{"x\ufffd.nsf"}
        << QStringList{"x\\xff.nsf: " + notUtf8};
    QTest::newRow("dialog: a name that is not UTF-8")
        << false << QStringList{"x\ufffd.nsf", "a.nsf"} << QStringList{"a.nsf"}
        << QStringList{"x\ufffd.nsf: " + notUtf8};
    // Even with a file of exactly that name on disk, a dialog name containing the replacement
    // character is refused as not UTF-8.
    QTest::newRow("dialog: a name that is not UTF-8, beside its twin")
        << false << QStringList{"x\ufffd.nsf", "a.nsf"} << QStringList{"a.nsf"}
        << QStringList{"x\ufffd.nsf: " + notUtf8};
}

// An add that passes over files keeps its status text and says, at the right of the status bar,
// how many it passed over; the tip names each with its reason. The next add or removal clears it.
void tst_FileList::filesPassedOverAreNamed()
{
    QFETCH(bool, drop);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, passedOver);
    WindowFixture f;
    writeMixedFolder(f);
    if (QTest::currentTestFailed())
        return;
    // The folder as bytes, so that names can be joined to it byte by byte.
    const QByteArray folder = QFile::encodeName(f.filesDir.path());
    // Writes an NSF header through POSIX calls with the raw byte name. A QVERIFY failing in here
    // returns only from this lambda.
    const auto writeRaw = [&](const QByteArray &name, const QByteArray &title) {
        NsfFixture::Header h;
        h.title = title;
        const int fd = ::open(QByteArray(folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray bytes = NsfFixture::HeaderBytes(h);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    };
    writeRaw("x\xff.nsf", "Alpha");
    // The twin file is written only for rows whose tag mentions it.
    if (QByteArray(QTest::currentDataTag()).contains("twin"))
        writeRaw("x\xef\xbf\xbd.nsf", "Bravo");

    if (drop) {
        QList<QUrl> urls;
        for (const QString &name : offered) {
            if (name == QLatin1String("x\\xff.nsf"))
                urls.append(QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(f.filesDir.path(), "/") + "/x%FF.nsf"));
            else
                urls.append(QUrl::fromLocalFile(f.file(name)));
        }
        QMimeData data;
        data.setUrls(urls);
        f.list()->AddDroppedFiles(&data);
        // The status after the add stays as it would be, with the whole list's count.
        QCOMPARE(f.window.statusText(), QStringLiteral("Showing %1 file(s)").arg(listed.size()));
    } else {
        f.platform.fileAnswers = {multiAnswer(f.filesDir.path(), offered)};
        f.toolbarEntry(1)->trigger();
        QCOMPARE(f.window.statusText(), QStringLiteral("Showing %1 files").arg(listed.size()));
    }
    QCOMPARE(f.shownNames(), listed);

    QLabel *label = f.window.findChild<QLabel *>(QStringLiteral("LeftOutText"));
    QVERIFY(label);
    if (passedOver.isEmpty()) {
        // With nothing passed over, the label stays hidden.
        QVERIFY(label->isHidden());
        return;
    }
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QStringLiteral("%1 not added").arg(passedOver.size()));
    QStringList tip = label->toolTip().split(QLatin1Char('\n'));
    for (QString &line : tip)
        line = line.mid(f.filesDir.path().size() + 1);
    QCOMPARE(tip, passedOver);

    // Gone with the next removal.
    f.list()->RemoveSelected();
    QVERIFY(label->isHidden());
}

void tst_FileList::beyondFiftyPassedOverAreCounted()
{
    WindowFixture f;
    QStringList names;
    // None of the 60 names is written, so each one is passed over as no such file or folder.
    for (int i = 0; i < 60; ++i)
        names.append(QStringLiteral("gone%1.nsf").arg(i));
    f.platform.fileAnswers = {multiAnswer(f.filesDir.path(), names)};
    f.toolbarEntry(1)->trigger();
    QLabel *label = f.window.findChild<QLabel *>(QStringLiteral("LeftOutText"));
    QCOMPARE(label->text(), QStringLiteral("60 not added"));
    const QStringList tip = label->toolTip().split(QLatin1Char('\n'));
    // 50 named lines plus one summary line; the summary counts the remaining 60 - 50 = 10.
    QCOMPARE(tip.size(), 51);
    // Index 49 is the fiftieth and last named line. f.file prefixes the folder to the whole
    // expected text.
    QCOMPARE(tip.at(49), f.file(QStringLiteral("gone49.nsf: no such file or folder")));
    QCOMPARE(tip.last(), QStringLiteral("and 10 more"));
    // A new add starts afresh.
    f.platform.fileAnswers = {multiAnswer(f.filesDir.path(), {QStringLiteral("gone0.nsf")})};
    f.toolbarEntry(1)->trigger();
    // The label counts only the latest add's files, not a running total.
    QCOMPARE(label->text(), QStringLiteral("1 not added"));
}

namespace {

// Records what the progress bar showed each time it was painted.
class BarWatch final : public QObject
{
public:
    // The filter is installed on the bar and stays for this object's lifetime, so a BarWatch must
    // not outlive its bar.
    explicit BarWatch(QProgressBar *bar) : m_bar(bar) { bar->installEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Each paint is recorded as value/maximum, for example "12/30".
        if (watched == m_bar && event->type() == QEvent::Paint)
            shown.append(QStringLiteral("%1/%2").arg(m_bar->value()).arg(m_bar->maximum()));
        // Returning false lets the bar paint as usual.
        return false;
    }

private:
    QProgressBar *m_bar;
};

} // namespace

void tst_FileList::longWorkShowsItsProgress_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("slow"); // the first yield takes 600 ms, so the work lasts over half a second
    QTest::addColumn<bool>("shown");
    for (const char *operation : {"dialog", "drop", "rename", "undo"}) {
        QTest::addRow("%s, slow", operation) << QString::fromLatin1(operation) << true << true;
        QTest::addRow("%s, quick", operation) << QString::fromLatin1(operation) << false << false;
    }
    // Refresh has no slow row.
    QTest::newRow("refresh, quick") << QStringLiteral("refresh") << false << false;
}

// Work that goes on for over half a second shows files done of files to do beside the status
// text, which stays as it was; quicker work shows no bar at all. The bar goes when the work ends.
void tst_FileList::longWorkShowsItsProgress()
{
    QFETCH(QString, operation);
    QFETCH(bool, slow);
    QFETCH(bool, shown);
    WindowFixture f;
    constexpr int Files = 30;
    QStringList names;
    for (int i = 0; i < Files; ++i) {
        names.append(QStringLiteral("f%1.nsf").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(f.writeNsf(names.last(), "Song " + QByteArray::number(i)));
    }
    // The window must be shown and exposed, or the bar gets no paint events to record.
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    auto *bar = f.window.findChild<QProgressBar *>(QStringLiteral("Progress"));
    QVERIFY(bar);
    const auto addAll = [&] {
        for (const QString &name : std::as_const(names))
            f.list()->AddFileToList(f.file(name));
    };
    // Rename, refresh and undo work on files already listed.
    if (operation == QLatin1String("rename") || operation == QLatin1String("refresh") ||
        operation == QLatin1String("undo"))
        addAll();
    // Undo needs a rename run done first, and that run happens before the watch starts.
    if (operation == QLatin1String("undo"))
        f.toolbarEntry(5)->trigger();

    // The watch starts after setup, so paints from the earlier rename are not recorded.
    BarWatch watch(bar);
    QStringList statusDuring;
    bool first = true;
    f.platform.onProcessEvents = [&] {
        statusDuring.append(f.window.statusText());
        // std::exchange makes only the first yield sleep, pushing slow work past half a second;
        // quick rows never sleep.
        if (slow && std::exchange(first, false))
            QThread::msleep(600);
    };
    if (operation == QLatin1String("dialog")) {
        f.platform.fileAnswers = {multiAnswer(f.filesDir.path(), names)};
        f.toolbarEntry(1)->trigger();
    } else if (operation == QLatin1String("drop")) {
        QMimeData data;
        data.setUrls(fileUrls(f, names));
        f.list()->AddDroppedFiles(&data);
    } else if (operation == QLatin1String("rename")) {
        f.toolbarEntry(5)->trigger();
    } else if (operation == QLatin1String("undo")) {
        f.list()->UndoLastRenameRun();
    } else {
        f.list()->RefreshPreviews();
    }

    // Whether it was shown or not, the bar is hidden once the work ends.
    QVERIFY(bar->isHidden());
    QCOMPARE(!watch.shown.isEmpty(), shown);
    for (const QString &state : std::as_const(watch.shown))
        QVERIFY2(state.endsWith(QStringLiteral("/%1").arg(Files)), qPrintable(state));
    if (shown) {
        // It counts up, and the status text is the operation's own, as ever.
        QVERIFY(watch.shown.first() != watch.shown.last());
        for (const QString &text : std::as_const(statusDuring))
            QCOMPARE(text, QStringLiteral("Working..."));
    }
}

QTEST_MAIN(tst_FileList)
#include "tst_filelist.moc"
