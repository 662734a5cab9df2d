/*
 * Tests the file-information dialog of the main window: what it shows from a tune file's header,
 * how its three text boxes limit and filter input, and what Save writes back and refreshes in the
 * list. Each test row gets a fresh DialogHarness from init(), adds files to the harness folder,
 * and opens the dialog with open(), which looks up the controls and keeps them in members. It then
 * drives the dialog with simulated keys and clicks, and checks the file's bytes through field()
 * and fieldOffset() and the list through the harness's cells. Errors are read from
 * m_h->platform.messages, and the tests expect exactly one message on a failure and none on
 * success.
 */
#include "dialogharness.h"
#include "nsf/nsfinfo.h"
#include "nsffixture.h"

#ifdef Q_OS_UNIX
#include "fsfaults.h"
#endif

#include <QClipboard>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

using namespace NsfFixture;

// A QTest test class: each private slot is one test, and a slot ending in _data fills the table of
// rows that QTest feeds, one at a time, to the slot of the same name.
class tst_frmInfo : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, and before each data row of a data-driven one, so no row
    // sees another row's files or dialog.
    void init();
    void cleanup();

    void showsHeader_data();
    void showsHeader();
    void saveFollowsEdits_data();
    void saveFollowsEdits();
    void savesBoxText_data();
    void savesBoxText();
    void fullFieldRoundTrips_data();
    void fullFieldRoundTrips();
    void typingStopsAt31_data();
    void typingStopsAt31();
    void saveChangesOnlyTextFieldsAndRefreshesRow();
    void closingSavesNothing_data();
    void closingSavesNothing();
    void unreadableHeaderShowsNoDialog_data();
    void unreadableHeaderShowsNoDialog();
    void failedSave_data();
    void failedSave();
    void opensOnSelectedCurrentOrFirstRow_data();
    void opensOnSelectedCurrentOrFirstRow();
    void enterPressesFocusedButtonElseClose_data();
    void enterPressesFocusedButtonElseClose();
    void refusesCharactersOutsideCodePage_data();
    void refusesCharactersOutsideCodePage();
    void showsFormAndSongTitles_data();
    void showsFormAndSongTitles();
    void chunkTextsTakeWhatTheFileTakes();

private:
    // Opens the dialog from the toolbar and finds its controls; false when it did not show.
    bool open();
    // Looks a text box up by object name in the open dialog; it needs m_dialog set by open() or
    // the double-click path, and gives null for a name the dialog lacks.
    QLineEdit *box(const QString &name) const { return m_dialog->findChild<QLineEdit *>(name); }
    // Types text as a user would, one key event a character, so that characters outside
    // Latin-1 reach the box too.
    static void type(QLineEdit *box, const QString &text)
    {
        // A character beyond the basic plane is one key press: both halves of its pair at once.
        for (qsizetype i = 0; i < text.size(); ++i) {
            // For "\U0001F3B5" the text holds two QChars, a high then a low surrogate, so length
            // is 2 and both go in one event; a high surrogate at the very end has no partner and
            // is sent alone.
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, length), Qt::NoModifier);
            // Steps over the low half that was just sent; together with the loop's own ++i, the
            // index moves by length.
            i += length - 1;
        }
    }
    // Clears the box first, so its final text is exactly what the box's input rules let through of
    // text, with nothing left from the loaded header.
    static void retype(QLineEdit *box, const QString &text)
    {
        box->clear();
        type(box, text);
    }
    // Takes one of the names in Boxes and gives that box's byte offset in the header; the name
    // must be in Boxes, since its index picks the offset.
    static int fieldOffset(const QString &boxName);
    // Writes the bytes into the temporary folder and lists the file; the listed path, or "".
    QString addBytes(const QString &name, const QByteArray &bytes) const
    {
        // The file goes into the harness's folder; only the name is given.
        const QString file = m_h->path(name);
        // Counts the rows before adding, so the method can tell whether the list took the file.
        const int before = m_h->main->fileList()->count();
        if (!WriteBytes(file, bytes))
            return QString();
        m_h->main->fileList()->AddFileToList(file);
        // Gives the path only when the list grew by exactly one row, so a file the list did not
        // take yields "" just like a failed write.
        return m_h->main->fileList()->count() == before + 1 ? file : QString();
    }

    // Owns the window and the fake platform for one test row; cleanup() destroys it.
    std::unique_ptr<DialogHarness> m_h;
    // A QPointer becomes null once the dialog object is destroyed, which the closing tests wait
    // for with QTRY_VERIFY(!m_dialog).
    QPointer<QDialog> m_dialog;
    // The control pointers below are set by open() and are raw, so they are valid only while
    // m_dialog is non-null.
    QLabel *m_fileName = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_artist = nullptr;
    QLineEdit *m_copyright = nullptr;
    QLabel *m_songs = nullptr;
    QLabel *m_chips = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};

namespace {

// Box names in the order of the offsets in fieldOffset(); the _data slots also loop over it to
// make one row per box.
const QStringList Boxes = {QStringLiteral("txtTitle"), QStringLiteral("txtArtist"), QStringLiteral("txtCopyright")};

// A header with all three text fields and seven songs; chipFlags keeps the default Header gives
// it, and tests that need chips set it themselves.
Header sampleHeader()
{
    Header h;
    h.title = "Alpha";
    h.artist = "Beta";
    h.copyright = "1987 Gamma";
    h.songCount = 7;
    return h;
}

// Cuts one text field, FieldSize bytes from offset, out of a file's bytes; the tests compare it
// with the fixture's Field(...) for the expected text.
QByteArray field(const QByteArray &bytes, int offset)
{
    return bytes.mid(offset, FieldSize);
}

} // namespace

void tst_frmInfo::init()
{
    // QVERIFY inside init() fails the test row before its body runs, so no test body sees an
    // invalid harness.
    m_h = std::make_unique<DialogHarness>();
    QVERIFY(m_h->isValid());
    // The window must be shown and exposed for clicks, focus and key events to reach its widgets.
    m_h->main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_h->main.get()));
}

void tst_frmInfo::cleanup()
{
    m_h.reset();
}

