/*
 * Drives the settings dialog through a DialogHarness: each test opens it from the main window's
 * toolbar, finds its controls by object name, edits them with real key and mouse events, then
 * closes it one way or another and reads the main window's AppSettings back. The dialog's nine
 * replacement slots share one text box, switched by the drop-down list, so the tests give every
 * slot a distinct text to catch a slot being read or stored under the wrong entry. m_dialog is a
 * guarded pointer that turns null when the dialog is destroyed, which is how every test waits for
 * it to close.
 */
#include "dialogharness.h"
#include "nsffixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace NsfFixture;

class tst_frmSettings : public QObject
{
    Q_OBJECT

private slots:
    // Builds a new harness for each test function and shows the main window, waiting until it is
    // exposed so that focus and key events sent later reach real widgets; a QVERIFY failure here
    // fails the test about to run.
    void init();
    // Dropping the harness discards the main window and its settings, so no test sees what another
    // one stored.
    void cleanup();

    void loadShowsSettings_data();
    void loadShowsSettings();
    void closingEnablesMainWindow_data();
    void closingEnablesMainWindow();
    void checksFormat_data();
    void checksFormat();
    void editsLiveUntilTheDialogCloses();
    void okStoresEverySlotAsTyped();
    void okRebuildsPreviewsWithUnchangedFormat();
    void confirmFollowsCheckBox_data();
    void confirmFollowsCheckBox();
    void enterPressesFocusedButtonElseOk_data();
    void enterPressesFocusedButtonElseOk();

private:
    // Opens the dialog from the toolbar and finds its controls; false when it did not show.
    bool open();
    // Setting the index from code, without a click, is enough for the dialog to put that slot's
    // text in the replacement box, as loadShowsSettings checks slot by slot.
    void selectEntry(int slot) const { m_replace->setCurrentIndex(slot); }
    static void retype(QLineEdit *box, const QString &text)
    {
        // Key clicks, unlike setText, reach the box as typing does, so handlers tied to user edits
        // run; clearing first makes the result exactly the given text.
        box->clear();
        QTest::keyClicks(box, text);
    }
    // Settings with a different text in every slot, so that a mixed-up slot shows.
    static void setDistinctSettings(AppSettings &settings);

    // Created in init and reset in cleanup, so it lives for one test function.
    std::unique_ptr<DialogHarness> m_h;
    // QPointer turns null once the dialog is deleted, so a null m_dialog means the dialog is gone,
    // not merely hidden.
    QPointer<QDialog> m_dialog;
    // These point into the dialog and are refreshed by each open(); they are only usable while
    // m_dialog is non-null.
    QLineEdit *m_format = nullptr;
    QLabel *m_legend = nullptr;
    QComboBox *m_replace = nullptr;
    QLineEdit *m_replacement = nullptr;
    QCheckBox *m_confirm = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

namespace {

const QStringList Entries = {
    QStringLiteral("Konami VRCVI"),  QStringLiteral("Konami VRCVII"),  QStringLiteral("FDS Sound"),
    QStringLiteral("MMC5 Audio"),    QStringLiteral("Namco 106"),      QStringLiteral("Sunsoft FME - 7"),
    QStringLiteral("Unknown Title"), QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Copyright"),
};

// The field each slot of the dialog belongs to; slot 6 is the title's and slot 7 the artist's,
// the other way round from the fields' order.
QStringList slotTexts(const AppSettings &s)
{
    QStringList texts;
    for (const QString &chip : s.ChipText)
        texts.append(chip);
    texts << s.UnknownTitle << s.UnknownArtist << s.UnknownCopyright;
    return texts;
}

} // namespace

void tst_frmSettings::init()
{
    m_h = std::make_unique<DialogHarness>();
    QVERIFY(m_h->isValid());
    m_h->main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_h->main.get()));
}

void tst_frmSettings::cleanup()
{
    m_h.reset();
}

