/*
 * Tests the main window through WindowFixture, which builds it over a settings store, a fake
 * platform and a folder of test files. The tests read back stored values after a close and compare
 * widget geometry with sizes given in twips. The px and twipsOf helpers convert between twips and
 * pixels at the window's logical DPI, and most pixel checks allow one pixel for rounding. A
 * typical test builds the fixture (with or without stored values), shows the window and waits for
 * it, acts through toolbar entries, keys or platform hooks, closes the window, and then inspects
 * the fixture. Hooks such as onProcessEvents let a test act inside the yields a long operation
 * makes, which is how closing during work is tested.
 */
#include "util/twips.h"
#include "windowfixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cmath>

// Each private slot is a Qt Test function; a slot named X_data supplies rows that X runs once
// each, initTestCase runs once before them, and cleanup runs after every test function.
class tst_frmMain : public QObject
{
    Q_OBJECT

private slots:
    void reportsWhetherTheSettingsWereSaved_data();
    void reportsWhetherTheSettingsWereSaved();
    void initTestCase();
    void cleanup();

    void captionAndToolbar();
    void firstStartLayout();
    void columnsAtStart_data();
    void columnsAtStart();
    void closeSavesSettings_data();
    void closeSavesSettings();
    void closeSavesWhatTheUserChanged();
    void maximisedWindowKeepsStoredBounds_data();
    void maximisedWindowKeepsStoredBounds();
    void closeWhileAnOperationYields_data();
    void closeWhileAnOperationYields();
    void emptyListCommandsDoNothing_data();
    void emptyListCommandsDoNothing();
    void informationOpensWithARow_data();
    void informationOpensWithARow();
    void closeThatCouldNotHappenIsForgotten();
    void pauseAfterALongYieldStaysShort();
    void storedBoundsComeOntoTheScreen_data();
    void storedBoundsComeOntoTheScreen();
    void keysPeopleExpect_data();
    void keysPeopleExpect();
    void listMenuShowsTheKeys();
};

namespace {

// Rounds to the nearest whole pixel at the widget's horizontal logical DPI; at 96 dpi (15 twips a
// pixel) 5000 twips is 333.33, giving 333, which is why checks allow a difference of 1.
int px(const QWidget *widget, double twips)
{
    return int(std::lround(TwipsToPixels(twips, widget->logicalDpiX())));
}

// Unrounded inverse of px, used to compare stored twips with measured pixels; at 96 dpi 150 pixels
// is 2250 twips.
double twipsOf(const QWidget *widget, int pixels)
{
    return PixelsToTwips(pixels, widget->logicalDpiX());
}

// Returns the first visible top-level widget with that object name, or nullptr; a hidden widget
// with the name counts as absent, so a closed dialog is not found.
QWidget *openDialog(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return w;
    }
    return nullptr;
}

