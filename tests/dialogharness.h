#pragma once

// The main window over a scripted user, a settings file and NSF files in a temporary folder,
// with the look-ups the dialog tests share.

#include "app/frmmain.h"
#include "fakeplatform.h"
#include "filelist/filelist.h"
#include "filelist/filelistmodel.h"
#include "nsffixture.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <memory>

class DialogHarness
{
public:
    DialogHarness() : m_startFolder(QDir::currentPath())
    {
        m_store = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.ini")));
        main = std::make_unique<frmMain>(platform, *m_store);
    }

    ~DialogHarness()
    {
        // Dialogs refer to the window, open or closed, so they go first. A dialog's popups are
        // top-level widgets too and die with it: hold guarded pointers only.
        QList<QPointer<QDialog>> dialogs;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialogs.append(dialog);
        }
        for (const QPointer<QDialog> &dialog : std::as_const(dialogs))
            delete dialog.data();
        main.reset();
        m_store.reset();
        // Loading the settings changes the current folder.
        QDir::setCurrent(m_startFolder);
    }

    DialogHarness(const DialogHarness &) = delete;
    DialogHarness &operator=(const DialogHarness &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Writes an NSF file into the temporary folder and lists it; the listed path, or "" when
    // either step failed.
    QString addFile(const QString &name, const NsfFixture::Header &header = NsfFixture::Header(),
                    const QByteArray &tail = QByteArray())
    {
        const QString file = path(name);
        if (!NsfFixture::WriteNsf(file, header, tail))
            return QString();
        const int before = main->fileList()->count();
        main->fileList()->AddFileToList(file);
        return main->fileList()->count() == before + 1 ? file : QString();
    }

    QToolBar *toolbar() const { return main->findChild<QToolBar *>(QStringLiteral("Toolbar")); }
    QAction *toolbarAction(int index) const
    {
        QToolBar *bar = toolbar();
        return bar && index < bar->actions().size() ? bar->actions().at(index) : nullptr;
    }
    QTreeView *listView() const { return main->findChild<QTreeView *>(QStringLiteral("ListView")); }
    FileListModel *model() const { return main->fileList()->model(); }
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }

    // The open dialog of that name; a closed one may still wait for its deletion.
    static QDialog *openDialog(const QString &name)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (dialog && dialog->objectName() == name && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // The point of a widget of the main window in the window's own coordinates, for input that
    // goes the way the window system's does (modal blocking included).
    QPoint inWindow(const QWidget *widget, const QPoint &point) const { return widget->mapTo(main.get(), point); }
    void clickToolbar(int index) const
    {
        QWidget *button = toolbar()->widgetForAction(toolbarAction(index));
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          inWindow(button, button->rect().center()));
    }
    void doubleClickList(const QPoint &viewportPoint) const
    {
        QTest::mouseDClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           inWindow(listView()->viewport(), viewportPoint));
    }

    // Gives a control of the dialog the focus, as Tab would, and presses Enter on it.
    static void pressEnterOn(QDialog *dialog, const QString &control)
    {
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *target = dialog->findChild<QWidget *>(control);
        QVERIFY(target);
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
    }

    FakePlatform platform;
    std::unique_ptr<frmMain> main;

private:
    QString m_startFolder;
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
};