bool tst_frmSettings::open()
{
    // Index 6 is checked against its text, so a reordered toolbar makes open() fail instead of
    // triggering some other action.
    QAction *settings = m_h->toolbarAction(6);
    if (!settings || settings->text() != QLatin1String("Settings"))
        return false;
    settings->trigger();
    // The dialog is looked up by object name once the action has run; a null result means it did
    // not appear.
    m_dialog = DialogHarness::openDialog(QStringLiteral("frmSettings"));
    if (!m_dialog)
        return false;
    m_format = m_dialog->findChild<QLineEdit *>(QStringLiteral("txtFormat"));
    m_legend = m_dialog->findChild<QLabel *>(QStringLiteral("lblInfo"));
    m_replace = m_dialog->findChild<QComboBox *>(QStringLiteral("cmbReplace"));
    m_replacement = m_dialog->findChild<QLineEdit *>(QStringLiteral("txtReplace"));
    m_confirm = m_dialog->findChild<QCheckBox *>(QStringLiteral("chkConfirm"));
    m_ok = m_dialog->findChild<QPushButton *>(QStringLiteral("cmdOk"));
    m_cancel = m_dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    // Every control must be found; a renamed widget makes open() return false and the calling
    // QVERIFY fails.
    return m_format && m_legend && m_replace && m_replacement && m_confirm && m_ok && m_cancel;
}

void tst_frmSettings::setDistinctSettings(AppSettings &settings)
{
    for (int i = 0; i < 6; ++i)
        settings.ChipText[i] = QStringLiteral("chip %1").arg(i);
    settings.UnknownTitle = QStringLiteral("no title");
    settings.UnknownArtist = QStringLiteral("no artist");
    settings.UnknownCopyright = QStringLiteral("no copyright");
}

void tst_frmSettings::loadShowsSettings_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirm on") << QStringLiteral("%A - %T [%S].nsf") << true;
    QTest::newRow("confirm off") << QStringLiteral("%T %F.nsf") << false;
}

void tst_frmSettings::loadShowsSettings()
{
    QFETCH(QString, format);
    QFETCH(bool, confirm);
    AppSettings &settings = m_h->main->settings();
    // settings is a reference to the main window's own settings, so these changes are what the
    // dialog reads when it opens.
    setDistinctSettings(settings);
    settings.RenameFormat = format;
    settings.ConfirmRename = confirm;
    const QStringList expectedSlots = {
        QStringLiteral("chip 0"),   QStringLiteral("chip 1"),    QStringLiteral("chip 2"),
        QStringLiteral("chip 3"),   QStringLiteral("chip 4"),    QStringLiteral("chip 5"),
        QStringLiteral("no title"), QStringLiteral("no artist"), QStringLiteral("no copyright"),
    };

    QVERIFY(open());
    // The main window stays disabled until the dialog is destroyed, which closingEnablesMainWindow
    // checks for every way out.
    QVERIFY(!m_h->main->isEnabled());
    QCOMPARE(m_format->text(), format);
    QCOMPARE(m_confirm->isChecked(), confirm);
    QCOMPARE(m_legend->text(), QStringLiteral("%T = Title\n%A = Artist\n%C = Copyright Holder\n"
                                              "%S = Number Of Songs\n%F = Extra Sound Chip Features"));
    // Not editable, so the entries cannot be changed by typing into the list itself.
    QVERIFY(!m_replace->isEditable());
    QStringList entries;
    for (int i = 0; i < m_replace->count(); ++i)
        entries.append(m_replace->itemText(i));
    QCOMPARE(entries, Entries);
    // A fresh dialog starts on slot 0 with that slot's text already in the box.
    QCOMPARE(m_replace->currentIndex(), 0);
    QCOMPARE(m_replacement->text(), expectedSlots.at(0));

    // Walks every slot in order; a slot read from the wrong field would show another slot's
    // distinct text.
    for (int slot = 0; slot < 9; ++slot) {
        selectEntry(slot);
        QCOMPARE(m_replacement->text(), expectedSlots.at(slot));
    }
}

