#pragma once

#include "filelist/filelist.h"

#include <QDialog>
#include <QStringList>

class FileList;
class Platform;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// Fills the headers of the selected files from their names, with a pattern such as "%A - %T".
// Every file shows what it would get, or why it gets nothing, before anything is written; Apply
// writes the files that match, as one operation of the list.
class frmFillHeaders final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmFillHeaders)

public:
    // Shows the dialog without waiting; nullptr when no row is selected, after saying so.
    static frmFillHeaders *open(FileList &list, Platform &platform, QWidget &window);

    // What Apply would write, file by file, under the pattern as it stands.
    QList<FileList::HeaderChange> changes() const { return m_changes; }

private:
    frmFillHeaders(FileList &list, QWidget &window, const QStringList &paths);
    // Matches every file's name again and shows the outcome.
    void refill();
    void applyClicked();

    FileList &m_list;
    QStringList m_paths;
    // Read when the dialog opened: only those files are written; unknown for a file that did not read.
    QList<FileIdentity> m_read;
    QList<bool> m_inChunks; // a file whose texts are kept in auth, with its limits
    QLineEdit *m_pattern;
    QLabel *m_problem;
    QTreeWidget *m_table;
    QPushButton *m_apply;
    QList<FileList::HeaderChange> m_changes;
};