// False if the window is not exposed within Qt Test's default timeout; callers wrap this in
// QVERIFY so the test stops there.
bool showAndWait(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Stored values a first start would never produce, each with a fraction or an odd size so
// that a save that goes through pixels shows.
QMap<QString, QString> storedLayout(const QString &lastDir)
{
    return {
        {QStringLiteral("Format"), QStringLiteral("%A - %T.nsf")},
        {QStringLiteral("ConfirmRename"), QStringLiteral("True")},
        {QStringLiteral("Left"), QStringLiteral("1234.5")},
        {QStringLiteral("Top"), QStringLiteral("987")},
        {QStringLiteral("Width"), QStringLiteral("6007")},
        {QStringLiteral("Height"), QStringLiteral("4503")},
        {QStringLiteral("Columns"), QStringLiteral("2000")},
        {QStringLiteral("WindowState"), QStringLiteral("0")},
        {QStringLiteral("LastDir"), lastDir},
    };
}

// Resolves symbolic links so a temporary folder compares equal to the current folder reached
// another way; a path that does not exist gives an empty string.
QString canonical(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

} // namespace

void tst_frmMain::initTestCase()
{
    // Every test closes its window; that must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_frmMain::cleanup()
{
    // A dialog left open by a failed test would outlive the window it refers to.
    for (const QString &name : {QStringLiteral("frmInfo"), QStringLiteral("frmSettings"), QStringLiteral("frmAbout")}) {
        if (QWidget *dialog = openDialog(name))
            dialog->close();
    }
    // Lets the close events just posted be handled before the next test builds its window.
    QTest::qWait(0);
}

void tst_frmMain::captionAndToolbar()
{
    WindowFixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Quorvin"));
    const QList<QAction *> actions = f.toolbar()->actions();
    // Eight entries: six buttons plus two separators.
    QCOMPARE(actions.size(), 8);
    const QStringList tips{"Add files", "Remove selected", "View information", "", "Rename", "", "Settings", "About"};
    QList<QImage> pictures;
    for (int i = 0; i < 8; ++i) {
        // The separators sit at indices 3 and 5, matching the empty strings in tips.
        const bool separator = i == 3 || i == 5;
        QCOMPARE(actions.at(i)->isSeparator(), separator);
        if (separator)
            continue;
        QCOMPARE(actions.at(i)->toolTip(), tips.at(i));
        QVERIFY(!actions.at(i)->icon().isNull());
        // Each icon is rendered at 20 pixels so the pictures can be compared pixel by pixel below.
        pictures.append(actions.at(i)->icon().pixmap(20).toImage());
    }
    // Six buttons, six different pictures.
    for (int i = 0; i < pictures.size(); ++i) {
        for (int j = i + 1; j < pictures.size(); ++j)
            QVERIFY(pictures.at(i) != pictures.at(j));
    }
    // Found by object name; the list view must also exist.
    QVERIFY(f.window.findChild<QWidget *>(QStringLiteral("StatusBar")));
    QVERIFY(f.listView());
}

void tst_frmMain::firstStartLayout()
{
    WindowFixture f;
    // The status reads Ready both before and after showing.
    QCOMPARE(f.window.statusText(), QStringLiteral("Ready"));
    QVERIFY(showAndWait(f.window));
    const QWidget *w = &f.window;
    const QRect outer = f.window.frameGeometry();
    // The first-start defaults are 500, 500, 5000 by 4000 twips for the outer frame.
    QVERIFY(std::abs(outer.left() - px(w, 500)) <= 1);
    QVERIFY(std::abs(outer.top() - px(w, 500)) <= 1);
    QVERIFY(std::abs(outer.width() - px(w, 5000)) <= 1);
    QVERIFY(std::abs(outer.height() - px(w, 4000)) <= 1);
    // The list fills the window but for the allowances of the layout rule.
    QVERIFY(std::abs(f.listView()->width() - (outer.width() - px(w, 120))) <= 1);
    QVERIFY(std::abs(f.listView()->height() - (outer.height() - px(w, 1200))) <= 1);
    QCOMPARE(f.window.statusText(), QStringLiteral("Ready"));

    // Closed unmoved, the window writes the defaults it started from, and the first column it
    // worked out.
    const int column = f.listView()->header()->sectionSize(0);
    QVERIFY(f.window.close());
    const QMap<QString, QString> written{
        {QStringLiteral("Left"), QStringLiteral("500")},
        {QStringLiteral("Top"), QStringLiteral("500")},
        {QStringLiteral("Width"), QStringLiteral("5000")},
        {QStringLiteral("Height"), QStringLiteral("4000")},
        {QStringLiteral("WindowState"), QStringLiteral("0")},
        {QStringLiteral("Format"), QStringLiteral("%T %F.nsf")},
        {QStringLiteral("ConfirmRename"), QStringLiteral("False")},
    };
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        QCOMPARE(f.storedValue(it.key()), it.value());
    QVERIFY(std::abs(f.storedValue(QStringLiteral("Columns")).toDouble() - twipsOf(w, column)) < 0.01);
    // With nothing stored, LastDir is the folder that was current at start.
    QCOMPARE(canonical(f.storedValue(QStringLiteral("LastDir"))), canonical(QDir::currentPath()));
}

void tst_frmMain::columnsAtStart_data()
{
    // Both columns are stored as text; an empty string means the key is left out of the store.
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("columns");
    QTest::newRow("empty store") << QString() << QString();
    QTest::newRow("stored 2000 at width 6000") << QStringLiteral("6000") << QStringLiteral("2000");
    QTest::newRow("stored 3000 at width 9000") << QStringLiteral("9000") << QStringLiteral("3000");
}

void tst_frmMain::columnsAtStart()
{
    QFETCH(QString, width);
    QFETCH(QString, columns);

    QMap<QString, QString> stored;
    if (!width.isEmpty())
        stored.insert(QStringLiteral("Width"), width);
    if (!columns.isEmpty())
        stored.insert(QStringLiteral("Columns"), columns);
    WindowFixture f(stored);
    const QTreeView *view = f.listView();
    const QHeaderView *header = view->header();
    const int w = view->width();
    const double wTwips = twipsOf(view, w);
    // Without a stored column: a third of the list width in twips less 90; for a 325-pixel list at
    // 96 dpi that is 4875 / 3 - 90 = 1535 twips, or 102 pixels. A stored 2000 gives 133 pixels.
    const int first = columns.isEmpty() ? px(view, wTwips / 3 - 90) : px(view, columns.toDouble());

    // The load steps: a third of the list less the allowance, or the stored width; the second
    // column takes the rest...
    QVERIFY2(std::abs(header->sectionSize(0) - first) <= 1, qPrintable(QString::number(header->sectionSize(0))));
    // With nothing stored, the second column is two thirds of the list; with a stored first column
    // it is whatever width remains.
    const int secondAtLoad = columns.isEmpty() ? px(view, wTwips / 3 * 2) : w - first;
    QVERIFY2(std::abs(header->sectionSize(1) - secondAtLoad) <= 1, qPrintable(QString::number(header->sectionSize(1))));

    // ...until the layout rule runs on showing the window and leaves room for the allowance.
    QVERIFY(showAndWait(f.window));
    QCOMPARE(view->width(), w);
    QVERIFY2(std::abs(header->sectionSize(0) - first) <= 1, qPrintable(QString::number(header->sectionSize(0))));
    // After the layout rule the second column leaves 90 twips (6 pixels at 96 dpi) free at the
    // right.
    const int second = w - header->sectionSize(0) - px(view, 90);
    QVERIFY2(std::abs(header->sectionSize(1) - second) <= 1, qPrintable(QString::number(header->sectionSize(1))));

    // The rule follows a new size but never touches the first column.
    const int firstNow = header->sectionSize(0);
    // QTRY_COMPARE waits because the resize and the layout rule reach the list only through the
    // event loop.
    f.window.resize(f.window.width() + 60, f.window.height() + 30);
    QTRY_COMPARE(view->width(), f.window.frameGeometry().width() - px(view, 120));
    QCOMPARE(header->sectionSize(0), firstNow);
    QVERIFY(std::abs(header->sectionSize(1) - (view->width() - firstNow - px(view, 90))) <= 1);
}

void tst_frmMain::closeSavesSettings_data()
{
    // Each row closes the window a different way, and every way must save the same values.
    QTest::addColumn<QString>("how");
    QTest::newRow("close") << QStringLiteral("close");
    QTest::newRow("Escape on the window") << QStringLiteral("escape window");
    QTest::newRow("Escape on the list") << QStringLiteral("escape list");
    QTest::newRow("the unseen Exit button") << QStringLiteral("exit button");
}

void tst_frmMain::closeSavesSettings()
{
    QFETCH(QString, how);

    QTemporaryDir lastDir;
    const QMap<QString, QString> stored = storedLayout(lastDir.path());
    WindowFixture f(stored);
    // Loading the store makes the stored LastDir the current folder before anything is closed.
    QCOMPARE(canonical(QDir::currentPath()), canonical(lastDir.path()));
    QVERIFY(f.window.settings().ConfirmRename);
    QVERIFY(showAndWait(f.window));
    // The window is made active and the list given focus so the Escape keys go where a user's
    // would.
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.listView()->setFocus();

    if (how == QLatin1String("close"))
        QVERIFY(f.window.close());
    else if (how == QLatin1String("escape window"))
        QTest::keyClick(&f.window, Qt::Key_Escape);
    else if (how == QLatin1String("escape list"))
        QTest::keyClick(f.listView(), Qt::Key_Escape);
    else
        f.window.findChild<QPushButton *>(QStringLiteral("Command1"))->click();

    // Escape and the button click may close through the event loop, so the check retries until the
    // window hides.
    QTRY_VERIFY(!f.window.isVisible());
    // An unmoved window gives back exactly what was stored, fractions included.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // LastDir is compared canonically, since a temporary path may reach the folder through a
        // link.
        if (it.key() == QLatin1String("LastDir"))
            QCOMPARE(canonical(f.storedValue(it.key())), canonical(it.value()));
        else
            QCOMPARE(f.storedValue(it.key()), it.value());
    }
}

void tst_frmMain::closeSavesWhatTheUserChanged()
{
    QTemporaryDir lastDir;
    QTemporaryDir otherDir;
    WindowFixture f(storedLayout(lastDir.path()));
    QVERIFY(showAndWait(f.window));

    f.window.settings().RenameFormat = QStringLiteral("%S %T.nsf");
    f.window.settings().ConfirmRename = false;
    // The open-file dialog makes the chosen files' folder current.
    QVERIFY(QDir::setCurrent(otherDir.path()));
    f.window.move(100, 120);
    f.window.resize(420, 310);
    f.listView()->header()->resizeSection(0, 150);
    // Waits for the move to take effect before the frame is measured.
    QTRY_COMPARE(f.window.frameGeometry().topLeft(), QPoint(100, 120));
    const QRect outer = f.window.frameGeometry();

    QVERIFY(f.window.close());

    QCOMPARE(f.storedValue(QStringLiteral("Format")), QStringLiteral("%S %T.nsf"));
    QCOMPARE(f.storedValue(QStringLiteral("ConfirmRename")), QStringLiteral("False"));
    QCOMPARE(canonical(f.storedValue(QStringLiteral("LastDir"))), canonical(otherDir.path()));
    const QWidget *w = &f.window;
    // Expected values are the measured frame in twips; stored values are text, so they are parsed
    // and compared within 0.01.
    const QList<QPair<QString, double>> expected{
        {QStringLiteral("Left"), twipsOf(w, outer.left())},   {QStringLiteral("Top"), twipsOf(w, outer.top())},
        {QStringLiteral("Width"), twipsOf(w, outer.width())}, {QStringLiteral("Height"), twipsOf(w, outer.height())},
        {QStringLiteral("Columns"), twipsOf(w, 150)},
    };
    for (const auto &[key, twips] : expected) {
        bool ok = false;
        const double value = f.storedValue(key).toDouble(&ok);
        QVERIFY2(ok && std::abs(value - twips) < 0.01,
                 qPrintable(key + QStringLiteral(" = ") + f.storedValue(key) + QStringLiteral(", expected ") +
                            QString::number(twips)));
    }
    // A window closed while not maximised stores 0.
    QCOMPARE(f.storedValue(QStringLiteral("WindowState")), QStringLiteral("0"));
}

void tst_frmMain::maximisedWindowKeepsStoredBounds_data()
{
    QTest::addColumn<bool>("storedMaximised");
    // One row maximises a window that started normal; the other starts from a stored state of 2.
    QTest::newRow("maximised by the user") << false;
    QTest::newRow("maximised at the last close") << true;
}

void tst_frmMain::maximisedWindowKeepsStoredBounds()
{
    QFETCH(bool, storedMaximised);

    QTemporaryDir lastDir;
    QMap<QString, QString> stored = storedLayout(lastDir.path());
    if (storedMaximised)
        stored.insert(QStringLiteral("WindowState"), QStringLiteral("2"));
    WindowFixture f(stored);
    if (storedMaximised)
        QVERIFY(showAndWait(f.window));
    else
        f.window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QTRY_VERIFY(f.window.windowState() & Qt::WindowMaximized);

    QVERIFY(f.window.close());

    // A maximised window stores 2 and keeps the stored normal bounds, 1234.5 included, rather than
    // its maximised frame.
    QCOMPARE(f.storedValue(QStringLiteral("WindowState")), QStringLiteral("2"));
    for (const char *key : {"Left", "Top", "Width", "Height"})
        QCOMPARE(f.storedValue(QLatin1String(key)), stored.value(QLatin1String(key)));
}

void tst_frmMain::closeWhileAnOperationYields_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("listedAfter");
    QTest::addColumn<QStringList>("namesOnDisk");

    // In the rename row only the first file is renamed and leaves the list before the close stops
    // the run; add and drop keep only the first file, and nothing on disk changes.
    const QStringList untouched{"a.nsf", "b.nsf", "c.nsf"};
    QTest::newRow("rename run") << QStringLiteral("rename") << QStringList{"b.nsf", "c.nsf"}
                                << QStringList{"Alpha .nsf", "b.nsf", "c.nsf"};
    QTest::newRow("dialog add") << QStringLiteral("add") << QStringList{"a.nsf"} << untouched;
    QTest::newRow("drop") << QStringLiteral("drop") << QStringList{"a.nsf"} << untouched;
}