void tst_frmSettings::closingEnablesMainWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stores");
    // stores is true for every way that goes through OK, including Enter in either edit box or on
    // the check box, and false for the ways that dismiss the dialog.
    QTest::newRow("Ok") << QStringLiteral("ok") << true;
    QTest::newRow("Enter in the format box") << QStringLiteral("enter format") << true;
    QTest::newRow("Enter in the replacement box") << QStringLiteral("enter replacement") << true;
    QTest::newRow("Enter on the check box") << QStringLiteral("enter check box") << true;
    QTest::newRow("Cancel") << QStringLiteral("cancel") << false;
    QTest::newRow("Escape") << QStringLiteral("escape") << false;
    QTest::newRow("close box") << QStringLiteral("close box") << false;
}

void tst_frmSettings::closingEnablesMainWindow()
{
    QFETCH(QString, how);
    QFETCH(bool, stores);
    // A copy, taken before the dialog opens, since the settings object itself changes on OK.
    const AppSettings before = m_h->main->settings();

    QVERIFY(open());
    QVERIFY(!m_h->main->isEnabled());
    // Edits in all three kinds of control, so storing or discarding each can be checked
    // separately.
    retype(m_format, QStringLiteral("%A - %T.nsf"));
    // Slot 0 is current after open(), so this text belongs to ChipText[0].
    retype(m_replacement, QStringLiteral("VRC6"));
    QTest::keyClick(m_confirm, Qt::Key_Space);
    // Guards the later comparison: if Space did not flip the box, the stored and discarded cases
    // would look alike.
    QVERIFY(m_confirm->isChecked() != before.ConfirmRename);

    if (how == QLatin1String("ok"))
        QTest::mouseClick(m_ok, Qt::LeftButton);
    else if (how == QLatin1String("enter format"))
        QTest::keyClick(m_format, Qt::Key_Return);
    else if (how == QLatin1String("enter replacement"))
        QTest::keyClick(m_replacement, Qt::Key_Return);
    else if (how == QLatin1String("enter check box"))
        QTest::keyClick(m_confirm, Qt::Key_Return);
    else if (how == QLatin1String("cancel"))
        QTest::mouseClick(m_cancel, Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(m_format, Qt::Key_Escape);
    else
        m_dialog->close();

    // Waits for deletion, since m_dialog only becomes null when the dialog object is destroyed.
    QTRY_VERIFY(!m_dialog);
    QVERIFY(m_h->main->isEnabled());
    // The typed format has a percent sign and no forbidden characters, so OK raises no message.
    QVERIFY(m_h->platform.messages.isEmpty());
    // A reference, read after the close, so it holds whatever the dialog stored.
    const AppSettings &after = m_h->main->settings();
    if (stores) {
        QCOMPARE(after.RenameFormat, QStringLiteral("%A - %T.nsf"));
        QCOMPARE(after.ChipText[0], QStringLiteral("VRC6"));
        QCOMPARE(after.ConfirmRename, !before.ConfirmRename);
    } else {
        QCOMPARE(after.RenameFormat, before.RenameFormat);
        QCOMPARE(after.ChipText[0], before.ChipText[0]);
        QCOMPARE(after.ConfirmRename, before.ConfirmRename);
    }

    // Closed means gone: the toolbar opens a fresh one.
    QVERIFY(open());
    // A new dialog reads the current settings, so its format box shows what was stored or kept.
    QCOMPARE(m_format->text(), after.RenameFormat);
}

void tst_frmSettings::checksFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stored"); // a null text when the format is refused

    const QString invalid = QStringLiteral("Not a valid format...");
    const QString removed = QStringLiteral("One or more charachters were invalid and have been removed...");
    const QString error = QStringLiteral("Error");
    const QString warning = QStringLiteral("Warning");
    // Refused rows: without a percent sign the format is rejected with an error, even when
    // removing forbidden characters would leave text, as with "a:b".
    QTest::newRow("no percent sign") << QStringLiteral("abc") << invalid << error << QString();
    QTest::newRow("empty") << QString() << invalid << error << QString();
    QTest::newRow("forbidden characters only, no percent sign")
        << QStringLiteral("a:b") << invalid << error << QString();
    // A lone percent sign is enough, and an unknown token such as %X is not checked.
    QTest::newRow("percent sign alone") << QStringLiteral("%") << QString() << QString() << QStringLiteral("%");
    QTest::newRow("unknown token is valid")
        << QStringLiteral("%X - %T.nsf") << QString() << QString() << QStringLiteral("%X - %T.nsf");
    // Forbidden characters are removed and the result stored with a warning; nothing else changes,
    // so "%T / %A" keeps both blanks and becomes "%T  %A".
    QTest::newRow("colon") << QStringLiteral("%T:%A") << removed << warning << QStringLiteral("%T%A");
    QTest::newRow("slash between blanks")
        << QStringLiteral("%T / %A") << removed << warning << QStringLiteral("%T  %A");
    QTest::newRow("question mark before percent sign")
        << QStringLiteral("?%") << removed << warning << QStringLiteral("%");
    // The whole set \/:*?"<>| is removed, leaving "%T.nsf".
    QTest::newRow("every forbidden character")
        << QStringLiteral("\\/:*?\"<>|%T.nsf") << removed << warning << QStringLiteral("%T.nsf");
}

