#pragma once

#include <QTreeView>

class QMimeData;

// The visible list: takes dropped files and the Insert and Delete keys, and hands them on.
class FileListView final : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListView)

public:
    explicit FileListView(QWidget *parent = nullptr);

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

signals:
    void filesDropped(const QMimeData *data);
    void insertReleased();
    void deleteReleased();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};
