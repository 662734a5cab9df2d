/*
 * Tests QtPlatform's Qt-side helpers: how chosen files are joined into one answer, how wide the
 * text input box is, that the real box shows its whole default answer, and the file dialog's
 * filters. The join and width checks call the static helpers directly with fixed data.
 * inputBoxShowsWholeAnswer opens the real dialog through askText, and a polling timer inspects and
 * closes it while askText waits.
 */
#include "app/qtplatform.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

class tst_QtPlatform : public QObject
{
    Q_OBJECT

private slots:
    void joinsChosenFiles_data();
    void joinsChosenFiles();
    void inputBoxWidth_data();
    void inputBoxWidth();
    void inputBoxShowsWholeAnswer_data();
    void inputBoxShowsWholeAnswer();
    void fileFilters_data();
    void fileFilters();
};

namespace {

// Used both to open the box and as the texts the box must show.
const QString Title = QStringLiteral("Confirm new filename");
const QString Prompt = QStringLiteral("Ok to rename, Cancel to skip.");

QString longName()
{
    // Wider than the box's own width but narrow enough for a 1920-pixel screen, so the box grows
    // to fit it.
    return QStringLiteral("Long Song Name From A Long Game (Konami VRCVI) (Namco 106).nsf");
}

QString hugeName()
{
    // 28 letters repeated 20 times, so its width passes the two-thirds cap of every screen these
    // rows use.
    return QStringLiteral("Far Too Long For Any Screen ").repeated(20) + QStringLiteral(".nsf");
}

} // namespace

void tst_QtPlatform::joinsChosenFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("answer");

    const QString nul(QChar(0));
    // clang-format off
    QTest::newRow("one file is its path") << QStringList{"/m/a.nsf"} << QStringList{"/m/a.nsf"};
    // Several files give their folder first, then each name relative to it.
    QTest::newRow("two files: folder then names") << QStringList{"/m/a.nsf", "/m/b.nsf"} << QStringList{"/m", "a.nsf", "b.nsf"};
    // With files at the root, the folder is "/" itself, not an empty string or a doubled
    // separator.
    QTest::newRow("root folder keeps one separator") << QStringList{"/a.nsf", "/b.nsf"} << QStringList{"/", "a.nsf", "b.nsf"};
    QTest::newRow("several folders share their common one") << QStringList{"/m/x/a.nsf", "/m/y/b.nsf"} << QStringList{"/m", "x/a.nsf", "y/b.nsf"};
    // The common folder is found by whole path components, so /m/ab is not treated as the folder
    // of /m/abc.
    QTest::newRow("a folder name is no prefix of another") << QStringList{"/m/ab/a.nsf", "/m/abc/b.nsf"} << QStringList{"/m", "ab/a.nsf", "abc/b.nsf"};
    // clang-format on
}

// The answer is what the add splits again: folder, NUL, name, NUL, name.
void tst_QtPlatform::joinsChosenFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, answer);
    // The expected parts are joined with NUL here, the same separator the answer uses.
    QCOMPARE(QtPlatform::joinChosenFiles(files), answer.join(QChar(0)));
}

void tst_QtPlatform::inputBoxWidth_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("available");
    QTest::addColumn<QString>("widest");

    QTest::newRow("short texts keep the box's own width")
        << QStringLiteral("Confirm") << QStringLiteral("a.nsf") << 1920 << QStringLiteral("box");
    QTest::newRow("the whole title") << Title + QStringLiteral(", a title far longer than the answer")
                                     << QStringLiteral("a.nsf") << 1920 << QStringLiteral("title");
    QTest::newRow("the whole answer") << Title << longName() << 1920 << QStringLiteral("answer");
    QTest::newRow("two thirds of the screen at most") << Title << hugeName() << 1920 << QStringLiteral("screen");
    QTest::newRow("a small screen keeps the box's own width") << Title << hugeName() << 240 << QStringLiteral("box");
}

void tst_QtPlatform::inputBoxWidth()
{
    QFETCH(QString, title);
    QFETCH(QString, answer);
    QFETCH(int, available);
    QFETCH(QString, widest);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QFont bold = font;
    // The title is measured in bold and the answer in the regular font, as inputBoxWidth receives
    // them.
    bold.setBold(true);
    const QFontMetrics answerFont(font);
    const QFontMetrics titleFont(bold);
    QtPlatform::InputBoxFrame frame;
    // Frame values: 90 pixels around the title, 30 around the answer, and 200 as the box's own
    // width.
    frame.aroundTitle = 90;
    frame.aroundAnswer = 30;
    frame.least = 200;
    const int titleNeeds = titleFont.horizontalAdvance(title) + frame.aroundTitle;
    const int answerNeeds = answerFont.horizontalAdvance(answer) + frame.aroundAnswer;

    const int width = QtPlatform::inputBoxWidth(titleFont, title, answerFont, answer, frame, available);

    // Expected width: the largest of titleNeeds, answerNeeds and least, capped at two thirds of
    // available. With 1920 pixels the cap is 1280; with 240 it is 160, below least, so the box
    // keeps 200.
    if (widest == QLatin1String("box")) {
        QCOMPARE(width, frame.least);
    } else if (widest == QLatin1String("title")) {
        // Each row's premise is checked first, so a font with other metrics fails here rather than
        // at a puzzling width comparison.
        QVERIFY(titleNeeds > std::max(answerNeeds, frame.least));
        QCOMPARE(width, titleNeeds);
    } else if (widest == QLatin1String("answer")) {
        QVERIFY(answerNeeds > std::max(titleNeeds, frame.least));
        QCOMPARE(width, answerNeeds);
    } else {
        QVERIFY(answerNeeds > available * 2 / 3);
        QCOMPARE(width, available * 2 / 3);
    }
}