bool tst_frmInfo::open()
{
    // The third toolbar action; its text is checked so that a reordered toolbar fails here and
    // does not open some other dialog.
    QAction *info = m_h->toolbarAction(2);
    if (!info || info->text() != QLatin1String("View information"))
        return false;
    info->trigger();
    // Looks the dialog up by its object name after the action has run.
    m_dialog = DialogHarness::openDialog(QStringLiteral("frmInfo"));
    if (!m_dialog)
        return false;
    m_fileName = m_dialog->findChild<QLabel *>(QStringLiteral("lblFilename"));
    m_title = box(QStringLiteral("txtTitle"));
    m_artist = box(QStringLiteral("txtArtist"));
    m_copyright = box(QStringLiteral("txtCopyright"));
    m_songs = m_dialog->findChild<QLabel *>(QStringLiteral("lblSongs"));
    m_chips = m_dialog->findChild<QLabel *>(QStringLiteral("lblSpecials"));
    m_save = m_dialog->findChild<QPushButton *>(QStringLiteral("cmdSave"));
    m_close = m_dialog->findChild<QPushButton *>(QStringLiteral("cmdOk"));
    // False when any of the eight controls is missing, so a test that calls QVERIFY(open()) can
    // use every member afterwards.
    return m_fileName && m_title && m_artist && m_copyright && m_songs && m_chips && m_save && m_close;
}

int tst_frmInfo::fieldOffset(const QString &boxName)
{
    const int offsets[] = {TitleOffset, ArtistOffset, CopyrightOffset};
    return offsets[Boxes.indexOf(boxName)];
}

void tst_frmInfo::showsHeader_data()
{
    QTest::addColumn<int>("songs");
    QTest::addColumn<int>("chips");
    QTest::addColumn<QString>("chipLine");
    // The chip line joins chip names with no separator: 0x05 sets bits 0 and 2 and gives "Konami
    // VRCVI" then "FDS Sound".
    QTest::newRow("no chip") << 12 << 0x00 << QStringLiteral("Standard");
    QTest::newRow("Sunsoft") << 12 << 0x20 << QStringLiteral("Sunsoft FME-07");
    QTest::newRow("VRC6") << 12 << 0x01 << QStringLiteral("Konami VRCVI");
    QTest::newRow("VRC6 and FDS run together") << 12 << 0x05 << QStringLiteral("Konami VRCVIFDS Sound");
    // Bit 6 alone names no chip, yet the line is empty rather than "Standard", so "Standard" is
    // only for flags equal to zero.
    QTest::newRow("bit 6 alone adds nothing") << 12 << 0x40 << QString();
    QTest::newRow("bits 6 and 7 add nothing") << 12 << 0xC0 << QString();
    // 0xBF sets bits 0 to 5 and bit 7: all six names appear in bit order, and bit 7 adds nothing,
    // just as bit 6 does in the rows above.
    QTest::newRow("every chip, top bit set too")
        << 1 << 0xBF << QStringLiteral("Konami VRCVIKonami VRCVIIFDS SoundMMC5 AudioNamco 106Sunsoft FME-07");
    // The song count is shown as a plain number at both ends of its byte range, 0 and 255.
    QTest::newRow("no songs") << 0 << 0x00 << QStringLiteral("Standard");
    QTest::newRow("most songs") << 255 << 0x00 << QStringLiteral("Standard");
}

void tst_frmInfo::showsHeader()
{
    QFETCH(int, songs);
    QFETCH(int, chips);
    QFETCH(QString, chipLine);
    Header h = sampleHeader();
    h.songCount = songs;
    h.chipFlags = chips;
    // The file sits in a subfolder with a space in its name, so the label is shown to hold only
    // the file name, not the folder.
    QVERIFY(QDir(m_h->path(QString())).mkdir(QStringLiteral("sub folder")));
    QVERIFY(!m_h->addFile(QStringLiteral("sub folder/Some Tune.nsf"), h).isEmpty());

    QVERIFY(open());
    // The main window is disabled while the dialog is open.
    QVERIFY(!m_h->main->isEnabled());
    QCOMPARE(m_fileName->text(), QStringLiteral("Some Tune.nsf"));
    QCOMPARE(m_title->text(), QStringLiteral("Alpha"));
    QCOMPARE(m_artist->text(), QStringLiteral("Beta"));
    QCOMPARE(m_copyright->text(), QStringLiteral("1987 Gamma"));
    QCOMPARE(m_songs->text(), QString::number(songs));
    QCOMPARE(m_chips->text(), chipLine);
    // Nothing has been edited yet, so Save starts disabled.
    QVERIFY(!m_save->isEnabled());
}

void tst_frmInfo::saveFollowsEdits_data()
{
    QTest::addColumn<QString>("boxName");
    for (const QString &name : Boxes)
        QTest::newRow(qPrintable(name)) << name;
}

void tst_frmInfo::saveFollowsEdits()
{
    QFETCH(QString, boxName);
    QVERIFY(!m_h->addFile(QStringLiteral("tune.nsf"), sampleHeader()).isEmpty());

    QVERIFY(open());
    QLineEdit *edited = box(boxName);
    QVERIFY(!m_save->isEnabled());
    // One character typed is enough to enable Save.
    type(edited, QStringLiteral("x"));
    QVERIFY(m_save->isEnabled());
    QTest::mouseClick(m_save, Qt::LeftButton);
    QVERIFY(m_h->platform.messages.isEmpty());
    // A save with no error leaves the dialog open with Save disabled again, because the boxes now
    // match the file.
    QVERIFY(!m_save->isEnabled());
    QVERIFY(m_dialog && m_dialog->isVisible());
    // Deleting the typed character makes the text differ from what was just saved, so Save comes
    // back.
    QTest::keyClick(edited, Qt::Key_Backspace);
    QVERIFY(m_save->isEnabled());
}

