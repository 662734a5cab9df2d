#pragma once

#include <QDialog>
#include <QString>

class FileList;
class Platform;
struct AppSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The options: the rename format, the nine replacement texts and the confirmation switch.
// Works on a copy; Ok checks the format, stores everything and rebuilds every preview.
class frmSettings final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmSettings)

public:
    // Disables the main window and shows the dialog without waiting.
    static frmSettings *open(AppSettings &settings, FileList &list, Platform &platform, QWidget &window);

private:
    frmSettings(AppSettings &settings, FileList &list, Platform &platform, QWidget &window);
    void showSlot(int slot);
    void okClicked();

    AppSettings &m_settings;
    FileList &m_list;
    Platform &m_platform;
    QLineEdit *m_format;
    QLabel *m_legend;
    QComboBox *m_replace;
    QLineEdit *m_replacement;
    QCheckBox *m_confirm;
    QString m_slots[9];
};
