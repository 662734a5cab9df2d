/*
 * Builds NSF files in a WindowFixture's folder, lists them in its window, and edits their headers
 * either through the edit and fill dialogs, reached by their actions and found among the top-level
 * widgets by object name, or by calling WriteHeaders and WriteNsfInfo on the list directly.
 * Results are checked as raw file bytes at the header's field offsets, so an untouched field must
 * keep its exact bytes, junk after its NUL included. The fixture's fake platform records every
 * message shown and offers a process-events hook that lets a test act while the writes yield. Undo
 * is followed through the shared undo action, whose text tells a header edit from a rename.
 */
#include "folderscene.h"
#include "windowfixture.h"

#ifdef Q_OS_UNIX
#include "fsfaults.h"
#endif

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <optional>

using namespace NsfFixture;

// Headers of many files at once, filled from their names, and taken back: each writes only the
// fields it was given, in every file it may, and an undo puts back only what it wrote.
class tst_HeaderEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editWritesOnlyTheChangedFields_data();
    void editWritesOnlyTheChangedFields();
    void filesThatCannotBeWrittenAreNamed();
    void closeWaitsForTheFileInHand();
    void fillFromNames();
    void undoTakesBackTheLastOperation_data();
    void undoTakesBackTheLastOperation();
    void chunkedFilesEditedAndTakenBack();
};

namespace {

// Takes the first visible top-level widget with that name; a closed or deleted dialog no longer
// counts, so a null result after a save means the dialog went away.
QWidget *openDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return w;
    }
    return nullptr;
}

QAction *action(const WindowFixture &f, const char *name)
{
    // Null when the window has no action of that object name.
    return f.window.findChild<QAction *>(QString::fromLatin1(name));
}

// Three files whose titles agree and whose artists differ, with junk after a field's NUL that
// only a write of that field may change.
QStringList makeThree(const WindowFixture &f)
{
    QStringList paths;
    const QByteArray artists[3] = {QByteArray("Ann\0junk", 8), "Bob", "Cy"};
    for (int i = 0; i < 3; ++i) {
        Header h;
        h.title = "Theme";
        h.artist = artists[i];
        h.copyright = QByteArray("1990\0x", 6);
        const QString path = f.file(QStringLiteral("f%1.nsf").arg(i));
        WriteNsf(path, h, TuneData(40, quint32(i)));
        // Files are listed in creation order, so row i is f<i>.nsf.
        f.list()->AddFileToList(path);
        paths.append(path);
    }
    return paths;
}

void selectAll(const WindowFixture &f)
{
    f.listView()->selectAll();
}

// Types into a box as a user does, so that the dialog knows the field was changed.
void retype(QLineEdit *box, const QString &text)
{
    // Selecting and deleting by key makes even an empty text count as an edit, which the
    // emptied-field row relies on.
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

} // namespace

void tst_HeaderEdits::initTestCase()
{
    // Keeps the application from quitting when closeWaitsForTheFileInHand closes the fixture's
    // window.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_HeaderEdits::editWritesOnlyTheChangedFields_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("written"); // the field's text as written; the others keep their bytes
    QTest::newRow("a shared field") << "txtTitle" << "New Theme" << QByteArray("New Theme");
    QTest::newRow("a field that differs") << "txtArtist" << "Dee" << QByteArray("Dee");
    // An emptied field is written as <?>, not left empty.
    QTest::newRow("a field emptied") << "txtTitle" << "" << QByteArray("<?>");
}