void tst_frmInfo::savesBoxText_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("written");

    struct Case
    {
        const char *name;
        QString typed;
        QString shown;
        QByteArray written;
    };
    const Case cases[] = {
        {"lone question mark", QStringLiteral("?"), QStringLiteral("<?>"), "<?>"},
        {"two question marks", QStringLiteral("??"), QStringLiteral("??"), "??"},
        {"empty", QString(), QStringLiteral("<?>"), "<?>"},
        {"only spaces", QStringLiteral("   "), QStringLiteral("<?>"), "<?>"},
        {"question mark and trailing space", QStringLiteral("? "), QStringLiteral("<?>"), "<?>"},
        {"leading space and question mark", QStringLiteral(" ?"), QStringLiteral(" ?"), " ?"},
        {"trailing spaces", QStringLiteral("Song   "), QStringLiteral("Song"), "Song"},
        {"leading spaces", QStringLiteral("  Song"), QStringLiteral("  Song"), "  Song"},
        {"inner spaces kept", QStringLiteral("A  B "), QStringLiteral("A  B"), "A  B"},
        {"code page characters", QStringLiteral("Caf\u00E9 \u20AC\u0178"), QStringLiteral("Caf\u00E9 \u20AC\u0178"),
         "Caf\xE9 \x80\x9F"},
        {"31 characters", QString(31, QLatin1Char('w')), QString(31, QLatin1Char('w')), QByteArray(31, 'w')},
    };
    // Every case for every box: 3 boxes times 11 cases gives 33 rows.
    for (const QString &name : Boxes) {
        for (const Case &c : cases)
            QTest::addRow("%s, %s", qPrintable(name), c.name) << name << c.typed << c.shown << c.written;
    }
}

void tst_frmInfo::savesBoxText()
{
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QByteArray, written);
    const QString file = m_h->addFile(QStringLiteral("tune.nsf"), sampleHeader());
    QVERIFY(!file.isEmpty());
    const QByteArray before = ReadBytes(file);

    QVERIFY(open());
    retype(box(boxName), typed);
    // The box accepts the typed text unchanged; any trimming or "<?>" happens only on Save.
    QCOMPARE(box(boxName)->text(), typed);
    QVERIFY(m_save->isEnabled());
    QTest::mouseClick(m_save, Qt::LeftButton);

    QVERIFY(m_h->platform.messages.isEmpty());
    // After Save the box shows the text as written, for example "Song   " becomes "Song".
    QCOMPARE(box(boxName)->text(), shown);
    QVERIFY(!m_save->isEnabled());
    const QByteArray after = ReadBytes(file);
    // Saving rewrites fields in place: the file keeps its size and the other two fields keep their
    // bytes.
    QCOMPARE(after.size(), before.size());
    for (const QString &name : Boxes) {
        const int offset = fieldOffset(name);
        QCOMPARE(field(after, offset), name == boxName ? Field(written) : field(before, offset));
    }
}

void tst_frmInfo::fullFieldRoundTrips_data()
{
    QTest::addColumn<QString>("boxName");
    for (const QString &name : Boxes)
        QTest::newRow(qPrintable(name)) << name;
}

void tst_frmInfo::fullFieldRoundTrips()
{
    QFETCH(QString, boxName);
    // 32 letters with no terminating zero fill the field to its last byte.
    const QByteArray full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    QCOMPARE(full.size(), FieldSize);
    const int offset = fieldOffset(boxName);
    QByteArray bytes = HeaderBytes(sampleHeader());
    bytes.replace(offset, FieldSize, full);
    const QString file = m_h->path(QStringLiteral("full.nsf"));
    QVERIFY(WriteBytes(file, bytes));
    m_h->main->fileList()->AddFileToList(file);

    QVERIFY(open());
    QLineEdit *fullBox = box(boxName);
    // A field with no zero byte is read in full, all 32 characters.
    QCOMPARE(fullBox->text(), QString::fromLatin1(full));

    // The typing limit holds for a box that is already over it.
    fullBox->end(false);
    type(fullBox, QStringLiteral("x"));
    QCOMPARE(fullBox->text(), QString::fromLatin1(full));
    // The refused key changed nothing, so Save stays disabled.
    QVERIFY(!m_save->isEnabled());

    const QString otherName = Boxes.at((Boxes.indexOf(boxName) + 1) % Boxes.size());
    retype(box(otherName), QStringLiteral("Other"));
    QTest::mouseClick(m_save, Qt::LeftButton);
    QVERIFY(m_h->platform.messages.isEmpty());
    QCOMPARE(fullBox->text(), QString::fromLatin1(full));
    const QByteArray after = ReadBytes(file);
    // Saving another box leaves the full 32-byte field as it was.
    QCOMPARE(field(after, offset), full);
    QCOMPARE(field(after, fieldOffset(otherName)), Field("Other"));

    // Once shortened, typing cannot make it whole again.
    QTest::keyClick(fullBox, Qt::Key_Backspace);
    // Backspace removes one character and leaves 31.
    QCOMPARE(fullBox->text(), QString::fromLatin1(full.left(31)));
    type(fullBox, QStringLiteral("5"));
    // 31 characters is the typing limit, so the 32nd is refused even though the file once held 32.
    QCOMPARE(fullBox->text(), QString::fromLatin1(full.left(31)));
}

void tst_frmInfo::typingStopsAt31_data()
{
    QTest::addColumn<QString>("boxName");
    for (const QString &name : Boxes)
        QTest::newRow(qPrintable(name)) << name;
}

void tst_frmInfo::typingStopsAt31()
{
    QFETCH(QString, boxName);
    QVERIFY(!m_h->addFile(QStringLiteral("tune.nsf"), sampleHeader()).isEmpty());

    QVERIFY(open());
    const QString forty = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    QLineEdit *edited = box(boxName);
    edited->clear();
    // keyClicks sends all 40 characters; only the first 31 stay.
    QTest::keyClicks(edited, forty);
    QCOMPARE(edited->text(), forty.left(31));
}