void tst_frmMain::closeWhileAnOperationYields()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, listedAfter);
    QFETCH(QStringList, namesOnDisk);

    WindowFixture f;
    const QStringList names{"a.nsf", "b.nsf", "c.nsf"};
    QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
    QVERIFY(f.writeNsf(QStringLiteral("b.nsf"), "Beta"));
    QVERIFY(f.writeNsf(QStringLiteral("c.nsf"), "Gamma"));
    QVERIFY(showAndWait(f.window));
    // The store starts empty, so any key found later came from the close.
    QVERIFY(QSettings(f.iniPath, QSettings::IniFormat).allKeys().isEmpty());

    int yields = 0;
    bool visibleRightAfterClose = false;
    // The first yield of the operation asks for a close; later yields do nothing.
    f.platform.onProcessEvents = [&] {
        if (++yields == 1) {
            f.window.close();
            // Still visible right after close() shows that the close waits for the operation to
            // stop.
            visibleRightAfterClose = f.window.isVisible();
        }
    };

    QMimeData dropped;
    if (operation == QLatin1String("rename")) {
        for (const QString &name : names)
            f.list()->AddFileToList(f.file(name));
        // toolbarEntry counts from 1 with separators included: 1 Add files, 2 Remove selected, 3
        // View information, 5 Rename, 7 Settings, 8 About.
        f.toolbarEntry(5)->trigger();
    } else if (operation == QLatin1String("add")) {
        // One dialog answer: the folder, then each file name, all separated by NUL characters.
        f.platform.fileAnswers = {f.filesDir.path() + QChar(0) + names.join(QChar(0))};
        f.toolbarEntry(1)->trigger();
    } else {
        QList<QUrl> urls;
        for (const QString &name : names)
            urls.append(QUrl::fromLocalFile(f.file(name)));
        dropped.setUrls(urls);
        f.list()->AddDroppedFiles(&dropped);
    }

    // The close waited for the file in hand, then the operation stopped and the window closed.
    QVERIFY(visibleRightAfterClose);
    // One yield only: the operation stopped after the first file instead of yielding again.
    QCOMPARE(yields, 1);
    QTRY_VERIFY(!f.window.isVisible());
    // The defaults were written, so the postponed close still saved the settings.
    QCOMPARE(f.storedValue(QStringLiteral("Format")), QStringLiteral("%T %F.nsf"));
    QCOMPARE(f.storedValue(QStringLiteral("Width")), QStringLiteral("5000"));
    QCOMPARE(f.namesOfPaths(), listedAfter);
    QCOMPARE(f.shownNames(), listedAfter);
    QStringList onDisk = QDir(f.filesDir.path()).entryList(QDir::Files);
    onDisk.sort();
    QCOMPARE(onDisk, namesOnDisk);
    // No message box was shown on the way out.
    QVERIFY(f.platform.messages.isEmpty());
}

