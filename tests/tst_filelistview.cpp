#include "filelist/filelistview.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QPixmap>
#include <QTest>

class tst_FileListView : public QObject
{
    Q_OBJECT

private slots:
    void keepsNamesInSight_data();
    void keepsNamesInSight();
    void namesLineUpWithAndWithoutASign();
};

namespace {

// A small window over a long list of long names: both columns wider than the view, more rows
// than it shows, and the last row it shows cut in half.
class NarrowList
{
public:
    NarrowList() : model(60, 2)
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            model.setItem(row, 0, new QStandardItem(QStringLiteral("file %1.nsf").arg(row)));
            model.setItem(row, 1, new QStandardItem(QStringLiteral("Preview %1.nsf").arg(row)));
        }
        view.setModel(&model);
        view.resize(240, 200);
        view.show();
    }

    bool exposed()
    {
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        const int rowHeight = view.visualRect(model.index(0, 0)).height();
        const QWidget *viewport = view.viewport();
        view.resize(view.width(), view.height() - viewport->height() + rowHeight * 5 + rowHeight / 2);
        view.header()->resizeSection(0, viewport->width() - 40);
        view.header()->resizeSection(1, viewport->width() * 3);
        QCoreApplication::processEvents();
        return rowHeight > 0 && horizontal()->maximum() > 0 && view.verticalScrollBar()->maximum() > 0;
    }

    QScrollBar *horizontal() const { return view.horizontalScrollBar(); }

    // The half-shown bottom row's Preview cell, on the part of it that shows.
    QPoint bottomPreviewCell() const
    {
        const QWidget *viewport = view.viewport();
        const int x = (view.header()->sectionViewportPosition(1) + viewport->width()) / 2;
        return QPoint(x, viewport->height() - 2);
    }

    bool fullyShown(const QModelIndex &index) const
    {
        const QRect cell = view.visualRect(index);
        return index.isValid() && cell.top() >= 0 && cell.bottom() < view.viewport()->height();
    }
    bool currentRowFullyShown() const { return fullyShown(view.currentIndex()); }

    QStandardItemModel model;
    FileListView view;
};

} // namespace

void tst_FileListView::keepsNamesInSight_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("scrolledBySide");
    QTest::addColumn<bool>("movesSideways");

    QTest::newRow("click on a half-shown row's Preview cell") << QStringLiteral("click") << false << false;
    QTest::newRow("click after the user scrolled sideways") << QStringLiteral("click") << true << false;
    QTest::newRow("Down key after a click on a Preview cell") << QStringLiteral("click, down") << false << false;
    QTest::newRow("End key after a click on a Preview cell") << QStringLiteral("click, end") << true << false;
    QTest::newRow("Right key still scrolls sideways") << QStringLiteral("right") << false << true;
}

// A click picks a row and the keys move between rows, scrolling up and down as far as the row
// needs; the file names stay where the user left them unless the Right key asks to see more.
void tst_FileListView::keepsNamesInSight()
{
    QFETCH(QString, action);
    QFETCH(bool, scrolledBySide);
    QFETCH(bool, movesSideways);

    NarrowList list;
    QVERIFY(list.exposed());
    if (scrolledBySide)
        list.horizontal()->setValue(list.horizontal()->maximum() / 3);
    const int left = list.horizontal()->value();
    const int top = list.view.verticalScrollBar()->value();

    if (action.startsWith(QLatin1String("click"))) {
        const QPoint cell = list.bottomPreviewCell();
        const QModelIndex clicked = list.view.indexAt(cell);
        QCOMPARE(clicked.column(), 1);
        QVERIFY(!list.fullyShown(clicked));
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QCOMPARE(list.view.currentIndex(), clicked);
        // The view scrolls to a clicked row once no double-click can follow.
        QTRY_VERIFY(list.currentRowFullyShown());
        QVERIFY(list.view.verticalScrollBar()->value() > top);
    }
    if (action.endsWith(QLatin1String("down"))) {
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&list.view, Qt::Key_Down);
        QCOMPARE(list.view.currentIndex().row(), 15);
    } else if (action.endsWith(QLatin1String("end"))) {
        QTest::keyClick(&list.view, Qt::Key_End);
        QCOMPARE(list.view.currentIndex().row(), list.model.rowCount() - 1);
    } else if (action == QLatin1String("right")) {
        list.view.setCurrentIndex(list.model.index(0, 1));
        QCOMPARE(list.horizontal()->value(), left);
        QTest::keyClick(&list.view, Qt::Key_Right);
        QCOMPARE(list.view.currentIndex().row(), 0);
    }

    QVERIFY(list.currentRowFullyShown());
    if (movesSideways)
        QVERIFY(list.horizontal()->value() > left);
    else
        QCOMPARE(list.horizontal()->value(), left);
}

// A row with a warning sign in its Preview cell starts its name where a row without one does: the
// sign stands at the cell's right end.
void tst_FileListView::namesLineUpWithAndWithoutASign()
{
    QStandardItemModel model(2, 2);
    QPixmap sign(16, 16);
    sign.fill(Qt::red);
    for (int row = 0; row < 2; ++row) {
        model.setItem(row, 0, new QStandardItem(QStringLiteral("a.nsf")));
        model.setItem(row, 1, new QStandardItem(QStringLiteral("Same Preview.nsf")));
    }
    model.item(1, 1)->setIcon(QIcon(sign));
    FileListView view;
    view.setModel(&model);
    // No focus frame on either row, which would make them differ for another reason.
    view.setFocusPolicy(Qt::NoFocus);
    view.resize(400, 200);
    view.header()->resizeSection(0, 80);
    view.header()->resizeSection(1, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.selectionModel()->clear();
    view.setCurrentIndex(QModelIndex());
    const QImage shot = view.viewport()->grab().toImage();

    const QRect plain = view.visualRect(model.index(0, 1));
    const QRect signed_ = view.visualRect(model.index(1, 1));
    // The left half of each cell holds the name only: the same pixels in both rows.
    const QRect left(plain.left(), 0, plain.width() / 2, plain.height());
    QCOMPARE(shot.copy(left.translated(0, signed_.top())), shot.copy(left.translated(0, plain.top())));
    // The sign is there, at the right end.
    const QImage right = shot.copy(QRect(signed_.right() - 24, signed_.top(), 24, signed_.height()));
    bool red = false;
    for (int y = 0; y < right.height() && !red; ++y) {
        for (int x = 0; x < right.width() && !red; ++x)
            red = right.pixelColor(x, y) == QColor(Qt::red);
    }
    QVERIFY(red);
}

QTEST_MAIN(tst_FileListView)
#include "tst_filelistview.moc"