void tst_frmInfo::saveChangesOnlyTextFieldsAndRefreshesRow()
{
    // %T, %A and %S take title, artist and song count; %F adds "- (name)" for each chip, so row 1
    // starts as "Alpha - Beta [7]- (Konami VRCVI)- (FDS Sound).nsf".
    m_h->main->settings().RenameFormat = QStringLiteral("%T - %A [%S]%F.nsf");
    Header h = sampleHeader();
    h.chipFlags = 0x05;
    const QString before0 = m_h->addFile(QStringLiteral("first.nsf"), sampleHeader());
    // Only the middle file has chips and tune data after its header, so the bytes after the text
    // fields are worth comparing.
    const QString file = m_h->addFile(QStringLiteral("Target Tune.nsf"), h, TuneData(300));
    const QString before2 = m_h->addFile(QStringLiteral("last.nsf"), sampleHeader());
    QVERIFY(!before0.isEmpty() && !file.isEmpty() && !before2.isEmpty());
    const QStringList paths = m_h->main->fileList()->paths();
    const QString preview0 = m_h->cell(0, 1);
    const QString preview2 = m_h->cell(2, 1);
    QCOMPARE(m_h->cell(1, 1), QStringLiteral("Alpha - Beta [7]- (Konami VRCVI)- (FDS Sound).nsf"));
    // Makes the middle row current, so the dialog opens on that file.
    m_h->listView()->setCurrentIndex(m_h->model()->index(1, 0));

    QVERIFY(open());
    QCOMPARE(m_fileName->text(), QStringLiteral("Target Tune.nsf"));
    retype(m_title, QStringLiteral("New Title"));
    retype(m_artist, QStringLiteral("New Artist"));
    retype(m_copyright, QStringLiteral("New Copyright"));
    // The song count changes behind the dialog's back: the row must show the header as read
    // back after the write, not what the dialog loaded.
    QByteArray onDisk = ReadBytes(file);
    // Byte 6 holds the song count that appears as %S in the name: 9 here, against the 7 the dialog
    // loaded.
    onDisk[6] = char(9);
    QVERIFY(WriteBytes(file, onDisk));
    const QString status = m_h->main->statusText();

    QTest::mouseClick(m_save, Qt::LeftButton);
    QVERIFY(m_h->platform.messages.isEmpty());

    const QByteArray after = ReadBytes(file);
    QCOMPARE(after.size(), onDisk.size());
    // Only the text fields change: the bytes before the title, including the changed count, and
    // everything from TextFieldsEnd onwards match the file as it was just before Save.
    QCOMPARE(after.left(TitleOffset), onDisk.left(TitleOffset));
    QCOMPARE(after.mid(TextFieldsEnd), onDisk.mid(TextFieldsEnd));
    QCOMPARE(field(after, TitleOffset), Field("New Title"));
    QCOMPARE(field(after, ArtistOffset), Field("New Artist"));
    QCOMPARE(field(after, CopyrightOffset), Field("New Copyright"));

    // The list keeps the same paths in the same order, and the file name in column 0 stays the
    // same.
    QCOMPARE(m_h->main->fileList()->paths(), paths);
    QCOMPARE(m_h->cell(1, 0), QStringLiteral("Target Tune.nsf"));
    // Column 1 is rebuilt from the header read back after the write, so it shows "[9]" rather than
    // the loaded 7.
    QCOMPARE(m_h->cell(1, 1), QStringLiteral("New Title - New Artist [9]- (Konami VRCVI)- (FDS Sound).nsf"));
    QCOMPARE(m_h->cell(0, 1), preview0);
    QCOMPARE(m_h->cell(2, 1), preview2);
    QCOMPARE(m_h->main->statusText(), status);
    QVERIFY(m_dialog && m_dialog->isVisible());
    QVERIFY(!m_h->main->isEnabled());
    // What was loaded stays on show.
    QCOMPARE(m_songs->text(), QStringLiteral("7"));
}

void tst_frmInfo::closingSavesNothing_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("how");
    for (const QString &name : Boxes)
        QTest::addRow("Enter in %s", qPrintable(name)) << name << QStringLiteral("enter");
    QTest::newRow("Escape") << QStringLiteral("txtTitle") << QStringLiteral("escape");
    QTest::newRow("Close button") << QStringLiteral("txtTitle") << QStringLiteral("close button");
    QTest::newRow("close box") << QStringLiteral("txtTitle") << QStringLiteral("close box");
}

void tst_frmInfo::closingSavesNothing()
{
    QFETCH(QString, boxName);
    QFETCH(QString, how);
    const QString file = m_h->addFile(QStringLiteral("tune.nsf"), sampleHeader());
    QVERIFY(!file.isEmpty());
    const QByteArray before = ReadBytes(file);
    const QString preview = m_h->cell(0, 1);

    QVERIFY(open());
    QVERIFY(!m_h->main->isEnabled());
    QLineEdit *edited = box(boxName);
    retype(edited, QStringLiteral("Unsaved"));
    if (how == QLatin1String("enter"))
        QTest::keyClick(edited, Qt::Key_Return);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(edited, Qt::Key_Escape);
    else if (how == QLatin1String("close button"))
        QTest::mouseClick(m_close, Qt::LeftButton);
    else
        m_dialog->close();

    // Waits, processing events, until the dialog object has been destroyed.
    QTRY_VERIFY(!m_dialog);
    QVERIFY(m_h->main->isEnabled());
    QVERIFY(m_h->platform.messages.isEmpty());
    // None of the four ways writes the typed "Unsaved" or changes the row's preview.
    QCOMPARE(ReadBytes(file), before);
    QCOMPARE(m_h->cell(0, 1), preview);
}

void tst_frmInfo::unreadableHeaderShowsNoDialog_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("deleted") << QStringLiteral("deleted");
    QTest::newRow("not an NSF file any more") << QStringLiteral("not nsf");
    QTest::newRow("cut short") << QStringLiteral("short");
}

void tst_frmInfo::unreadableHeaderShowsNoDialog()
{
    QFETCH(QString, fault);
    const QString file = m_h->addFile(QStringLiteral("tune.nsf"), sampleHeader());
    QVERIFY(!file.isEmpty());
    const QStringList paths = m_h->main->fileList()->paths();
    const QString status = m_h->main->statusText();
    // The fault comes after the file is listed: removed, overwritten with 400 bytes of tune data,
    // or cut to its first 0x40 bytes.
    if (fault == QLatin1String("deleted"))
        QVERIFY(QFile::remove(file));
    else if (fault == QLatin1String("not nsf"))
        QVERIFY(WriteBytes(file, TuneData(400)));
    else
        QVERIFY(WriteBytes(file, ReadBytes(file).left(0x40)));
    bool dialogShownAtMessage = false;
    // Runs when the error is shown and notes whether the dialog exists at that moment, so the test
    // can tell that the error comes first and no dialog is made at all.
    m_h->platform.onShowError = [&dialogShownAtMessage](const FakePlatform::Message &) {
        dialogShownAtMessage = DialogHarness::openDialog(QStringLiteral("frmInfo")) != nullptr;
    };

    QVERIFY(!open());
    QCOMPARE(m_h->platform.messages.size(), 1);
    QCOMPARE(m_h->platform.messages.at(0).text, QStringLiteral("Unable to show info..."));
    QCOMPARE(m_h->platform.messages.at(0).title, QStringLiteral("Error"));
    QVERIFY(!dialogShownAtMessage);
    // Lets any queued events run, so a dialog shown late would still be caught.
    QCoreApplication::processEvents();
    QVERIFY(!DialogHarness::openDialog(QStringLiteral("frmInfo")));
    QVERIFY(m_h->main->isEnabled());
    // A header that cannot be read leaves the list, the row count and the status line unchanged.
    QCOMPARE(m_h->main->fileList()->paths(), paths);
    QCOMPARE(m_h->model()->rowCount(), 1);
    QCOMPARE(m_h->main->statusText(), status);
}