void tst_frmMain::emptyListCommandsDoNothing_data()
{
    // Numbers are toolbar entries: 3 View information, 2 Remove selected, 5 Rename.
    QTest::addColumn<QString>("command");
    QTest::newRow("double-click") << QStringLiteral("double-click");
    QTest::newRow("View information") << QStringLiteral("3");
    QTest::newRow("Remove selected") << QStringLiteral("2");
    QTest::newRow("Rename") << QStringLiteral("5");
}

void tst_frmMain::emptyListCommandsDoNothing()
{
    QFETCH(QString, command);

    WindowFixture f;
    QVERIFY(showAndWait(f.window));
    if (command == QLatin1String("double-click"))
        QTest::mouseDClick(f.listView()->viewport(), Qt::LeftButton);
    else
        f.toolbarEntry(command.toInt())->trigger();
    // Lets any queued handling of the command run before the checks.
    QTest::qWait(0);

    QVERIFY(!openDialog(QStringLiteral("frmInfo")));
    QVERIFY(f.window.isEnabled());
    QCOMPARE(f.window.statusText(), QStringLiteral("Ready"));
    QCOMPARE(f.list()->count(), 0);
    // No command on an empty list may open the file dialog or show a message.
    QCOMPARE(f.platform.chooseFilesCalls, 0);
    QVERIFY(f.platform.messages.isEmpty());
}