// stored is tested with isNull, not isEmpty: a null text marks a refused format, while "%" and the
// other non-null texts are what OK must store.
void tst_frmSettings::checksFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QString, stored);
    const AppSettings before = m_h->main->settings();

    QVERIFY(open());
    retype(m_format, format);
    // Typing is not filtered; the box holds the raw format until OK checks it.
    QCOMPARE(m_format->text(), format);
    retype(m_replacement, QStringLiteral("VRC6"));
    QTest::keyClick(m_confirm, Qt::Key_Space);
    // The box shows the cleaned format by the time the warning is up.
    QString boxAtMessage;
    // Runs inside the error call, so boxAtMessage catches the box while the message is up; it is
    // only compared for rows that expect a warning.
    m_h->platform.onShowError = [this, &boxAtMessage](const FakePlatform::Message &) {
        boxAtMessage = m_format->text();
    };

    QTest::mouseClick(m_ok, Qt::LeftButton);

    if (message.isEmpty()) {
        QVERIFY(m_h->platform.messages.isEmpty());
    } else {
        QCOMPARE(m_h->platform.messages.size(), 1);
        QCOMPARE(m_h->platform.messages.at(0).text, message);
        QCOMPARE(m_h->platform.messages.at(0).title, title);
    }
    // Cleared before the dialog can show anything else, since the lambda captures a local that
    // goes out of scope at the end of the test.
    m_h->platform.onShowError = nullptr;

    const AppSettings &after = m_h->main->settings();
    if (stored.isNull()) {
        // Lets any queued close run, so a dialog that closed despite the error would be caught by
        // the next check.
        QCoreApplication::processEvents();
        QVERIFY(m_dialog && m_dialog->isVisible());
        QVERIFY(!m_h->main->isEnabled());
        // A refused format stays in the box as typed, for the user to correct.
        QCOMPARE(m_format->text(), format);
        QCOMPARE(after.RenameFormat, before.RenameFormat);
        QCOMPARE(after.ChipText[0], before.ChipText[0]);
        QCOMPARE(after.ConfirmRename, before.ConfirmRename);

        // Still usable: a corrected format goes through.
        retype(m_format, QStringLiteral("%T.nsf"));
        QTest::mouseClick(m_ok, Qt::LeftButton);
        QTRY_VERIFY(!m_dialog);
        // after is a reference to the live settings, so it now shows the corrected format.
        QCOMPARE(after.RenameFormat, QStringLiteral("%T.nsf"));
        // Still one message: the corrected format raised none.
        QCOMPARE(m_h->platform.messages.size(), 1);
    } else {
        // For warned rows the cleaned format was in the box before the dialog closed.
        if (!message.isEmpty())
            QCOMPARE(boxAtMessage, stored);
        QTRY_VERIFY(!m_dialog);
        QCOMPARE(after.RenameFormat, stored);
        // A format that was only cleaned still lets the other edits through.
        QCOMPARE(after.ChipText[0], QStringLiteral("VRC6"));
        QCOMPARE(after.ConfirmRename, !before.ConfirmRename);
    }
    QVERIFY(m_h->main->isEnabled());
}