void tst_frmInfo::failedSave_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("stillReads"); // the row stays and the dialog stays open
    QTest::addColumn<QString>("reason");
    QTest::newRow("deleted") << "deleted" << false << "the file is gone (moved or deleted)";
    QTest::newRow("made read-only") << "read-only" << true << "access denied (the file is read-only or in use)";
    QTest::newRow("overwritten with other bytes") << "not nsf" << false << "not an NSF file (no complete NSF header)";
    QTest::newRow("renamed") << "renamed" << false << "the file is gone (moved or deleted)";
    QTest::newRow("character outside the code page set") << "set U+0100" << true << "a text does not fit the header";
    QTest::newRow("replaced by another NSF file") << "replaced" << true << "the file was replaced since it was read";
}

// A save that fails says why. A file that still reads keeps its row, read back, and the dialog
// stays open with what was typed; a file that no longer reads leaves the list, and the status line
// counts again. Nothing is written either way.
void tst_frmInfo::failedSave()
{
    QFETCH(QString, fault);
    QFETCH(bool, stillReads);
    QFETCH(QString, reason);
    const QString first = m_h->addFile(QStringLiteral("first.nsf"), sampleHeader());
    const QString file = m_h->addFile(QStringLiteral("middle.nsf"), sampleHeader(), TuneData(64));
    const QString last = m_h->addFile(QStringLiteral("last.nsf"), sampleHeader());
    QVERIFY(!first.isEmpty() && !file.isEmpty() && !last.isEmpty());
    const QString status = m_h->main->statusText();
    m_h->listView()->setCurrentIndex(m_h->model()->index(1, 0));

    QVERIFY(open());
    QCOMPARE(m_fileName->text(), QStringLiteral("middle.nsf"));
    retype(m_title, QStringLiteral("New Title"));
    // The renamed case moves the bytes to "Middle.nsf", so the check that nothing was written
    // reads from there.
    QString changed = file; // where the file's bytes are to be found afterwards
#ifdef Q_OS_UNIX
    // Set up only for the read-only case, on Unix, where the harness has to make permission bits
    // apply.
    std::optional<FsFaults::ObeyPermissionBits> obey;
#endif
    if (fault == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(file));
    } else if (fault == QLatin1String("read-only")) {
#ifdef Q_OS_UNIX
        obey.emplace();
        // When the harness cannot make the permission bits apply, this row is skipped rather than
        // failed.
        if (!obey->works())
            QSKIP("cannot make root obey permission bits here");
#endif
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (fault == QLatin1String("not nsf")) {
        // Another 400 bytes of tune data, not the ones the file was created with.
        QVERIFY(WriteBytes(file, TuneData(400, 1)));
    } else if (fault == QLatin1String("renamed")) {
        changed = m_h->path(QStringLiteral("Middle.nsf"));
        QVERIFY(QFile::rename(file, changed));
    } else if (fault == QLatin1String("replaced")) {
        Header other = sampleHeader();
        other.title = "Another File";
        const QString elsewhere = m_h->path(QStringLiteral("other.tmp"));
        // A complete tune file with another title takes the old file's place under the same path.
        QVERIFY(WriteNsf(elsewhere, other, TuneData(32, 7)));
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(elsewhere, file));
    } else {
        // Not typed: the box refuses such a character as it is typed or pasted.
        m_artist->setText(QStringLiteral("Caf\u00E9 \u0100"));
    }
    // Read after the fault, so the comparison after Save shows that the failed save wrote nothing.
    const QByteArray before = ReadBytes(changed);

    QTest::mouseClick(m_save, Qt::LeftButton);
#ifdef Q_OS_UNIX
    // Undoes the permission arrangement right after the click, before any of the checks below can
    // return early.
    obey.reset();
#endif

    QCOMPARE(m_h->platform.messages.size(), 1);
    QCOMPARE(m_h->platform.messages.at(0).text,
             QStringLiteral("Failed to save file...\n\nmiddle.nsf: ") + reason);
    QCOMPARE(m_h->platform.messages.at(0).title, QStringLiteral("Error"));
    QCOMPARE(ReadBytes(changed), before);
    if (stillReads) {
        QCOMPARE(m_h->main->fileList()->paths(), QStringList({first, file, last}));
        // The row is read back even though the save failed, so the replaced file's own title
        // appears.
        QCOMPARE(m_h->cell(1, 1), fault == QLatin1String("replaced") ? QStringLiteral("Another File .nsf")
                                                                      : QStringLiteral("Alpha .nsf"));
        QVERIFY(m_dialog && m_dialog->isVisible());
        QCOMPARE(m_title->text(), QStringLiteral("New Title"));
        // The typed title is kept and Save stays enabled, so the user can try again.
        QVERIFY(m_save->isEnabled());
        QVERIFY(!m_h->main->isEnabled());
        QCOMPARE(m_h->main->statusText(), status);
        return;
    }
    // Files that no longer read are taken out of the list; the rows on either side stay, in order.
    QCOMPARE(m_h->main->fileList()->paths(), QStringList({first, last}));
    QCOMPARE(m_h->model()->rowCount(), 2);
    QCOMPARE(m_h->cell(0, 0), QStringLiteral("first.nsf"));
    QCOMPARE(m_h->cell(1, 0), QStringLiteral("last.nsf"));
    QTRY_VERIFY(!m_dialog);
    QVERIFY(m_h->main->isEnabled());
    // The status line counts the rows again: three became two.
    QCOMPARE(m_h->main->statusText(), QStringLiteral("Showing 2 file(s)"));
}

