#pragma once

// A real main window over a settings file of its own, a scripted user and a folder for NSF
// files, for the tests of the window, the file list and the rename run.

#include "app/frmmain.h"
#include "fakeplatform.h"
#include "filelist/filelist.h"
#include "filelist/filelistmodel.h"
#include "nsffixture.h"
#include "settings/settings.h"
#include "util/paths.h"

#include <QAction>
#include <QDir>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>

// Loading the settings makes the stored last folder current; the next test must not start there.
class CurrentFolderGuard
{
public:
    CurrentFolderGuard() : m_saved(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(m_saved); }
    CurrentFolderGuard(const CurrentFolderGuard &) = delete;
    CurrentFolderGuard &operator=(const CurrentFolderGuard &) = delete;

private:
    QString m_saved;
};

class WindowFixture
{
public:
    // stored: settings keys written into the INI file before the window loads.
    explicit WindowFixture(const QMap<QString, QString> &stored = {})
        : iniPath(writeIni(settingsDir, stored)), store(iniPath), window(platform, store)
    {
    }
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    QString file(const QString &name) const { return filesDir.path() + QLatin1Char('/') + name; }

    // Every file's tune data starts with its first name, so that its bytes tell it apart from any
    // other file after it was renamed.
    bool writeNsf(const QString &name, const QByteArray &title, const QByteArray &artist = "Artist") const
    {
        NsfFixture::Header header;
        header.title = title;
        header.artist = artist;
        return NsfFixture::WriteNsf(file(name), header, name.toUtf8() + NsfFixture::TuneData(48));
    }
    // An NSFe file whose auth gives that title; its first name in a text chunk of its own.
    bool writeNsfe(const QString &name, const QByteArray &title) const
    {
        using namespace NsfFixture;
        return WriteBytes(file(name), Nsfe(InfoChunk(0, 3) + ChunkBytes("auth", Texts({title, "Artist", "Copyright"})) +
                                           DataChunk() + ChunkBytes("text", name.toUtf8() + '\0') + NendChunk()));
    }

    QToolBar *toolbar() const { return window.findChild<QToolBar *>(QStringLiteral("Toolbar")); }
    // Toolbar entries are counted from 1, as a user sees them; 4 and 6 are separators.
    QAction *toolbarEntry(int index) const { return toolbar()->actions().at(index - 1); }
    QTreeView *listView() const { return window.findChild<QTreeView *>(QStringLiteral("ListView")); }
    FileList *list() const { return window.fileList(); }

    QStringList column(int column) const
    {
        QStringList texts;
        const QAbstractItemModel *model = listView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row, column).data().toString());
        return texts;
    }
    QStringList shownNames() const { return column(0); }
    QStringList shownPreviews() const { return column(1); }
    // What the visible rows must show when they are aligned with the path list.
    QStringList namesOfPaths() const
    {
        QStringList names;
        for (const QString &path : list()->paths())
            names.append(FileNameOf(path));
        return names;
    }

    QString storedValue(const QString &key) const
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        return ini.value(key).toString();
    }

    CurrentFolderGuard folderGuard;
    QTemporaryDir settingsDir;
    QTemporaryDir filesDir;
    const QString iniPath;
    SettingsStore store;
    FakePlatform platform;
    frmMain window;

private:
    static QString writeIni(const QTemporaryDir &dir, const QMap<QString, QString> &stored)
    {
        const QString path = dir.filePath(QStringLiteral("quorvin.ini"));
        QSettings ini(path, QSettings::IniFormat);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        return path;
    }
};