void tst_frmSettings::editsLiveUntilTheDialogCloses()
{
    AppSettings &settings = m_h->main->settings();
    setDistinctSettings(settings);
    settings.RenameFormat = QStringLiteral("%T.nsf");
    settings.ConfirmRename = false;

    QVERIFY(open());
    // Slot 2's typed text survives a switch to slot 3 and back, so the dialog keeps its own copy
    // of every slot while open.
    selectEntry(2);
    QCOMPARE(m_replacement->text(), QStringLiteral("chip 2"));
    retype(m_replacement, QStringLiteral("Disk System"));
    selectEntry(3);
    QCOMPARE(m_replacement->text(), QStringLiteral("chip 3"));
    selectEntry(2);
    QCOMPARE(m_replacement->text(), QStringLiteral("Disk System"));
    retype(m_format, QStringLiteral("%A.nsf"));
    QTest::keyClick(m_confirm, Qt::Key_Space);

    // Cancel drops that copy: the stored ChipText[2] is unchanged.
    QTest::mouseClick(m_cancel, Qt::LeftButton);
    QTRY_VERIFY(!m_dialog);
    QCOMPARE(settings.ChipText[2], QStringLiteral("chip 2"));

    // A fresh opening shows the settings, not what the last one discarded.
    QVERIFY(open());
    QCOMPARE(m_format->text(), QStringLiteral("%T.nsf"));
    QVERIFY(!m_confirm->isChecked());
    QCOMPARE(m_replace->currentIndex(), 0);
    QCOMPARE(m_replacement->text(), QStringLiteral("chip 0"));
    selectEntry(2);
    QCOMPARE(m_replacement->text(), QStringLiteral("chip 2"));
}

void tst_frmSettings::okStoresEverySlotAsTyped()
{
    // Every field unknown and every chip set, so the preview shows every replacement text.
    Header header;
    header.title = "?";
    header.artist = "<?>";
    header.copyright = "?";
    // 0x3F is 0b111111, six bits set.
    header.chipFlags = 0x3F;
    const QString file = m_h->addFile(QStringLiteral("unknown.nsf"), header);
    QVERIFY(!file.isEmpty());

    QVERIFY(open());
    QStringList typed;
    for (int slot = 0; slot < 9; ++slot) {
        // Each typed text carries its slot number and every forbidden character, for example r6
        // a/b:c*d?e"f<g>h|i\j for slot 6.
        typed.append(QStringLiteral("r%1 a/b:c*d?e\"f<g>h|i\\j").arg(slot));
        selectEntry(slot);
        retype(m_replacement, typed.last());
    }
    retype(m_format, QStringLiteral("%T_%A_%C_%F"));
    QTest::mouseClick(m_ok, Qt::LeftButton);
    QTRY_VERIFY(!m_dialog);
    QVERIFY(m_h->platform.messages.isEmpty());

    const AppSettings &after = m_h->main->settings();
    // The settings keep the characters as typed; they are only removed from the preview below.
    QCOMPARE(slotTexts(after), typed);

    // Worked case: %T, %A and %C take slots 6, 7 and 8, %F joins slots 0 to 5 with nothing between
    // them, and .nsf is added; after removal the title part reads "r6 abcdefghij".
    QString expected = typed.at(6) + QLatin1Char('_') + typed.at(7) + QLatin1Char('_') + typed.at(8) +
                       QLatin1Char('_') + typed.mid(0, 6).join(QString()) + QStringLiteral(".nsf");
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        expected.remove(c);
    // Row 0, column 1 of the list is the file's preview.
    QCOMPARE(m_h->cell(0, 1), expected);
}