void tst_frmInfo::opensOnSelectedCurrentOrFirstRow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("current");    // -1: no current row
    QTest::addColumn<int>("clickedRow"); // for a double-click; -1: below the rows
    QTest::addColumn<QList<int>>("shows");

    const QString action = QStringLiteral("action");
    const QString dblclick = QStringLiteral("double-click");
    // Rules encoded here: the current row wins when it is selected or nothing is selected; the
    // first row is used when nothing is selected and there is no current row; with a selection
    // that leaves out the current row, either selected row is accepted.
    QTest::newRow("toolbar, nothing selected, current row") << action << QList<int>() << 2 << -1 << QList<int>{2};
    QTest::newRow("toolbar, nothing selected, no current row") << action << QList<int>() << -1 << -1 << QList<int>{0};
    QTest::newRow("toolbar, one selected") << action << QList<int>{1} << 1 << -1 << QList<int>{1};
    QTest::newRow("toolbar, selected rows, current among them")
        << action << QList<int>{1, 3} << 3 << -1 << QList<int>{3};
    QTest::newRow("toolbar, selected rows, current elsewhere")
        << action << QList<int>{1, 2} << 3 << -1 << QList<int>{1, 2};
    // A double-click on a row opens that row whatever is selected; one below the rows falls back
    // to the current or the first row.
    QTest::newRow("double-click on a row") << dblclick << QList<int>() << -1 << 2 << QList<int>{2};
    QTest::newRow("double-click on a row, another selected") << dblclick << QList<int>{0} << 0 << 3 << QList<int>{3};
    QTest::newRow("double-click below the rows, current row") << dblclick << QList<int>() << 2 << -1 << QList<int>{2};
    QTest::newRow("double-click below the rows, no current row")
        << dblclick << QList<int>() << -1 << -1 << QList<int>{0};
}

void tst_frmInfo::opensOnSelectedCurrentOrFirstRow()
{
    QFETCH(QString, how);
    QFETCH(QList<int>, selected);
    QFETCH(int, current);
    QFETCH(int, clickedRow);
    QFETCH(QList<int>, shows);
    QStringList files;
    // Four files, each with its own title "Song N", so the shown row can be identified by file
    // name and title.
    for (int i = 0; i < 4; ++i) {
        Header h = sampleHeader();
        h.title = "Song " + QByteArray::number(i);
        files.append(m_h->addFile(QStringLiteral("song%1.nsf").arg(i), h));
        QVERIFY(!files.last().isEmpty());
    }
    QTreeView *view = m_h->listView();
    QItemSelectionModel *selection = view->selectionModel();
    selection->clear();
    if (current >= 0)
        selection->setCurrentIndex(m_h->model()->index(current, 0), QItemSelectionModel::NoUpdate);
    for (const int row : selected)
        selection->select(m_h->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Guards the setup: the selection holds exactly the rows asked for.
    QCOMPARE(selection->selectedRows().size(), selected.size());

    if (how == QLatin1String("action")) {
        QVERIFY(open());
    } else {
        // Near the bottom of the viewport, below four rows; the QCOMPARE on indexAt confirms no
        // row is there, since an invalid index has row -1.
        QPoint point(view->viewport()->width() / 2, view->viewport()->height() - 4);
        if (clickedRow >= 0)
            point = view->visualRect(m_h->model()->index(clickedRow, 0)).center();
        QCOMPARE(view->indexAt(point).row(), clickedRow);
        m_h->doubleClickList(point);
        // open() is not used on this path, so only the three controls the checks below need are
        // looked up.
        m_dialog = DialogHarness::openDialog(QStringLiteral("frmInfo"));
        QVERIFY(m_dialog);
        m_fileName = m_dialog->findChild<QLabel *>(QStringLiteral("lblFilename"));
        m_title = box(QStringLiteral("txtTitle"));
        m_save = m_dialog->findChild<QPushButton *>(QStringLiteral("cmdSave"));
        QVERIFY(m_fileName && m_title && m_save);
    }

    int shown = -1;
    for (int i = 0; i < files.size(); ++i) {
        if (m_fileName->text() == QStringLiteral("song%1.nsf").arg(i))
            shown = i;
    }
    // Fails with the shown file name when it is not one of the accepted rows.
    QVERIFY2(shows.contains(shown), qPrintable(m_fileName->text()));
    QCOMPARE(m_title->text(), QStringLiteral("Song %1").arg(shown));

    // Save writes to the file on show and refreshes its row only.
    QList<QByteArray> before;
    QStringList previews;
    for (int i = 0; i < files.size(); ++i) {
        before.append(ReadBytes(files.at(i)));
        previews.append(m_h->cell(i, 1));
    }
    retype(m_title, QStringLiteral("Edited"));
    QTest::mouseClick(m_save, Qt::LeftButton);
    QVERIFY(m_h->platform.messages.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray after = ReadBytes(files.at(i));
        if (i == shown) {
            QCOMPARE(field(after, TitleOffset), Field("Edited"));
            // Only the file on show is written, and only its row's name preview changes.
            QCOMPARE(m_h->cell(i, 1), QStringLiteral("Edited .nsf"));
        } else {
            QCOMPARE(after, before.at(i));
            QCOMPARE(m_h->cell(i, 1), previews.at(i));
        }
    }
}

void tst_frmInfo::enterPressesFocusedButtonElseClose_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("closed");
    // Enter on a focused Save saves and keeps the dialog open; on Close, or in a text box, it
    // closes without saving.
    QTest::newRow("Save") << QStringLiteral("cmdSave") << true << false;
    QTest::newRow("Close") << QStringLiteral("cmdOk") << false << true;
    for (const QString &name : Boxes)
        QTest::newRow(qPrintable(name)) << name << false << true;
}

// Enter presses the button that has the focus; in a text box, the default button (Close).
void tst_frmInfo::enterPressesFocusedButtonElseClose()
{
    QFETCH(QString, focused);
    QFETCH(bool, saved);
    QFETCH(bool, closed);
    const QString file = m_h->addFile(QStringLiteral("tune.nsf"), sampleHeader());
    QVERIFY(!file.isEmpty());

    QVERIFY(open());
    retype(m_title, QStringLiteral("Edited"));
    QVERIFY(m_save->isEnabled());
    DialogHarness::pressEnterOn(m_dialog, focused);
    // Failures inside the harness helper end only that helper, so the test must stop here itself.
    if (QTest::currentTestFailed())
        return;

    // The file holds "Edited" only in the Save row; in the other rows it still holds "Alpha".
    QCOMPARE(field(ReadBytes(file), TitleOffset), Field(saved ? "Edited" : "Alpha"));
    if (closed) {
        QTRY_VERIFY(!m_dialog);
        QVERIFY(m_h->main->isEnabled());
    } else {
        // Lets any queued close run before checking that the dialog is still open.
        QCoreApplication::processEvents();
        QVERIFY(m_dialog && m_dialog->isVisible());
        // A save made through Enter disables Save, as a click does.
        QVERIFY(!m_save->isEnabled());
    }
    QVERIFY(m_h->platform.messages.isEmpty());
}

