/*
 * Keeps the listed files as table rows, each holding a path, its planned new name and the issue
 * the rename run would meet, and serves them to a two-column view. Two hashes map paths to rows:
 * m_index is kept exact, while m_foldedIndex is case-folded and rebuilt lazily once
 * m_foldedIndexValid is cleared. A row's issue comes from m_planner, fed rows in order from the
 * top, with a callback asking whether a name is held by a listed row above. append plans only the
 * new row. setPreview and removeRow plan every row again unless setReplanDeferred is on, in which
 * case replan must be called afterwards. recheck, removeFlaggedRows and arrangeBy always plan
 * every row again.
 */
#include "filelist/filelistmodel.h"

#include "util/paths.h"

#include <algorithm>
#include <climits>

FileListModel::FileListModel(QObject *parent) : QAbstractTableModel(parent) {}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QString FileListModel::issueText(PreviewIssue issue)
{
    switch (issue) {
    case PreviewIssue::None:
        break;
    case PreviewIssue::Unchanged:
        return QStringLiteral("The file already has this name; the rename will leave it as it is.");
    case PreviewIssue::NameTaken:
        return QStringLiteral("Another file in this folder already has this name; the rename will skip it.");
    case PreviewIssue::SharedPreview:
        return QStringLiteral("A file above in the list will be renamed to this name first; the rename will skip "
                              "this one.");
    case PreviewIssue::HiddenName:
        return QStringLiteral("A name that starts with a dot would hide the file; the rename will skip it.");
    case PreviewIssue::TooLong:
        return QStringLiteral("This name is too long for the file system; the rename will skip it.");
    case PreviewIssue::Unwritable:
        return QStringLiteral("The folder cannot be written (a read-only disk, or no permission); the rename will "
                              "skip it.");
    }
    // Reached only for None, which breaks out of the switch.
    return QString();
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    const bool preview = index.column() == 1;
    switch (role) {
    case Qt::DisplayRole:
        // The planned target is a whole path, so only its last part is shown.
        return preview ? FileNameOf(row.name.target) : FileNameOf(row.path);
    case Qt::DecorationRole:
        if (!preview)
            return m_icon;
        if (row.issue == PreviewIssue::None)
            return QVariant();
        // Unchanged gets its own icon; every other issue uses the skipped icon.
        return row.issue == PreviewIssue::Unchanged ? m_unchangedIcon : m_skippedIcon;
    case Qt::ToolTipRole:
        if (!preview)
            return row.path;
        if (row.issue == PreviewIssue::None)
            return QVariant();
        return issueText(row.issue);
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

void FileListModel::append(const QString &path, PlannedName name)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(Row{path, std::move(name), PreviewIssue::None});
    m_index.insert(path, row);
    // While the folded hash is invalid it is left alone, because foldedIndex() rebuilds it from
    // every row anyway.
    if (m_foldedIndexValid)
        m_foldedIndex.insert(path.toCaseFolded(), row);
    // Rows above never depend on a row below, so the planner's state after the last row is all
    // the new one needs.
    m_rows.last().issue = plan(row);
    endInsertRows();
}

void FileListModel::reserve(qsizetype more)
{
    const qsizetype rows = count() + more;
    m_rows.reserve(rows);
    m_index.reserve(rows);
    m_planner.reserve(rows);
}

PreviewIssue FileListModel::plan(int row)
{
    const PlannedName &name = m_rows.at(row).name;
    // Folders that compare names without letter case look keys up in the folded hash, the others
    // in the exact one.
    const QHash<QString, int> &index = name.check.foldsCase ? foldedIndex() : m_index;
    return m_planner.add(name, [this, row, &index](const QString &key) {
        const auto at = index.constFind(key);
        // Only a row above counts, and only one with no issue of its own. Rows are planned from
        // the top, so the issue read here was already decided in this pass. For example, row 0
        // "a.nsf" with issue None holds "a.nsf" for row 2.
        return at != index.cend() && *at < row && m_rows.at(*at).issue == PreviewIssue::None;
    });
}

const QHash<QString, int> &FileListModel::foldedIndex()
{
    // Only for folders that compare names without letter case, where "A.nsf" is held by a listed
    // "a.nsf": built when first asked, and again after any change of the rows.
    if (!m_foldedIndexValid) {
        m_foldedIndex.clear();
        for (int row = 0; row < count(); ++row)
            m_foldedIndex.insert(m_rows.at(row).path.toCaseFolded(), row);
        m_foldedIndexValid = true;
    }
    return m_foldedIndex;
}

void FileListModel::setPreview(int row, const PlannedName &name)
{
    m_rows[row].name = name;
    emit dataChanged(index(row, 0), index(row, 1));
    if (!m_replanDeferred)
        replan();
}

void FileListModel::recheck(TargetChecker &checker)
{
    for (Row &row : m_rows)
        row.name = checker.check(row.path, FileNameOf(row.name.target));
    replan();
}

void FileListModel::removeRow(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    // Rows below shift up by one, so both hashes go stale. The folded one is dropped here, and
    // replan rewrites the exact one's row numbers.
    m_foldedIndexValid = false;
    m_index.remove(m_rows.at(row).path);
    m_rows.removeAt(row);
    endRemoveRows();
    if (!m_replanDeferred)
        replan();
}

void FileListModel::removeFlaggedRows(const std::vector<bool> &remove)
{
    // Row by row would cost a shift of the list and of the view's rows for every removed row.
    QList<Row> kept;
    kept.reserve(count());
    for (int row = 0; row < count(); ++row) {
        // A flag list shorter than the rows keeps every row past its end.
        if (row < int(remove.size()) && remove[size_t(row)])
            m_index.remove(m_rows.at(row).path);
        else
            kept.append(std::move(m_rows[row]));
    }
    // Nothing was removed: every row was moved into kept, so swapping restores them without a
    // reset or a replan.
    if (kept.size() == m_rows.size()) {
        m_rows.swap(kept);
        return;
    }
    m_foldedIndexValid = false;
    beginResetModel();
    m_rows.swap(kept);
    endResetModel();
    replan();
}

void FileListModel::replaceRows(QList<QString> paths, QList<PlannedName> names)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(paths.size());
    QHash<QString, int> index;
    index.reserve(paths.size());
    m_planner.clear();
    m_planner.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // If a path appears twice, the hash keeps the later row.
        index.insert(paths.at(i), int(i));
        m_rows.append(Row{std::move(paths[i]), std::move(names[i]), PreviewIssue::None});
    }
    m_index.swap(index);
    m_foldedIndexValid = false;
    // Planned only after the new hash is in place and the folded one is invalidated, so the
    // callback sees the new rows.
    for (int row = 0; row < count(); ++row)
        m_rows[row].issue = plan(row);
    endResetModel();
}