void tst_frmMain::informationOpensWithARow_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("double-click") << QStringLiteral("double-click");
    QTest::newRow("View information") << QStringLiteral("3");
}

void tst_frmMain::informationOpensWithARow()
{
    QFETCH(QString, command);

    // The counterpart of the empty list: the same commands do open the dialog once a row is listed.
    WindowFixture f;
    QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    QVERIFY(showAndWait(f.window));
    if (command == QLatin1String("double-click"))
        QTest::mouseDClick(f.listView()->viewport(), Qt::LeftButton);
    else
        f.toolbarEntry(command.toInt())->trigger();

    // While the information dialog is open the main window is disabled; it is enabled again once
    // the dialog closes.
    QTRY_VERIFY(openDialog(QStringLiteral("frmInfo")));
    QVERIFY(!f.window.isEnabled());
    openDialog(QStringLiteral("frmInfo"))->close();
    QTRY_VERIFY(f.window.isEnabled());
    QTRY_VERIFY(!openDialog(QStringLiteral("frmInfo")));
}

void tst_frmMain::reportsWhetherTheSettingsWereSaved_data()
{
    QTest::addColumn<bool>("folderInTheWay");
    QTest::newRow("writable store") << false;
    QTest::newRow("a folder where the settings file belongs") << true;
}

