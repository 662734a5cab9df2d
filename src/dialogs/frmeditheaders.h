#pragma once

#include "dialogs/headertextbox.h"
#include "nsf/headertext.h"
#include "util/filerename.h"

#include <QDialog>
#include <QStringList>

class FileList;
class Platform;
class QLineEdit;

// The song name, artist and copyright of every selected file at once. A field whose text is the
// same in every file shows it; a field that differs shows nothing but a grey note. Save writes
// only the fields the user changed, to every file, as one operation of the list.
class frmEditHeaders final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmEditHeaders)

public:
    // Reads the selected files' headers and shows the dialog without waiting; nullptr when no row
    // is selected or no selected file reads, after saying so.
    static frmEditHeaders *open(FileList &list, Platform &platform, QWidget &window);

    // The fields the user changed, as Save would write them.
    HeaderTexts changes() const;

private:
    frmEditHeaders(FileList &list, QWidget &window, const QStringList &paths, const QList<FileIdentity> &read,
                   const HeaderTexts &shared, TextsKept kept);
    QLineEdit *addBox(const char *name, const std::optional<QString> &shared);
    void saveClicked();

    FileList &m_list;
    QStringList m_paths;
    // The files read when the dialog opened: only those are written.
    QList<FileIdentity> m_read;
    TextsKept m_kept;
    QLineEdit *m_boxes[3] = {};
    bool m_touched[3] = {false, false, false};
};
