/*
 * Drives the About dialog through a DialogHarness that owns a main window and records what the
 * program hands to the desktop, such as opened URLs and file-choice calls. Each test builds a
 * fresh harness in init, opens the dialog from its toolbar action and finds widgets by object
 * name. The tests check the shown texts and that the links open mail and the homepage without
 * closing the dialog. They also check that every way of closing re-enables the main window, and
 * that the main window ignores input meanwhile. The layout must hold under other font sizes and
 * letter spacing.
 */
#include "dialogharness.h"

#include "util/twips.h"

#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <cmath>
#include <memory>

#include "dialogs/frmabout.h"

class tst_frmAbout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsNameVersionAndCredit();
    void titleBarShowsNoText();
    void captionsStayClearOfTheirLinks_data();
    void captionsStayClearOfTheirLinks();
    void mailLinkOpensNewMail();
    void homepageLinkOpensHomepage();
    void closingEnablesMainWindow_data();
    void closingEnablesMainWindow();
    void mainWindowIgnoresInputWhileOpen();
    void roomForEveryText_data();
    void roomForEveryText();

private:
    // Opens the dialog from the toolbar; false when it did not show.
    bool open();
    QLabel *label(const QString &name) const { return m_dialog->findChild<QLabel *>(name); }
    // Clicks a link label and hands back what went to the desktop; the dialog must stay.
    QList<QUrl> clickLink(const QString &name);

    // Built anew in init and dropped in cleanup, so no window or recorded URL carries over from
    // one test to the next.
    std::unique_ptr<DialogHarness> m_h;
    // A guarded pointer that turns null once the dialog is deleted, which is what
    // QTRY_VERIFY(!m_dialog) waits for after a close.
    QPointer<QDialog> m_dialog;
    // Some rows change the application font; cleanup puts this saved one back so later tests see
    // the usual font.
    QFont m_applicationFont;
};

void tst_frmAbout::init()
{
    m_applicationFont = QApplication::font();
    m_h = std::make_unique<DialogHarness>();
    QVERIFY(m_h->isValid());
    m_h->main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_h->main.get()));
}

void tst_frmAbout::cleanup()
{
    m_h.reset();
    QApplication::setFont(m_applicationFont);
}

bool tst_frmAbout::open()
{
    // The action is taken by position, so its text is checked too. A toolbar in another order
    // makes open return false rather than trigger the wrong action.
    QAction *about = m_h->toolbarAction(7);
    if (!about || about->text() != QLatin1String("About"))
        return false;
    about->trigger();
    // The dialog is looked up by object name after the trigger, so open returns false when no such
    // dialog appeared.
    m_dialog = DialogHarness::openDialog(QStringLiteral("frmAbout"));
    return m_dialog != nullptr;
}

QList<QUrl> tst_frmAbout::clickLink(const QString &name)
{
    QLabel *link = label(name);
    if (!link)
        return {};
    QTest::mouseClick(link, Qt::LeftButton);
    // Posted events run first, then deferred deletions are sent as well. A dialog that scheduled
    // its own deletion on the click is then already gone, and m_dialog reads null for the caller's
    // checks.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_h->platform.openedUrls;
}

void tst_frmAbout::showsNameVersionAndCredit()
{
    QVERIFY(open());
    // The main window must be disabled as soon as the dialog shows.
    QVERIFY(!m_h->main->isEnabled());
    QVERIFY(label(QStringLiteral("Label16")));
    QCOMPARE(label(QStringLiteral("Label16"))->text(), QStringLiteral("Quorvin"));
    QVERIFY(label(QStringLiteral("Label11")));
    QCOMPARE(label(QStringLiteral("Label11"))->text(), QStringLiteral("version 1.1"));
    QVERIFY(label(QStringLiteral("Label15")));
    QVERIFY(!label(QStringLiteral("Label15"))->text().trimmed().isEmpty());
    // Opening the dialog alone must hand nothing to the desktop.
    QVERIFY(m_h->platform.openedUrls.isEmpty());
}