void tst_HeaderEdits::editWritesOnlyTheChangedFields()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);
    WindowFixture f;
    const QStringList paths = makeThree(f);
    QList<QByteArray> before;
    for (const QString &path : paths)
        before.append(ReadBytes(path));
    selectAll(f);
    action(f, "actEditHeaders")->trigger();
    QWidget *dialog = openDialog(QStringLiteral("frmEditHeaders"));
    QVERIFY(dialog);
    auto *title = dialog->findChild<QLineEdit *>(QStringLiteral("txtTitle"));
    auto *artist = dialog->findChild<QLineEdit *>(QStringLiteral("txtArtist"));
    // Titles agree, so the box shows the shared text; artists differ, so the box is empty with a
    // placeholder and is left alone unless typed into.
    QCOMPARE(title->text(), QStringLiteral("Theme"));
    QCOMPARE(artist->text(), QString());
    QCOMPARE(artist->placeholderText(), QStringLiteral("(differs: left as it is)"));

    retype(dialog->findChild<QLineEdit *>(box), typed);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    QTRY_VERIFY(!openDialog(QStringLiteral("frmEditHeaders")));
    // The write runs after the dialog closes; the list being enabled again and the undo being
    // offered mark that it finished.
    QTRY_VERIFY(f.listView()->isEnabled() && f.list()->canUndoHeaderEdit());

    const int offset = box == QLatin1String("txtTitle") ? TitleOffset : ArtistOffset;
    for (int i = 0; i < paths.size(); ++i) {
        QByteArray expected = before.at(i);
        expected.replace(offset, FieldSize, Field(written));
        QCOMPARE(ReadBytes(paths.at(i)), expected);
    }
    QVERIFY(f.platform.messages.isEmpty());
    // Each row read back: the preview follows the new title.
    if (box == QLatin1String("txtTitle"))
        QCOMPARE(f.shownPreviews().first(), written == "<?>" ? QStringLiteral("Unknown Title .nsf")
                                                              : QString::fromLatin1(written) + QStringLiteral(" .nsf"));
    // The undo action names the last operation.
    QCOMPARE(action(f, "actUndoRename")->text(), QStringLiteral("Undo header edit"));
}

void tst_HeaderEdits::filesThatCannotBeWrittenAreNamed()
{
#ifdef Q_OS_UNIX
    WindowFixture f;
    const QStringList paths = makeThree(f);
    selectAll(f);
    // One made read-only, one deleted, after they were listed.
    FsFaults::ObeyPermissionBits obey;
    // Skipped where permission bits cannot be made to bind, as for root.
    if (!obey.works())
        QSKIP("cannot make root obey permission bits here");
    QVERIFY(QFile::setPermissions(paths.at(0), QFile::ReadOwner));
    QVERIFY(QFile::remove(paths.at(2)));
    const QByteArray first = ReadBytes(paths.at(0));

    f.list()->WriteHeaders(paths, HeaderTexts{std::nullopt, QStringLiteral("Dee"), std::nullopt});

    // Both failures are gathered in one message, and the file that was written is not named in it.
    QCOMPARE(f.platform.messages.size(), 1);
    const QString text = f.platform.messages.first().text;
    QVERIFY2(text.contains(QStringLiteral("f0.nsf: access denied")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("f2.nsf: the file is gone")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("f1.nsf")));
    QCOMPARE(ReadBytes(paths.at(0)), first);
    QCOMPARE(ReadBytes(paths.at(1)).mid(ArtistOffset, FieldSize), Field("Dee"));
    // Every row stays.
    QCOMPARE(f.list()->paths(), paths);
    // Write permission is given back, so the file is writable again when the fixture goes away.
    QVERIFY(QFile::setPermissions(paths.at(0), QFile::ReadOwner | QFile::WriteOwner));
#else
    QSKIP("permission bits are a Unix matter here");
#endif
}

// A close asked for while the writes yield waits for the file in hand, then closes the window; the
// files after it keep their bytes.
void tst_HeaderEdits::closeWaitsForTheFileInHand()
{
    WindowFixture f;
    const QStringList paths = makeThree(f);
    QList<QByteArray> before;
    for (const QString &path : paths)
        before.append(ReadBytes(path));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    bool asked = false;
    // Called each time the writes yield; std::exchange makes only the first call ask for the
    // close.
    f.platform.onProcessEvents = [&] {
        if (!std::exchange(asked, true))
            f.window.close();
    };
    f.list()->WriteHeaders(paths, HeaderTexts{QStringLiteral("Closing"), std::nullopt, std::nullopt});
    QTRY_VERIFY(!f.window.isVisible());
    // The first file, in hand when the close came, was written in full; the other two were never
    // started.
    QCOMPARE(ReadBytes(paths.at(0)).mid(TitleOffset, FieldSize), Field("Closing"));
    QCOMPARE(ReadBytes(paths.at(1)), before.at(1));
    QCOMPARE(ReadBytes(paths.at(2)), before.at(2));
}