// A store that cannot be written must not pass for saved; the window still closes.
void tst_frmMain::reportsWhetherTheSettingsWereSaved()
{
    QFETCH(bool, folderInTheWay);
    CurrentFolderGuard folder;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    // A folder created at the settings file's path makes the file unwritable.
    if (folderInTheWay)
        QVERIFY(QDir().mkpath(ini));
    FakePlatform platform;
    SettingsStore store(ini);
    frmMain window(platform, store);
    window.show();
    QVERIFY(window.close());
    // settingsSaved is true only when the write succeeded, and close() still returns true either
    // way.
    QCOMPARE(window.settingsSaved(), !folderInTheWay);
    // The folder in the way is left in place, not replaced by a file.
    QCOMPARE(QFileInfo(ini).isDir(), folderInTheWay);
}

// A close and a click that opens a dialog in one yield of an add: the close cannot happen when
// the add ends, and must not happen at some later add either.
void tst_frmMain::closeThatCouldNotHappenIsForgotten()
{
    WindowFixture f;
    const QStringList names{"a.nsf", "b.nsf", "c.nsf"};
    for (const QString &name : names)
        QVERIFY(f.writeNsf(name, name.toLatin1()));
    QVERIFY(showAndWait(f.window));
    bool once = true;
    f.platform.onProcessEvents = [&] {
        // std::exchange makes the hook act only on the first yield.
        if (std::exchange(once, false)) {
            f.window.close();
            // Entry 8 is About, whose dialog is open when the add ends.
            f.toolbarEntry(8)->trigger();
        }
    };
    f.platform.fileAnswers = {f.filesDir.path() + QChar(0) + names.join(QChar(0))};
    f.toolbarEntry(1)->trigger();

    // The requested close did not happen while the About dialog was open.
    QVERIFY(f.window.isVisible());
    QWidget *about = openDialog(QStringLiteral("frmAbout"));
    QVERIFY(about);
    about->close();
    QTRY_VERIFY(f.window.isEnabled());

    QVERIFY(f.writeNsf(QStringLiteral("d.nsf"), "d"));
    QVERIFY(f.writeNsf(QStringLiteral("e.nsf"), "e"));
    f.platform.fileAnswers = {f.filesDir.path() + QChar(0) + QStringLiteral("d.nsf") + QChar(0) +
                              QStringLiteral("e.nsf")};
    f.toolbarEntry(1)->trigger();
    // Runs pending events so a close carried over from the first add would happen here.
    QCoreApplication::processEvents();

    QVERIFY(f.window.isVisible());
    QCOMPARE(f.list()->count(), 3);
    // An empty store shows that no close ran at any point.
    QVERIFY(QSettings(f.iniPath, QSettings::IniFormat).allKeys().isEmpty());
}

// A yield that took long because the user answered a box inside it is no measure of how often
// the work must let events run: the next yield still comes within about 100 ms of work.
void tst_frmMain::pauseAfterALongYieldStaysShort()
{
    WindowFixture f;
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        // Zero-padded names, t00 to t39, so the names sort in the order they were added.
        names.append(QStringLiteral("t%1.nsf").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(f.writeNsf(names.last(), "Tune " + QByteArray::number(i)));
        f.list()->AddFileToList(f.file(names.last()));
    }
    // Confirming makes the rename ask about each file, through onAskText.
    f.window.settings().ConfirmRename = true;
    // Each file takes at least 15 ms (the user reads the question); the first yield 300 ms.
    f.platform.onAskText = [](const FakePlatform::Question &q) {
        QTest::qSleep(15);
        return q.defaultAnswer;
    };
    f.platform.onProcessEvents = [&] {
        // Only the first yield is slow, standing for a user answering a box inside it.
        if (f.platform.processEventsCalls == 1)
            QTest::qSleep(300);
    };
    QCOMPARE(f.list()->count(), 40);

    f.toolbarEntry(5)->trigger();

    // Every file was asked about, so the run lasted at least 40 times 15 ms.
    QCOMPARE(f.platform.questions.size(), 40);
    QCOMPARE(f.list()->count(), 0);
    // At least 600 ms of work with a yield about every 100 ms of work gives several yields; at
    // least 3 is the loose bound checked.
    QVERIFY2(f.platform.processEventsCalls >= 3,
             qPrintable(QStringLiteral("%1 yields").arg(f.platform.processEventsCalls)));
}