void tst_QtPlatform::inputBoxShowsWholeAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("fits");

    QTest::newRow("a short name, OK") << QStringLiteral("Alpha .nsf") << true << true;
    QTest::newRow("a long name, OK") << longName() << true << true;
    QTest::newRow("a long name, Cancel") << longName() << false << true;
    QTest::newRow("a name wider than the screen, OK") << hugeName() << true << false;
}

// The real box: its texts as given, the default answer in sight from its first letter to its
// last unless that would take more than two thirds of the screen, and "" for Cancel.
void tst_QtPlatform::inputBoxShowsWholeAnswer()
{
    QFETCH(QString, answer);
    QFETCH(bool, accept);
    QFETCH(bool, fits);

    // Filled by the timer from inside askText's dialog, then checked after askText returns.
    struct Seen
    {
        bool found = false;
        QString title, prompt, text;
        int width = 0;
        int textSpan = 0;
        int textWidth = 0;
        bool cursorInside = false;
    } seen;
    QTimer poll;
    // Polls every 10 ms because askText returns only once the box is closed; the timer keeps
    // firing in the dialog's own event loop.
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        QInputDialog *box = nullptr;
        // The visible QInputDialog among the top-level widgets is the box askText opened.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QInputDialog *>(widget); dialog && dialog->isVisible())
                box = dialog;
        }
        auto *edit = box ? box->findChild<QLineEdit *>() : nullptr;
        // Until both the box and its line edit exist, polling goes on.
        if (!edit)
            return;
        // Stopped before the box is read, so it is read and closed only once.
        poll.stop();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.prompt = box->labelText();
        seen.text = edit->text();
        seen.width = box->width();
        seen.textWidth = edit->fontMetrics().horizontalAdvance(edit->text());
        // Where the cursor shows before the first letter and after the last one: the whole text
        // is in sight when they are its width apart and both inside the box.
        edit->setCursorPosition(0);
        // grab() paints the edit, so its view of the text follows the new cursor position before
        // the cursor rectangle is read.
        edit->grab();
        const QPoint first = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        edit->setCursorPosition(int(edit->text().size()));
        edit->grab();
        const QPoint last = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        seen.textSpan = last.x() - first.x();
        seen.cursorInside = edit->rect().contains(first) && edit->rect().contains(last);
        if (accept)
            box->accept();
        else
            box->reject();
    });
    poll.start();

    QtPlatform platform;
    const QString result = platform.askText(Prompt, Title, answer);

    QVERIFY(seen.found);
    QCOMPARE(seen.title, Title);
    QCOMPARE(seen.prompt, Prompt);
    QCOMPARE(seen.text, answer);
    // Cancel gives an empty string.
    QCOMPARE(result, accept ? answer : QString());
    // Two thirds of the primary screen's available width, the cap the box must keep.
    const int twoThirds = QGuiApplication::primaryScreen()->availableGeometry().width() * 2 / 3;
    QVERIFY2(seen.width <= twoThirds, qPrintable(QStringLiteral("%1 > %2").arg(seen.width).arg(twoThirds)));
    if (fits) {
        QVERIFY(seen.cursorInside);
        // A pixel of leeway for rounding: a text 400 pixels wide needs a span of at least 399.
        QVERIFY2(seen.textSpan >= seen.textWidth - 1,
                 qPrintable(QStringLiteral("%1 of %2 pixels in sight").arg(seen.textSpan).arg(seen.textWidth)));
    } else {
        // A name too wide for the cap makes the box exactly two thirds of the screen wide.
        QCOMPARE(seen.width, twoThirds);
    }
}

void tst_QtPlatform::fileFilters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("shownBy"); // the filters, by position, that show the file
    // a.nsf is shown by filters 0, 2 and 3 and b.nsfe by 1, 2 and 3, so filter 2 is the shared one
    // and filter 3 is All Files.
    QTest::newRow("NSF") << "a.nsf" << QList<int>{0, 2, 3};
    QTest::newRow("NSFe") << "b.nsfe" << QList<int>{1, 2, 3};
    QTest::newRow("other") << "c.txt" << QList<int>{3};
}

// The dialog opens on NSF files as it always did and keeps "All Files" last; NSFe files have a
// filter of their own and one shared with NSF files.
void tst_QtPlatform::fileFilters()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, shownBy);
    const QStringList filters = QtPlatform::fileFilters();
    QCOMPARE(filters.first(), QStringLiteral("NSF Files (*.nsf)"));
    QCOMPARE(filters.last(), QStringLiteral("All Files (*)"));
    QList<int> shown;
    for (int i = 0; i < filters.size(); ++i) {
        const QString &filter = filters.at(i);
        // The patterns sit between the last '(' and the closing ')', such as "*.nsf" in "NSF Files
        // (*.nsf)".
        const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
        QVERIFY(open > 0 && filter.endsWith(QLatin1Char(')')));
        const QStringList patterns = filter.mid(open + 1).chopped(1).split(QLatin1Char(' '));
        for (const QString &pattern : patterns) {
            // wildcardToRegularExpression anchors the pattern to the whole name, so *.nsf does not
            // match b.nsfe.
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch()) {
                shown.append(i);
                // One match is enough; the break keeps each filter in the list only once.
                break;
            }
        }
    }
    QCOMPARE(shown, shownBy);
}

QTEST_MAIN(tst_QtPlatform)
#include "tst_qtplatform.moc"