void FileListModel::arrangeBy(const QHash<QString, int> &places)
{
    QList<Row> rows = m_rows;
    std::stable_sort(rows.begin(), rows.end(), [&places](const Row &a, const Row &b) {
        // Paths with no place sort as INT_MAX, and the stable sort keeps their old order. For
        // example, places {b:0, a:1} turn rows a, b, c into b, a, c.
        return places.value(a.path, INT_MAX) < places.value(b.path, INT_MAX);
    });
    bool same = true;
    for (int row = 0; row < count() && same; ++row)
        same = rows.at(row).path == m_rows.at(row).path;
    // The same order needs no reset and no replan.
    if (same)
        return;
    beginResetModel();
    m_rows.swap(rows);
    endResetModel();
    replan();
}

void FileListModel::replan()
{
    // Rows moved up after a removal.
    for (int row = 0; row < count(); ++row)
        m_index[m_rows.at(row).path] = row;
    m_foldedIndexValid = false;
    // The planner starts empty so that its state is built again from the top row.
    m_planner.clear();
    m_planner.reserve(count());
    int first = -1;
    int last = -1;
    for (int row = 0; row < count(); ++row) {
        Row &r = m_rows[row];
        const PreviewIssue issue = plan(row);
        if (issue == r.issue)
            continue;
        r.issue = issue;
        if (first < 0)
            first = row;
        last = row;
    }
    // One signal spans the first to the last changed row. Changes in rows 3 and 7 emit rows 3 to 7
    // of the Preview column, for the icon and tooltip roles only.
    if (first >= 0)
        emit dataChanged(index(first, 1), index(last, 1), {Qt::DecorationRole, Qt::ToolTipRole});
}
