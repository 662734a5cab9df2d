#pragma once

#include "rename/renameplan.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <vector>

// The visible list and the path list in one: row k shows the file name of path k and its
// preview, so the two can never fall out of step. A hash of the paths answers the duplicate
// test in constant time. Each row also knows what the rename run would do to it, which depends
// on the rows above: appending decides the new row's issue alone, any other change decides them
// all again (in memory; the look-ups of the new names stay as they were made).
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
    // The row that lists path, or -1.
    int rowOf(const QString &path) const { return m_index.value(path, -1); }
    PreviewIssue issueAt(int row) const { return m_rows.at(row).issue; }
    const PlannedName &plannedAt(int row) const { return m_rows.at(row).name; }
    bool contains(const QString &path) const { return m_index.contains(path); }
    QStringList paths() const;

    void append(const QString &path, PlannedName name);
    // Room for that many more rows: the hashes of long paths are computed again at every growth.
    void reserve(qsizetype more);
    void setPreview(int row, const PlannedName &name);
    // Gives every row the look-up of its new name as the disk stands now.
    void recheck(TargetChecker &checker);
    void removeRow(int row);
    // A rename run removes row after row and looks at the disk again at its end: deciding the
    // issues after each removal would cost the whole list each time.
    void setReplanDeferred(bool deferred) { m_replanDeferred = deferred; }
    // Removes every row whose flag is set, keeping the order of the others.
    void removeFlaggedRows(const std::vector<bool> &remove);
    // Replaces every row at once; the paths must be a subset of the listed ones.
    void replaceRows(QList<QString> paths, QList<PlannedName> names);
    // Decides every row's issue again, from the top.
    void replan();
    // Puts the rows in the order of their paths' places; rows whose path has none come last, in
    // the order they had.
    void arrangeBy(const QHash<QString, int> &places);

    void setRowIcon(const QIcon &icon) { m_icon = icon; }
    void setIssueIcons(const QIcon &skipped, const QIcon &unchanged)
    {
        m_skippedIcon = skipped;
        m_unchangedIcon = unchanged;
    }

    // Why the run will pass over a row, in plain words; empty for None.
    static QString issueText(PreviewIssue issue);

private:
    PreviewIssue plan(int row);
    const QHash<QString, int> &foldedIndex();

    // The preview is kept as the end of the new path, which the planner needs whole.
    struct Row
    {
        QString path;
        PlannedName name;
        PreviewIssue issue = PreviewIssue::None;
    };
    QList<Row> m_rows;
    // Each listed path and its row: the duplicate test, and the planner's question whether a name
    // is held by a listed file above that the run renames away.
    QHash<QString, int> m_index;
    QHash<QString, int> m_foldedIndex; // the same, case-folded
    bool m_foldedIndexValid = false;
    RenamePlanner m_planner;
    QIcon m_icon;
    QIcon m_skippedIcon;
    QIcon m_unchangedIcon;
    bool m_replanDeferred = false;
};