void tst_frmSettings::okRebuildsPreviewsWithUnchangedFormat()
{
    Header a;
    a.title = "Alpha";
    Header b;
    b.title = "Beta";
    Header c;
    c.title = "Gamma";
    const QString pathA = m_h->addFile(QStringLiteral("a.nsf"), a);
    const QString pathB = m_h->addFile(QStringLiteral("b.nsf"), b);
    const QString pathC = m_h->addFile(QStringLiteral("c.nsf"), c);
    QVERIFY(!pathA.isEmpty() && !pathB.isEmpty() && !pathC.isEmpty());
    // Ready is the status before any rebuild; it changes below only because OK rebuilt the list.
    QCOMPARE(m_h->main->statusText(), QStringLiteral("Ready"));
    QCOMPARE(m_h->cell(2, 1), QStringLiteral("Gamma .nsf"));

    // b.nsf is deleted and c.nsf gets a new title without the list being told.
    QVERIFY(QFile::remove(pathB));
    c.title = "Changed";
    QVERIFY(WriteNsf(pathC, c));

    QVERIFY(open());
    // OK with nothing changed still re-reads the listed files: the deleted file's row goes and
    // c.nsf's preview picks up its new title.
    QTest::mouseClick(m_ok, Qt::LeftButton);
    QTRY_VERIFY(!m_dialog);

    QCOMPARE(m_h->main->fileList()->paths(), QStringList({pathA, pathC}));
    QCOMPARE(m_h->model()->rowCount(), 2);
    QCOMPARE(m_h->cell(0, 0), QStringLiteral("a.nsf"));
    QCOMPARE(m_h->cell(1, 0), QStringLiteral("c.nsf"));
    QCOMPARE(m_h->cell(0, 1), QStringLiteral("Alpha .nsf"));
    QCOMPARE(m_h->cell(1, 1), QStringLiteral("Changed .nsf"));
    // The status now counts the rows left after the rebuild.
    QCOMPARE(m_h->main->statusText(), QStringLiteral("Showing 2 files"));
}

void tst_frmSettings::confirmFollowsCheckBox_data()
{
    QTest::addColumn<bool>("initial");
    QTest::addColumn<bool>("toggle");
    QTest::newRow("off, ticked") << false << true;
    QTest::newRow("on, cleared") << true << true;
    QTest::newRow("on, untouched") << true << false;
    QTest::newRow("off, untouched") << false << false;
}

void tst_frmSettings::confirmFollowsCheckBox()
{
    QFETCH(bool, initial);
    QFETCH(bool, toggle);
    m_h->main->settings().ConfirmRename = initial;

    QVERIFY(open());
    QCOMPARE(m_confirm->isChecked(), initial);
    if (toggle)
        QTest::keyClick(m_confirm, Qt::Key_Space);
    QTest::mouseClick(m_ok, Qt::LeftButton);
    QTRY_VERIFY(!m_dialog);

    // The stored value is initial XOR toggle: on and cleared gives false, off and ticked gives
    // true, untouched keeps initial.
    QCOMPARE(m_h->main->settings().ConfirmRename, initial != toggle);
}

void tst_frmSettings::enterPressesFocusedButtonElseOk_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("applied");
    QTest::newRow("Ok") << QStringLiteral("cmdOk") << true;
    QTest::newRow("Cancel") << QStringLiteral("cmdCancel") << false;
    QTest::newRow("format box") << QStringLiteral("txtFormat") << true;
    QTest::newRow("replacement box") << QStringLiteral("txtReplace") << true;
    QTest::newRow("check box") << QStringLiteral("chkConfirm") << true;
    QTest::newRow("drop-down list") << QStringLiteral("cmbReplace") << true;
}

// Enter presses the button that has the focus; anywhere else, the default button.
void tst_frmSettings::enterPressesFocusedButtonElseOk()
{
    QFETCH(QString, focused);
    QFETCH(bool, applied);
    const QString before = m_h->main->settings().RenameFormat;

    QVERIFY(open());
    retype(m_format, QStringLiteral("%A %T.nsf"));
    // pressEnterOn gives the named child focus and presses Enter; a QVERIFY failure inside it only
    // returns from the helper, hence the check below.
    DialogHarness::pressEnterOn(m_dialog, focused);
    // Stops here when the helper failed, so no second failure is reported.
    if (QTest::currentTestFailed())
        return;

    QTRY_VERIFY(!m_dialog);
    QVERIFY(m_h->main->isEnabled());
    // Only the Cancel row keeps the old format; Enter on the other controls, the non-editable
    // drop-down included, acts as OK.
    QCOMPARE(m_h->main->settings().RenameFormat, applied ? QStringLiteral("%A %T.nsf") : before);
}

QTEST_MAIN(tst_frmSettings)
#include "tst_frmsettings.moc"