void tst_frmMain::storedBoundsComeOntoTheScreen_data()
{
    QTest::addColumn<QStringList>("bounds"); // Left, Top, Width, Height as stored
    QTest::addColumn<bool>("defaultSize");
    // Where the window must be, in pixels from the available area's top left corner, on the test
    // screen (800 by 800 pixels at 96 dpi: 15 twips a pixel).
    QTest::addColumn<QRect>("expected");
    // At 15 twips a pixel a 5000 by 4000 window is 333 by 267 pixels; 500 twips is 33 pixels. A
    // left and width too large for any number clamp to 0 and 800.
    QTest::newRow("left and width past any number")
        << QStringList{"20000000000", "500", "20000000000", "4000"} << false << QRect(0, 33, 800, 267);
    // Pushed back so the right and bottom edges meet the area: 800 - 333 = 467 and 800 - 267 =
    // 533.
    QTest::newRow("far off to the bottom right")
        << QStringList{"40000", "40000", "5000", "4000"} << false << QRect(467, 533, 333, 267);
    QTest::newRow("far off to the top left")
        << QStringList{"-40000", "-40000", "5000", "4000"} << false << QRect(0, 0, 333, 267);
    // A size larger than the area is cut to the whole area at its corner.
    QTest::newRow("larger than any screen")
        << QStringList{"500", "500", "491505", "491505"} << false << QRect(0, 0, 800, 800);
    // A zero or negative dimension falls back to the default size at the stored place.
    QTest::newRow("no width") << QStringList{"500", "500", "0", "4000"} << true << QRect(33, 33, 333, 267);
    QTest::newRow("negative height") << QStringList{"500", "500", "5000", "-60"} << true << QRect(33, 33, 333, 267);
    QTest::newRow("taller than wide, fitting")
        << QStringList{"1500", "150", "2000", "9000"} << false << QRect(100, 10, 133, 600);
    // A 9000-twip height is 600 pixels, so the top moves from 400 up to 800 - 600 = 200.
    QTest::newRow("taller than wide, off the bottom")
        << QStringList{"1500", "6000", "2000", "9000"} << false << QRect(100, 200, 133, 600);
    // 15000 twips is 1000 pixels, cut to the 800-pixel height at top 0.
    QTest::newRow("taller than the screen") << QStringList{"1500", "150", "2000", "15000"} << false
                                            << QRect(100, 0, 133, 800);
    // 3000, 1500, 6000 and 4500 twips are exactly 200, 100, 400 and 300 pixels, so nothing moves.
    QTest::newRow("fitting bounds are kept exactly")
        << QStringList{"3000", "1500", "6000", "4500"} << false << QRect(200, 100, 400, 300);
}

void tst_frmMain::storedBoundsComeOntoTheScreen()
{
    QFETCH(QStringList, bounds);
    QFETCH(bool, defaultSize);
    QFETCH(QRect, expected);

    const QStringList keys{"Left", "Top", "Width", "Height"};
    QMap<QString, QString> stored;
    for (int i = 0; i < 4; ++i)
        stored.insert(keys.at(i), bounds.at(i));
    WindowFixture f(stored);
    QVERIFY(showAndWait(f.window));
    const QRect area = f.window.screen()->availableGeometry();
    const QRect frame = f.window.frameGeometry();
    // On any screen the frame must lie inside the available area.
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 is not inside %5,%6 %7x%8")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())
                                                  .arg(area.x())
                                                  .arg(area.y())
                                                  .arg(area.width())
                                                  .arg(area.height())));
    if (defaultSize)
        QCOMPARE(frame.size(), QSize(px(&f.window, 5000), px(&f.window, 4000)));
    // Exact places are checked only on the 800 by 800, 96 dpi screen the rows were worked out for;
    // other screens get only the containment checks.
    if (area.size() == QSize(800, 800) && f.window.logicalDpiX() == 96)
        QCOMPARE(frame, expected.translated(area.topLeft()));
    else
        qWarning("a screen of %dx%d at %d dpi: the exact places are not checked", area.width(), area.height(),
                 f.window.logicalDpiX());

    QVERIFY(f.window.close());
    // What is saved is where the window was, so the next start is on the screen too.
    QList<double> saved;
    for (const QString &key : keys) {
        bool ok = false;
        saved.append(f.storedValue(key).toDouble(&ok));
        QVERIFY(ok);
    }
    // The saved twips, converted back to pixels, must also lie inside the area, so the next start
    // needs no correction.
    const QRect next(px(&f.window, saved.at(0)), px(&f.window, saved.at(1)), px(&f.window, saved.at(2)),
                     px(&f.window, saved.at(3)));
    QVERIFY(area.contains(next));
}