void tst_frmAbout::titleBarShowsNoText()
{
    QVERIFY(open());
    QVERIFY(m_dialog->windowTitle().isEmpty());
    QWindow *window = m_dialog->windowHandle();
    QVERIFY(window);
    // An empty title is not a blank one: the window system would show the program's name there.
    QVERIFY2(!window->title().isEmpty() && window->title().trimmed().isEmpty(), qPrintable(window->title()));
}

void tst_frmAbout::captionsStayClearOfTheirLinks_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("link");
    QTest::addColumn<double>("linkLeftTwips");
    QTest::addColumn<int>("spacingPercent");

    QTest::newRow("Email:") << QStringLiteral("Label14") << QStringLiteral("Label10") << 840.0 << 100;
    QTest::newRow("Homepage:") << QStringLiteral("Label13") << QStringLiteral("Label9") << 1200.0 << 100;
    QTest::newRow("Email: in a wide font") << QStringLiteral("Label14") << QStringLiteral("Label10") << 840.0 << 130;
    QTest::newRow("Homepage: in a wide font") << QStringLiteral("Label13") << QStringLiteral("Label9") << 1200.0 << 130;
}

// Each caption shows whole, a little apart from its link; the link keeps its place where the
// caption fits before it, otherwise moves no further than that, and stays inside the frame.
void tst_frmAbout::captionsStayClearOfTheirLinks()
{
    QFETCH(QString, caption);
    QFETCH(QString, link);
    QFETCH(double, linkLeftTwips);
    QFETCH(int, spacingPercent);

    // The letter spacing is set on the application font before the dialog opens, so the dialog
    // lays itself out with it from the start.
    QFont font = QApplication::font();
    font.setLetterSpacing(QFont::PercentageSpacing, spacingPercent);
    QApplication::setFont(font);
    QVERIFY(open());
    QLabel *captionLabel = label(caption);
    QLabel *linkLabel = label(link);
    QVERIFY(captionLabel && linkLabel);
    auto *frame = m_dialog->findChild<QFrame *>(QStringLiteral("Frame1"));
    QVERIFY(frame);

    const int captionText = captionLabel->sizeHint().width();
    const int textEnd = captionLabel->x() + captionText;
    const int space = captionLabel->fontMetrics().horizontalAdvance(QLatin1Char(' '));
    // The link's designed left edge is given in twips, turned into pixels at the link's own
    // horizontal DPI and rounded.
    const int placedLeft = int(std::lround(TwipsToPixels(linkLeftTwips, linkLabel->logicalDpiX())));
    QVERIFY2(captionLabel->width() >= captionText, qPrintable(captionLabel->text()));
    QVERIFY2(linkLabel->x() > textEnd,
             qPrintable(QStringLiteral("caption text ends at %1, link starts at %2").arg(textEnd).arg(linkLabel->x())));
    // The link keeps its designed place unless the caption plus one space reaches past it. With
    // placedLeft 56, a caption ending at 50 with a 4-pixel space leaves the link at 56; one ending
    // at 60 moves it to 64.
    QCOMPARE(linkLabel->x(), std::max(placedLeft, textEnd + space));
    QVERIFY(linkLabel->width() > 0);
    QVERIFY(frame->contentsRect().contains(linkLabel->geometry()));
}

void tst_frmAbout::mailLinkOpensNewMail()
{
    QVERIFY(open());
    QVERIFY(label(QStringLiteral("Label10")));
    const QString address = label(QStringLiteral("Label10"))->text();
    QVERIFY(address.contains(QLatin1Char('@')));

    const QList<QUrl> opened = clickLink(QStringLiteral("Label10"));

    QCOMPARE(opened.size(), 1);
    const QUrl &mail = opened.at(0);
    QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
    QCOMPARE(mail.path(), address);
    // The mail opens with the program's name as its subject.
    QCOMPARE(mail.query(), QStringLiteral("Subject=Quorvin"));
    // Clicking a link must leave the dialog open and the main window still disabled.
    QVERIFY(m_dialog && m_dialog->isVisible());
    QVERIFY(!m_h->main->isEnabled());
}