void tst_HeaderEdits::fillFromNames()
{
    WindowFixture f;
    const QStringList names{"Koji Kondo - Overworld.nsf", "Unnamed.nsf", "Someone - " + QString(40, QLatin1Char('x')) +
                                                                            ".nsf"};
    for (const QString &name : names) {
        QVERIFY(f.writeNsf(name, "<?>", "<?>"));
        f.list()->AddFileToList(f.file(name));
    }
    const QByteArray before1 = ReadBytes(f.file(names.at(1)));
    const QByteArray before2 = ReadBytes(f.file(names.at(2)));
    selectAll(f);
    action(f, "actFillHeaders")->trigger();
    QWidget *dialog = openDialog(QStringLiteral("frmFillHeaders"));
    QVERIFY(dialog);
    auto *pattern = dialog->findChild<QLineEdit *>(QStringLiteral("txtPattern"));
    // setText is enough: the table is rebuilt from the pattern, as the checks right after show.
    pattern->setText(QStringLiteral("%A - %T"));
    auto *table = dialog->findChild<QTreeWidget *>(QStringLiteral("lstFill"));
    QCOMPARE(table->topLevelItemCount(), 3);
    QCOMPARE(table->topLevelItem(0)->text(1), QStringLiteral("Overworld"));
    QCOMPARE(table->topLevelItem(0)->text(2), QStringLiteral("Koji Kondo"));
    QCOMPARE(table->topLevelItem(0)->text(3), QStringLiteral("(left as it is)"));
    // Unnamed.nsf has no " - " to split at, so it does not match %A - %T.
    QCOMPARE(table->topLevelItem(1)->text(1), QStringLiteral("the name does not match the pattern"));
    // The third name's title part is 40 x's, longer than the header field takes, and the row is
    // refused rather than cut.
    QVERIFY(table->topLevelItem(2)->text(1).contains(QStringLiteral("the title has 40 characters")));

    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdApply")), Qt::LeftButton);
    // Apply writes the matching row; the undo becoming available marks that the write is done.
    QTRY_VERIFY(f.list()->canUndoHeaderEdit());
    const QByteArray filled = ReadBytes(f.file(names.at(0)));
    QCOMPARE(filled.mid(TitleOffset, FieldSize), Field("Overworld"));
    QCOMPARE(filled.mid(ArtistOffset, FieldSize), Field("Koji Kondo"));
    QCOMPARE(filled.mid(CopyrightOffset, FieldSize), Field("Copyright"));
    // Never cut short, and nothing written where the name does not match.
    QCOMPARE(ReadBytes(f.file(names.at(1))), before1);
    QCOMPARE(ReadBytes(f.file(names.at(2))), before2);
    QVERIFY(f.platform.messages.isEmpty());
}

void tst_HeaderEdits::undoTakesBackTheLastOperation_data()
{
    QTest::addColumn<QString>("last"); // the operation taken back
    QTest::addColumn<bool>("editedElsewhere");
    QTest::newRow("an edit of many") << "edit" << false;
    QTest::newRow("an edit, one file edited elsewhere since") << "edit" << true;
    QTest::newRow("the information dialog's save") << "save" << false;
    QTest::newRow("a rename after an edit") << "rename after edit" << false;
    QTest::newRow("an edit after a rename") << "edit after rename" << false;
}

