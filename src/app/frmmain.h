#pragma once

#include "settings/settings.h"

#include <QMainWindow>
#include <QPointer>

class FileList;
class FileListView;
class ListPlayback;
class Platform;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolBar;

// The main window: the toolbar, the file list and the status line. Loads the settings when it is
// made and saves them when it closes.
class frmMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmMain)

public:
    frmMain(Platform &platform, SettingsStore &store, QWidget *parent = nullptr);
    ~frmMain() override;

    QString statusText() const;
    FileList *fileList() const { return m_fileList; }
    AppSettings &settings() { return m_settings; }
    Platform &platform() const { return m_platform; }
    // False when the settings could not be written at the last close.
    bool settingsSaved() const { return m_settingsSaved; }

    // Opened by the toolbar; each dialog exists only while it is open.
    void openInfo();
    void openSettings();
    void openAbout();
    // The selected rows' headers at once, and their headers from their names.
    void openEditHeaders();
    void openFillHeaders();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createToolbar();
    void createUndo();
    // The list's context menu, filled anew each time it opens.
    void fillListMenu(QMenu &menu);
    // Stored bounds that fit the available area of their screen as they are; others brought onto
    // it and cut to its size.
    WindowLayout placeOnScreen(const WindowLayout &stored) const;
    void applyLayout(const WindowLayout &stored);
    void applyLayoutRule();
    void correctForFrame();
    WindowLayout currentLayout() const;
    bool dialogOpen() const;
    int px(double twips) const;
    double twips(int pixels) const;

    Platform &m_platform;
    SettingsStore &m_store;
    AppSettings m_settings;
    QToolBar *m_toolbar = nullptr;
    FileListView *m_view = nullptr;
    QPushButton *m_exit = nullptr;
    QAction *m_undo = nullptr;
    // Add files, Remove selected, View information and Settings of the toolbar, for the menu.
    QList<QAction *> m_commands;
    QAction *m_removeEntry = nullptr;
    QAction *m_editHeaders = nullptr;
    QAction *m_fillHeaders = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_leftOut = nullptr;
    QProgressBar *m_progress = nullptr;
    FileList *m_fileList = nullptr;
    ListPlayback *m_playback = nullptr;
    QPointer<QWidget> m_dialog;
    // What the stored layout became on screen: unchanged bounds are saved with the stored values,
    // so the window never creeps by a rounding from run to run.
    WindowLayout m_loaded;
    QRect m_loadedFrame;
    QSize m_expectedClient;
    int m_loadedColumn = -1;
    bool m_frameCorrected = false;
    bool m_closePending = false;
    bool m_settingsSaved = true;
};