void tst_frmAbout::homepageLinkOpensHomepage()
{
    QVERIFY(open());
    QVERIFY(label(QStringLiteral("Label9")));
    const QString shown = label(QStringLiteral("Label9"))->text();
    QVERIFY(!shown.isEmpty());

    const QList<QUrl> opened = clickLink(QStringLiteral("Label9"));

    QCOMPARE(opened.size(), 1);
    const QUrl &home = opened.at(0);
    QVERIFY2(home.scheme() == QLatin1String("http") || home.scheme() == QLatin1String("https"),
             qPrintable(home.toString()));
    QVERIFY(!home.host().isEmpty());
    // The label may leave out the scheme; it must name the same address.
    QString target = home.toString();
    target.remove(0, home.scheme().size() + 3);
    QString text = shown;
    // The label loses the same prefix only if it has one, so a label shown with or without the
    // scheme matches.
    if (text.startsWith(home.scheme() + QStringLiteral("://")))
        text.remove(0, home.scheme().size() + 3);
    QCOMPARE(text, target);
    QVERIFY(m_dialog && m_dialog->isVisible());
}

void tst_frmAbout::closingEnablesMainWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << QStringLiteral("enter");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("Close button") << QStringLiteral("close button");
    QTest::newRow("close box") << QStringLiteral("close box");
}