void tst_frmMain::keysPeopleExpect_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("withRow");
    // Every row starts with the list focused.
    QTest::addColumn<QString>("opens"); // "dialog" for the open-file dialog, or a form's name; empty: nothing
    QTest::newRow("the Open key adds files") << "open" << false << "dialog";
    QTest::newRow("Enter on a row opens its information") << "enter" << true << "frmInfo";
    QTest::newRow("Return on a row opens its information") << "return" << true << "frmInfo";
    QTest::newRow("Enter on an empty list does nothing") << "enter" << false << QString();
    QTest::newRow("Insert on the list adds files, as ever") << "insert" << false << "dialog";
}

void tst_frmMain::keysPeopleExpect()
{
    QFETCH(QString, key);
    QFETCH(bool, withRow);
    QFETCH(QString, opens);
    WindowFixture f;
    if (withRow) {
        QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
        f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    }
    QVERIFY(showAndWait(f.window));
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.listView()->setFocus();
    QTRY_VERIFY(f.listView()->hasFocus());

    // The Open key sequence depends on the platform, so it is sent as a standard sequence.
    if (key == QLatin1String("open"))
        QTest::keySequence(&f.window, QKeySequence::Open);
    else if (key == QLatin1String("enter"))
        QTest::keyClick(f.listView(), Qt::Key_Enter);
    else if (key == QLatin1String("return"))
        QTest::keyClick(f.listView(), Qt::Key_Return);
    else
        QTest::keyClick(f.listView(), Qt::Key_Insert);

    // The fake platform counts file dialog requests; only the rows that expect the dialog may ask
    // once.
    QCOMPARE(f.platform.chooseFilesCalls, opens == QLatin1String("dialog") ? 1 : 0);
    // Nothing else to close when no form is expected or the file dialog was asked for.
    if (opens.isEmpty() || opens == QLatin1String("dialog")) {
        QVERIFY(!openDialog(QStringLiteral("frmInfo")));
        return;
    }
    QTRY_VERIFY(openDialog(opens));
    openDialog(opens)->close();
    QTRY_VERIFY(f.window.isEnabled());
}

// The commands with keys, in the list's context menu, each showing its key.
void tst_frmMain::listMenuShowsTheKeys()
{
    WindowFixture f;
    QVERIFY(f.writeNsf(QStringLiteral("a.nsf"), "Alpha"));
    f.list()->AddFileToList(f.file(QStringLiteral("a.nsf")));
    QVERIFY(showAndWait(f.window));
    QStringList entries;
    // Queued before the event is sent so it fires while the menu is showing; it records each entry
    // as text, a bar, and the shortcut in portable text, then closes the menu so the send can
    // return.
    QTimer::singleShot(0, [&entries] {
        QMenu *menu = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("ListMenu") && w->isVisible())
                menu = qobject_cast<QMenu *>(w);
        }
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                entries.append(action->text() + QLatin1Char('|') +
                               action->shortcut().toString(QKeySequence::PortableText));
        }
        menu->close();
    });
    const QPoint at = f.listView()->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.listView()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(f.listView()->viewport(), &event);
    // Eight entries once separators are skipped.
    QCOMPARE(entries.size(), 8);
    // Only the text of the first and last entries is checked, not their keys.
    QCOMPARE(entries.at(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("Play"));
    // Keys given as standard sequences are compared with their platform text.
    QCOMPARE(entries.at(1), QStringLiteral("Add files|") + QKeySequence(QKeySequence::Open).toString());
    QCOMPARE(entries.at(2), QStringLiteral("Remove selected|Del"));
    QCOMPARE(entries.at(3), QStringLiteral("View information|Return"));
    QCOMPARE(entries.at(4), QStringLiteral("Edit headers\u2026|Ctrl+E"));
    // An empty part after the bar means the entry has no key.
    QCOMPARE(entries.at(5), QStringLiteral("Fill headers from names\u2026|"));
    QCOMPARE(entries.at(6), QStringLiteral("Undo rename|") + QKeySequence(QKeySequence::Undo).toString());
    QCOMPARE(entries.at(7).section(QLatin1Char('|'), 0, 0), QStringLiteral("Settings"));
    // The toolbar keeps its own tool tips.
    QCOMPARE(f.toolbarEntry(1)->toolTip(), QStringLiteral("Add files"));
    QCOMPARE(f.toolbarEntry(3)->toolTip(), QStringLiteral("View information"));
}

// QTEST_MAIN builds the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_frmMain)
#include "tst_frmmain.moc"
