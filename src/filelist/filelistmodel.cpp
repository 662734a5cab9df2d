#include "filelist/filelistmodel.h"

#include "util/paths.h"

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? FileNameOf(row.path) : row.preview;
    case Qt::DecorationRole:
        return index.column() == 0 ? QVariant(m_icon) : QVariant();
    case Qt::ToolTipRole:
        return index.column() == 0 ? row.path : QVariant();
    default:
        return QVariant();
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QStringLiteral("Current Filename");
    if (section == 1)
        return QStringLiteral("Preview");
    return QVariant();
}

QStringList FileListModel::paths() const
{
    QStringList list;
    list.reserve(count());
    for (const Row &row : m_rows)
        list.append(row.path);
    return list;
}

void FileListModel::append(const QString &path, const QString &preview)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(Row{path, preview});
    m_index.insert(path);
    endInsertRows();
}

void FileListModel::setPreview(int row, const QString &preview)
{
    m_rows[row].preview = preview;
    emit dataChanged(index(row, 0), index(row, 1));
}

void FileListModel::removeRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_index.remove(m_rows.at(row).path);
    m_rows.removeAt(row);
    endRemoveRows();
}

void FileListModel::removeFlaggedRows(const std::vector<bool> &remove)
{
    // Row by row would cost a shift of the list and of the view's rows for every removed row.
    QList<Row> kept;
    kept.reserve(count());
    for (int row = 0; row < count(); ++row) {
        if (row < int(remove.size()) && remove[size_t(row)])
            m_index.remove(m_rows.at(row).path);
        else
            kept.append(std::move(m_rows[row]));
    }
    if (kept.size() == m_rows.size()) {
        m_rows.swap(kept);
        return;
    }
    beginResetModel();
    m_rows.swap(kept);
    endResetModel();
}

void FileListModel::replaceRows(QList<QString> paths, QList<QString> previews)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(paths.size());
    QSet<QString> index;
    index.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        index.insert(paths.at(i));
        m_rows.append(Row{std::move(paths[i]), std::move(previews[i])});
    }
    m_index.swap(index);
    endResetModel();
}