void tst_frmAbout::closingEnablesMainWindow()
{
    QFETCH(QString, how);
    QVERIFY(open());
    QVERIFY(!m_h->main->isEnabled());
    auto *close = m_dialog->findChild<QPushButton *>(QStringLiteral("Command1"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("Close"));

    if (how == QLatin1String("enter"))
        QTest::keyClick(m_dialog, Qt::Key_Return);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(m_dialog, Qt::Key_Escape);
    else if (how == QLatin1String("close button"))
        QTest::mouseClick(close, Qt::LeftButton);
    else
        m_dialog->close();

    // This waits until the dialog has been deleted, not just hidden. After each of the four ways
    // the main window must be enabled again.
    QTRY_VERIFY(!m_dialog);
    QVERIFY(m_h->main->isEnabled());
    QVERIFY(m_h->platform.openedUrls.isEmpty());
}

void tst_frmAbout::mainWindowIgnoresInputWhileOpen()
{
    const QString file = m_h->addFile(QStringLiteral("tune.nsf"));
    QVERIFY(!file.isEmpty());
    QTreeView *view = m_h->listView();
    // Row 0 is selected first so that Delete and Remove selected would have something to remove if
    // they got through.
    view->selectionModel()->select(m_h->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The row's point is taken before the dialog opens and used again after it closes.
    const QPoint row = view->visualRect(m_h->model()->index(0, 0)).center();
    const QString status = m_h->main->statusText();

    QVERIFY(open());
    QVERIFY(!m_h->main->isEnabled());
    m_h->clickToolbar(0); // Add files
    m_h->clickToolbar(1); // Remove selected
    m_h->clickToolbar(2); // View information
    m_h->clickToolbar(6); // Settings
    m_h->doubleClickList(row);
    QTest::keyClick(view, Qt::Key_Delete);
    QTest::keyClick(view, Qt::Key_Insert);
    QCoreApplication::processEvents();

    // Nothing got through: no file chooser, the list unchanged, the status text as before and
    // neither dialog opened.
    QCOMPARE(m_h->platform.chooseFilesCalls, 0);
    QCOMPARE(m_h->main->fileList()->paths(), QStringList(file));
    QCOMPARE(m_h->main->statusText(), status);
    QVERIFY(!DialogHarness::openDialog(QStringLiteral("frmInfo")));
    QVERIFY(!DialogHarness::openDialog(QStringLiteral("frmSettings")));
    QVERIFY(m_dialog && m_dialog->isVisible());
    QVERIFY(!m_h->main->isEnabled());

    // The same input reaches the window once the dialog is gone.
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    QTRY_VERIFY(!m_dialog);
    QVERIFY(m_h->main->isEnabled());
    // Now each action takes effect: one chooser call, the info dialog on double-click, and Remove
    // selected empties the list because row 0 is still selected.
    m_h->clickToolbar(0);
    QCOMPARE(m_h->platform.chooseFilesCalls, 1);
    m_h->doubleClickList(row);
    QPointer<QDialog> info = DialogHarness::openDialog(QStringLiteral("frmInfo"));
    QVERIFY(info);
    info->close();
    QTRY_VERIFY(!info);
    m_h->clickToolbar(1);
    QVERIFY(m_h->main->fileList()->paths().isEmpty());
}


void tst_frmAbout::roomForEveryText_data()
{
    QTest::addColumn<double>("textPoints");
    QTest::addColumn<double>("headingPoints");
    QTest::addColumn<int>("spacingPercent");
    QTest::newRow("as given") << 8.25 << 18.0 << 100;
    QTest::newRow("small") << 6.0 << 12.0 << 100;
    QTest::newRow("a desktop's usual size") << 10.0 << 18.0 << 100;
    QTest::newRow("large") << 14.0 << 28.0 << 100;
    QTest::newRow("very large") << 20.0 << 40.0 << 100;
    QTest::newRow("wide letters") << 10.0 << 18.0 << 140;
}

// Whatever size the platform's fonts come in, each text shows whole, the version line stays clear
// of the heading, every line below the one above, all inside the frame, and the Close button
// below it, inside the dialog.
void tst_frmAbout::roomForEveryText()
{
    QFETCH(double, textPoints);
    QFETCH(double, headingPoints);
    QFETCH(int, spacingPercent);
    QVERIFY(open());
    // The dialog's font is set first, then the heading is given its own size so its larger text is
    // tested too.
    QFont text = m_dialog->font();
    text.setPointSizeF(textPoints);
    text.setLetterSpacing(QFont::PercentageSpacing, spacingPercent);
    m_dialog->setFont(text);
    QLabel *heading = label(QStringLiteral("Label16"));
    QFont big = heading->font();
    big.setPointSizeF(headingPoints);
    heading->setFont(big);
    // Lets the dialog react to the font changes before any geometry is read.
    QCoreApplication::processEvents();
    auto *frame = m_dialog->findChild<QFrame *>(QStringLiteral("Frame1"));
    auto *close = m_dialog->findChild<QPushButton *>(QStringLiteral("Command1"));
    QVERIFY(frame && close);

    // Top to bottom, as a reader meets them; where the text of each ends downward.
    const QStringList lines[] = {{"Label16"}, {"Label11"}, {"Label15"}, {"Label14", "Label10"}, {"Label13", "Label9"}};
    // Starts at the dialog's top; after each line it holds the lowest text bottom of that line.
    int above = 0;
    for (const QStringList &line : lines) {
        int bottom = 0;
        for (const QString &name : line) {
            QLabel *l = label(name);
            QVERIFY(l);
            const QSize need = l->sizeHint();
            QVERIFY2(l->width() >= need.width() && l->height() >= need.height(),
                     qPrintable(name + QStringLiteral(" cut: %1x%2 for %3x%4")
                                           .arg(l->width())
                                           .arg(l->height())
                                           .arg(need.width())
                                           .arg(need.height())));
            QVERIFY2(frame->contentsRect().contains(l->geometry()), qPrintable(name + QStringLiteral(" leaves the frame")));
            // A top-aligned label's text starts at its top edge; otherwise the text is taken as
            // centered. For example, y 40, height 30 and a 20-pixel hint give 45.
            const int textTop = l->alignment() & Qt::AlignTop ? l->y() : l->y() + (l->height() - need.height()) / 2;
            QVERIFY2(textTop >= above, qPrintable(name + QStringLiteral(" overlaps the line above")));
            // A line's bottom is that of its lowest label, so each caption and its link count as
            // one line.
            bottom = std::max(bottom, textTop + need.height());
        }
        above = bottom;
    }
    // The Close button must start no higher than the frame's bottom edge.
    QVERIFY(close->y() >= frame->geometry().bottom());
    QVERIFY(m_dialog->rect().contains(close->geometry()));
    QVERIFY(m_dialog->rect().contains(frame->geometry()));
}

QTEST_MAIN(tst_frmAbout)
#include "tst_frmabout.moc"