void tst_HeaderEdits::undoTakesBackTheLastOperation()
{
    QFETCH(QString, last);
    QFETCH(bool, editedElsewhere);
    WindowFixture f;
    // Renames in these rows name each file after its artist.
    f.window.settings().RenameFormat = QStringLiteral("%A.nsf");
    QStringList paths = makeThree(f);
    QList<QByteArray> before;
    for (const QString &path : paths)
        before.append(ReadBytes(path));
    QAction *undo = action(f, "actUndoRename");

    if (last == QLatin1String("edit after rename")) {
        // Renames the three files to their artists, then lists the new paths; before still holds
        // the bytes read under the old names.
        f.toolbarEntry(5)->trigger();
        QCOMPARE(undo->text(), QStringLiteral("Undo rename"));
        paths = {f.file(QStringLiteral("Ann junk.nsf")), f.file(QStringLiteral("Bob.nsf")),
                 f.file(QStringLiteral("Cy.nsf"))};
        for (const QString &path : paths)
            f.list()->AddFileToList(path);
    }
    QList<QByteArray> written;
    if (last == QLatin1String("save")) {
        f.listView()->setCurrentIndex(f.listView()->model()->index(1, 0));
        NsfInfo info;
        info.Path = paths.at(1);
        QVERIFY(ReadNsfInfo(info));
        info.Title = QStringLiteral("Saved");
        // Only index 1, the current row, gets a new title, written through the information
        // dialog's save path.
        QVERIFY(f.list()->WriteNsfInfo(info));
    } else {
        f.list()->WriteHeaders(paths, HeaderTexts{QStringLiteral("Edited"), std::nullopt, QStringLiteral("2026")});
    }
    for (const QString &path : paths)
        written.append(ReadBytes(path));
    QVERIFY(f.list()->canUndoHeaderEdit());
    QCOMPARE(undo->text(), QStringLiteral("Undo header edit"));
    QVERIFY(undo->isEnabled());

    if (last == QLatin1String("rename after edit")) {
        f.toolbarEntry(5)->trigger();
        // A rename replaces the header edit as the one undoable operation.
        QVERIFY(!f.list()->canUndoHeaderEdit());
        QVERIFY(f.list()->canUndoRenameRun());
        QCOMPARE(undo->text(), QStringLiteral("Undo rename"));
        undo->trigger();
        // The names went back; the headers keep what the edit wrote.
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(ReadBytes(paths.at(i)), written.at(i));
        QVERIFY(!undo->isEnabled());
        return;
    }
    // Writes f2.nsf from outside the list after the edit, so its bytes no longer match what the
    // edit wrote.
    if (editedElsewhere)
        QVERIFY(WriteNsfFields(paths.at(2), QStringLiteral("Elsewhere"), std::nullopt, std::nullopt) ==
                HeaderWriteError::None);
    const QByteArray third = ReadBytes(paths.at(2));

    undo->trigger();

    for (int i = 0; i < paths.size(); ++i) {
        // Worked cases: f2.nsf edited elsewhere keeps its outside edit; after a save only index 1
        // goes back; after a rename each renamed file is compared with itself and its title
        // checked below; every other case returns to the bytes before.
        const QByteArray expected = editedElsewhere && i == 2                       ? third
                                    : last == QLatin1String("save") && i != 1       ? before.at(i)
                                    : last == QLatin1String("edit after rename")    ? ReadBytes(paths.at(i))
                                                                                    : before.at(i);
        QCOMPARE(ReadBytes(paths.at(i)), expected);
    }
    if (last == QLatin1String("edit after rename")) {
        // The edit's title is taken back to Theme in each renamed file.
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(ReadBytes(paths.at(i)).mid(TitleOffset, FieldSize), Field("Theme"));
    }
    if (editedElsewhere) {
        QCOMPARE(f.platform.messages.size(), 1);
        QCOMPARE(f.platform.messages.first().title, QStringLiteral("Undo"));
        // The refused file is named with its reason, under the title Undo.
        QVERIFY(f.platform.messages.first().text.contains(
            QStringLiteral("'f2.nsf' could not get its header back: the file was changed since it was written")));
    } else {
        QVERIFY(f.platform.messages.isEmpty());
    }
    // Taken back once: nothing more to undo.
    QVERIFY(!f.list()->canUndoHeaderEdit());
    QVERIFY(!f.list()->canUndoRenameRun());
    QVERIFY(!undo->isEnabled());
}

