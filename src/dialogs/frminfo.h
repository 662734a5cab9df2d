#pragma once

#include "nsf/nsfinfo.h"

#include <QDialog>

class FileList;
class Platform;
class QLabel;
class QLineEdit;
class QPushButton;

// One listed file's header; Save writes the edited song name, artist and copyright in place (for
// a file whose texts are in an auth chunk, the file is rewritten whole). It shows the file's form
// beside the song count and, when the file has them, the song titles of its tlbl chunk.
class frmInfo final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmInfo)

public:
    // Shows the header of the selected row (the current or first row when none is selected)
    // without waiting; nullptr when the header cannot be read, after saying so.
    static frmInfo *open(FileList &list, Platform &platform, QWidget &window);

    // The sound chip line: each set chip's name, run together, or "Standard" when none is set.
    static QString chipLine(qint16 chipFlags);

private:
    frmInfo(FileList &list, QWidget &window, const NsfInfo &info, const NsfDetails &details);
    // loaded: the text the box will be given from the file, which may exceed the typing limit.
    QLineEdit *addTextBox(const char *name, double top, const QString &loaded);
    void saveClicked();

    FileList &m_list;
    QWidget &m_window;
    NsfInfo m_info;
    NsfDetails m_details;
    // The file the dialog read: Save writes only into that one.
    NativeFs::FileIdentity m_read;
    QLineEdit *m_title;
    QLineEdit *m_artist;
    QLineEdit *m_copyright;
    QPushButton *m_save;
};
