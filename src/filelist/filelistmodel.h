#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>

#include <vector>

// The visible list and the path list in one: row k shows the file name of path k and its
// preview, so the two can never fall out of step. A hash of the paths answers the duplicate
// test in constant time.
class FileListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListModel)

public:
    explicit FileListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int count() const { return int(m_rows.size()); }
    const QString &pathAt(int row) const { return m_rows.at(row).path; }
    bool contains(const QString &path) const { return m_index.contains(path); }
    QStringList paths() const;

    void append(const QString &path, const QString &preview);
    void setPreview(int row, const QString &preview);
    void removeRow(int row);
    // Removes every row whose flag is set, keeping the order of the others.
    void removeFlaggedRows(const std::vector<bool> &remove);
    // Replaces every row at once; the paths must be a subset of the listed ones.
    void replaceRows(QList<QString> paths, QList<QString> previews);

    void setRowIcon(const QIcon &icon) { m_icon = icon; }

private:
    struct Row
    {
        QString path;
        QString preview;
    };
    QList<Row> m_rows;
    QSet<QString> m_index;
    QIcon m_icon;
};
