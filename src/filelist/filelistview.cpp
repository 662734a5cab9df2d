#include "filelist/filelistview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// The Preview column's warning sign stands at the cell's right end, so that every row's name
// starts at the same place, with a sign or without.
class SignAtRightEnd final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationPosition = QStyleOptionViewItem::Right;
        option->decorationAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

} // namespace

FileListView::FileListView(QWidget *parent) : QTreeView(parent)
{
    setItemDelegateForColumn(1, new SignAtRightEnd(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideMiddle);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDefaultDropAction(Qt::CopyAction);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

namespace {

// Every drop is taken as a copy, whatever the source proposes: a file manager that sees a move
// accepted deletes the originals. A source that offers no copy gets no drop.
bool acceptAsCopy(QDropEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls() || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

} // namespace

void FileListView::dragEnterEvent(QDragEnterEvent *event)
{
    acceptAsCopy(event);
}

void FileListView::dragMoveEvent(QDragMoveEvent *event)
{
    acceptAsCopy(event);
}

void FileListView::dropEvent(QDropEvent *event)
{
    if (acceptAsCopy(event))
        emit filesDropped(event->mimeData());
}

void FileListView::keyReleaseEvent(QKeyEvent *event)
{
    // One release per press, as a held key repeats its press but is let go once.
    if (!event->isAutoRepeat()) {
        if (event->key() == Qt::Key_Insert) {
            emit insertReleased();
            return;
        }
        if (event->key() == Qt::Key_Delete) {
            emit deleteReleased();
            return;
        }
    }
    QTreeView::keyReleaseEvent(event);
}

void FileListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // Going to a row in the Preview column (a click there, or a key after such a click) would
    // scroll the file names out of sight; rows are picked whole, so only the row is scrolled to.
    QScrollBar *sideways = horizontalScrollBar();
    const int left = sideways->value();
    QTreeView::scrollTo(index, hint);
    sideways->setValue(left);
}