void tst_frmInfo::refusesCharactersOutsideCodePage_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("why"); // part of the box's tool tip; empty: nothing refused
    // Start from "Ab"; the header's code page is Windows-1252.
    const QString ab = QStringLiteral("Ab");
    const QString none;
    QTest::newRow("typed Greek letter") << QStringLiteral("txtTitle") << QStringLiteral("type")
                                        << QStringLiteral("\u03A9") << ab << QByteArray("Ab")
                                        << QStringLiteral("\u201C\u03A9\u201D: only the characters of Windows-1252");
    QTest::newRow("typed CJK letter") << QStringLiteral("txtArtist") << QStringLiteral("type")
                                      << QStringLiteral("\u97F3") << ab << QByteArray("Ab")
                                      << QStringLiteral("\u201C\u97F3\u201D");
    // The emoji is two UTF-16 units but is sent as one key press by type(), so the whole character
    // is refused and none of it is left behind.
    QTest::newRow("typed emoji") << QStringLiteral("txtCopyright") << QStringLiteral("type")
                                 << QStringLiteral("\U0001F3B5") << ab << QByteArray("Ab")
                                 << QStringLiteral("\u201C\U0001F3B5\u201D");
    // One character outside the code page refuses the whole paste: "x" and "y" are not inserted
    // either, and the tool tip names U+0100.
    QTest::newRow("pasted text with one") << QStringLiteral("txtTitle") << QStringLiteral("paste")
                                          << QStringLiteral("x\u0100y") << ab << QByteArray("Ab")
                                          << QStringLiteral("\u201C\u0100\u201D");
    // A tab is refused as a control character, again for the whole paste.
    QTest::newRow("pasted text with a tab") << QStringLiteral("txtArtist") << QStringLiteral("paste")
                                            << QStringLiteral("x\ty") << ab << QByteArray("Ab")
                                            << QStringLiteral("control characters");
    // € is in Windows-1252 and is written as the single byte 0x80; no tool tip is set.
    QTest::newRow("typed euro sign is in the code page")
        << QStringLiteral("txtArtist") << QStringLiteral("type") << QStringLiteral("\u20AC")
        << QStringLiteral("Ab\u20AC") << QByteArray("Ab\x80") << none;
    QTest::newRow("pasted Latin-1 text") << QStringLiteral("txtCopyright") << QStringLiteral("paste")
                                         << QStringLiteral("\u00E9t\u00E9") << QStringLiteral("Ab\u00E9t\u00E9")
                                         << QByteArray("Ab\xE9t\xE9") << none;
}

// What cannot be written is refused as it is typed or pasted, so that Save keeps the row and
// writes what the box shows.
void tst_frmInfo::refusesCharactersOutsideCodePage()
{
    QFETCH(QString, boxName);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(QByteArray, written);
    QFETCH(QString, why);
    const QString file = m_h->addFile(QStringLiteral("tune.nsf"), sampleHeader());
    QVERIFY(!file.isEmpty());

    QVERIFY(open());
    QLineEdit *edited = box(boxName);
    retype(edited, QStringLiteral("Ab"));
    if (how == QLatin1String("paste")) {
        // Pastes through the system clipboard, the same way a user's paste reaches the box.
        QApplication::clipboard()->setText(input);
        edited->paste();
    } else {
        type(edited, input);
    }
    QCOMPARE(edited->text(), expected);
    // Refused, but not silently: the box says why, without a box of its own.
    if (why.isEmpty())
        QVERIFY(edited->toolTip().isEmpty());
    else
        QVERIFY2(edited->toolTip().contains(why), qPrintable(edited->toolTip()));

    QTest::mouseClick(m_save, Qt::LeftButton);
    // The refused input never reaches Save: no error, the row stays, and the field holds what the
    // box shows.
    QVERIFY(m_h->platform.messages.isEmpty());
    QCOMPARE(m_h->main->fileList()->paths(), QStringList{file});
    QCOMPARE(field(ReadBytes(file), fieldOffset(boxName)), Field(written));
}

void tst_frmInfo::showsFormAndSongTitles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("titles"); // as the list shows them; empty: no list

    // Song titles in a tlbl chunk: the second is "Café" in UTF-8 bytes, and the third is empty,
    // which shows as "3. " with its number only.
    const QByteArray labels = ChunkBytes("tlbl", Texts({"Opening", "Caf\xC3\xA9", ""}));
    QTest::newRow("NSF") << HeaderBytes(sampleHeader()) + TuneData(100) << "NSF" << QStringList();
    QTest::newRow("NSF2 without chunks") << Nsf2(QByteArray()) << "NSF2" << QStringList();
    QTest::newRow("NSF2 with tlbl and auth") << Nsf2(labels + ChunkBytes("auth", Texts({"A", "B", "C"})) + NendChunk())
                                             << "NSF2" << QStringList{"1. Opening", "2. Café", "3. "};
    QTest::newRow("NSFe with tlbl") << PlayableNsfe({"A", "B", "C"}, 0, 3, {"Opening", "Boss", "Ending"}) << "NSFe"
                                    << QStringList{"1. Opening", "2. Boss", "3. Ending"};
    QTest::newRow("NSFe without tlbl") << PlayableNsfe({"A", "B", "C"}) << "NSFe" << QStringList();
}