// NSFe and NSF2 files with auth keep their texts in that chunk: an edit of many rewrites each
// whole, with the chunk's limits (a fill may give them more than the header's 31 characters), and
// the undo puts every file back byte for byte.
void tst_HeaderEdits::chunkedFilesEditedAndTakenBack()
{
    WindowFixture f;
    const QString longTitle(40, QLatin1Char('t'));
    // The first name holds a 40-character title, more than a 31-character header field takes.
    const QStringList paths{f.file(QStringLiteral("Ann - ") + longTitle + QStringLiteral(".nsfe")),
                            f.file(QStringLiteral("Bob - Night.nsf")), f.file(QStringLiteral("Cy - Plain.nsf"))};
    QVERIFY(WriteBytes(paths.at(0), PlayableNsfe({"Old", "Someone", "1990", "Ripper"})));
    // An NSF2 file whose texts sit in an auth chunk, followed by an NEND chunk.
    QVERIFY(WriteBytes(paths.at(1), Nsf2(ChunkBytes("auth", Texts({"Old", "Someone", "1990"})) + NendChunk())));
    Header plain;
    plain.title = "Old";
    QVERIFY(WriteNsf(paths.at(2), plain, TuneData(40)));
    QList<QByteArray> before;
    for (const QString &path : paths) {
        f.list()->AddFileToList(path);
        before.append(ReadBytes(path));
    }
    QCOMPARE(f.list()->count(), 3);
    selectAll(f);
    action(f, "actFillHeaders")->trigger();
    QWidget *dialog = openDialog(QStringLiteral("frmFillHeaders"));
    QVERIFY(dialog);
    dialog->findChild<QLineEdit *>(QStringLiteral("txtPattern"))->setText(QStringLiteral("%A - %T"));
    auto *table = dialog->findChild<QTreeWidget *>(QStringLiteral("lstFill"));
    // The fill keeps all 40 characters for the NSFe file.
    QCOMPARE(table->topLevelItem(0)->text(1), longTitle);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdApply")), Qt::LeftButton);
    QTRY_VERIFY(f.list()->canUndoHeaderEdit());
    QVERIFY(f.platform.messages.isEmpty());

    const QString expected[3] = {longTitle, QStringLiteral("Night"), QStringLiteral("Plain")};
    for (int i = 0; i < 3; ++i) {
        NsfInfo info;
        info.Path = paths.at(i);
        QVERIFY(ReadNsfInfo(info));
        QCOMPARE(info.Title, expected[i]);
        // Worked case: mid(0,3) is Ann, mid(3,3) is Bob, mid(6,2) is Cy, the artists taken from
        // the names.
        QCOMPARE(info.Artist, QString::fromLatin1("AnnBobCy").mid(i == 0 ? 0 : i == 1 ? 3 : 6, i == 2 ? 2 : 3));
    }
    // The auth chunk's fourth text stays.
    QVERIFY(ReadBytes(paths.at(0)).contains(QByteArray("1990\0Ripper\0", 12)));
    // The row was read back as an NSFe file: its preview keeps the NSFe extension.
    QVERIFY2(f.shownPreviews().first().endsWith(QStringLiteral(".nsfe")), qPrintable(f.shownPreviews().first()));

    action(f, "actUndoRename")->trigger();
    QTRY_VERIFY(!f.list()->canUndoHeaderEdit());
    QVERIFY(f.platform.messages.isEmpty());
    // The undo restores every file whole, chunk layout included.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ReadBytes(paths.at(i)), before.at(i));

    // "Edit headers" takes auth's limits only where every selected file keeps its texts there.
    for (const bool all : {false, true}) {
        f.listView()->clearSelection();
        // When all is true only rows 0 and 1, the NSFe and NSF2 files, are selected; otherwise the
        // plain NSF is in the selection too.
        if (all) {
            f.listView()->selectionModel()->select(f.listView()->model()->index(0, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
            f.listView()->selectionModel()->select(f.listView()->model()->index(1, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        } else {
            selectAll(f);
        }
        action(f, "actEditHeaders")->trigger();
        QWidget *edit = openDialog(QStringLiteral("frmEditHeaders"));
        QVERIFY(edit);
        auto *artist = edit->findChild<QLineEdit *>(QStringLiteral("txtArtist"));
        retype(artist, longTitle);
        // With the plain file selected the box is capped at 31 characters, so the 40 typed become
        // 31 and the insert is dropped; with only the chunked files both the full text and U+014C
        // are kept.
        artist->insert(QStringLiteral("\u014C"));
        QCOMPARE(artist->text(), all ? longTitle + QStringLiteral("\u014C") : longTitle.left(31));
        // Cancel closes without writing, so the next round starts from the same files.
        QTest::mouseClick(edit->findChild<QPushButton *>(QStringLiteral("cmdCancel")), Qt::LeftButton);
        QTRY_VERIFY(!openDialog(QStringLiteral("frmEditHeaders")));
    }
}

QTEST_MAIN(tst_HeaderEdits)
#include "tst_headeredits.moc"
