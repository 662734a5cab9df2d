#include "filelist/filelistview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

FileListView::FileListView(QWidget *parent) : QTreeView(parent)
{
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

void FileListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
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