// The form beside the song count, and the song titles in a list of their own below everything
// else; every control the dialog always had stays where it was.
void tst_frmInfo::showsFormAndSongTitles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, form);
    QFETCH(QStringList, titles);
    // The plain file is row 0 and the tested file row 1; the plain file's dialog is the layout the
    // other dialog is checked against.
    QVERIFY(!m_h->addFile(QStringLiteral("plain.nsf"), sampleHeader()).isEmpty());
    QVERIFY(!addBytes(QStringLiteral("tune.nsfe"), file).isEmpty());

    // Where a plain NSF file's dialog has its controls.
    QVERIFY(open());
    QMap<QString, QRect> places;
    // Records the geometry of each named child, skipping Qt's own "qt_" children, to check later
    // that nothing moved.
    for (const QWidget *control : m_dialog->findChildren<QWidget *>()) {
        if (!control->objectName().isEmpty() && !control->objectName().startsWith(QLatin1String("qt_")))
            places.insert(control->objectName(), control->geometry());
    }
    const QSize plainSize = m_dialog->size();
    QVERIFY(places.contains(QStringLiteral("lblSongs")) && places.contains(QStringLiteral("cmdOk")));
    m_close->click();
    // Waits until the first dialog is gone before opening the second, so openDialog finds the new
    // one.
    QTRY_VERIFY(!DialogHarness::openDialog(QStringLiteral("frmInfo")));

    m_h->listView()->setCurrentIndex(m_h->model()->index(1, 0));
    QVERIFY(open());
    auto *formLabel = m_dialog->findChild<QLabel *>(QStringLiteral("lblForm"));
    QVERIFY(formLabel);
    QCOMPARE(formLabel->text(), form);
    QVERIFY(formLabel->isVisible());
    // Beside the count, on its line, and no further right than the controls below it.
    QCOMPARE(formLabel->geometry().top(), m_songs->geometry().top());
    QVERIFY(formLabel->geometry().right() <= m_chips->geometry().right());
    // The song count's text ends before the form label begins, so the two do not overlap.
    QVERIFY(m_songs->fontMetrics().horizontalAdvance(m_songs->text()) <
            formLabel->geometry().left() - m_songs->geometry().left());
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        const QWidget *control = m_dialog->findChild<QWidget *>(it.key());
        // Each control that the plain dialog has keeps its exact geometry; a missing control fails
        // with its name.
        QVERIFY2(control && control->geometry() == it.value(), qPrintable(it.key()));
    }
    // The form label adds no width: the dialog is exactly as wide as the plain one.
    QCOMPARE(m_dialog->width(), plainSize.width());

    auto *list = m_dialog->findChild<QListWidget *>(QStringLiteral("lstSongTitles"));
    if (titles.isEmpty()) {
        QVERIFY(!list);
        // Without song titles there is no list at all and the dialog keeps the plain size.
        QCOMPARE(m_dialog->size(), plainSize);
        return;
    }
    QVERIFY(list);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->item(i)->text());
    QCOMPARE(shown, titles);
    // The titles are shown read-only.
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(list->isVisible());
    // The list sits below the Close button, inside the dialog, and makes the dialog taller.
    QVERIFY(list->geometry().top() > m_close->geometry().bottom());
    QVERIFY(m_dialog->rect().contains(list->geometry()));
    QVERIFY(m_dialog->height() > plainSize.height());
}

// An NSFe file's boxes take what its auth chunk takes, and Save writes it there: the row's new
// name keeps the NSFe extension.
void tst_frmInfo::chunkTextsTakeWhatTheFileTakes()
{
    // The format ends in ".nsf", yet the preview of an NSFe file ends in ".nsfe" both before and
    // after the save.
    m_h->main->settings().RenameFormat = QStringLiteral("%T.nsf");
    const QString file =
        addBytes(QStringLiteral("tune.nsf"), PlayableNsfe({"Old", "Old artist", "Old copyright", "Ripper"}));
    QVERIFY(!file.isEmpty());
    QCOMPARE(m_h->cell(0, 1), QStringLiteral("Old.nsfe"));
    QVERIFY(open());

    const QString okami = QStringLiteral("\u014Ckami \u266A \U0001F3B5");
    // Characters outside Windows-1252, the emoji included, are taken here without a tool tip,
    // unlike in a plain NSF header.
    retype(m_title, okami);
    QCOMPARE(m_title->text(), okami);
    QVERIFY(m_title->toolTip().isEmpty());
    const QString forty = QString(40, QLatin1Char('a'));
    // 40 characters go past the 31-character limit of a plain header field.
    retype(m_artist, forty);
    QCOMPARE(m_artist->text(), forty);

    // 255 bytes at most, and no control characters, each refused with its reason.
    m_copyright->setText(QString(255, QLatin1Char('c')));
    type(m_copyright, QStringLiteral("c"));
    QCOMPARE(m_copyright->text(), QString(255, QLatin1Char('c')));
    QVERIFY2(m_copyright->toolTip().contains(QStringLiteral("255")), qPrintable(m_copyright->toolTip()));
    retype(m_copyright, QStringLiteral("(c)"));
    QApplication::clipboard()->setText(QStringLiteral("x\ty"));
    // The pasted tab is refused, so the box keeps "(c)", and the tool tip names control
    // characters.
    m_copyright->paste();
    QCOMPARE(m_copyright->text(), QStringLiteral("(c)"));
    QVERIFY2(m_copyright->toolTip().contains(QStringLiteral("control character")), qPrintable(m_copyright->toolTip()));

    QTest::mouseClick(m_save, Qt::LeftButton);
    QVERIFY(m_h->platform.messages.isEmpty());
    NsfInfo back;
    back.Path = file;
    NsfDetails details;
    // Reads the file back through the library reader to check the form and all three texts it now
    // holds.
    QVERIFY(ReadNsfInfo(back, nullptr, &details));
    QCOMPARE(details.Form, NsfForm::Nsfe);
    QCOMPARE(QStringList({back.Title, back.Artist, back.Copyright}), (QStringList{okami, forty, "(c)"}));
    QVERIFY(ReadBytes(file).contains(QByteArray("(c)\0Ripper\0", 11)));
    QCOMPARE(m_h->cell(0, 1), okami + QStringLiteral(".nsfe"));

    // Written again: the dialog acts on the file that took the old one's place.
    retype(m_title, QStringLiteral("Again"));
    QTest::mouseClick(m_save, Qt::LeftButton);
    QVERIFY(m_h->platform.messages.isEmpty());
    // back.Path still names the same path, so this reads whatever file now stands there.
    QVERIFY(ReadNsfInfo(back));
    QCOMPARE(back.Title, QStringLiteral("Again"));
    QCOMPARE(m_h->cell(0, 1), QStringLiteral("Again.nsfe"));
}

// Creates the application the widgets need and runs every test slot; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_frmInfo)
#include "tst_frminfo.moc"
