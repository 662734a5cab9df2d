#include "filelist/filelist.h"

#include "app/platform.h"
#include "filelist/filelistmodel.h"
#include "filelist/filelistview.h"
#include "nsf/nsfinfo.h"
#include "nsf/nsfwriter.h"
#include "rename/namebuilder.h"
#include "rename/renamerun.h"
#include "settings/settings.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace {

// Letting events run for every file would cost more than reading the file. Every 10 ms keeps
// the window responsive; a long list makes each repaint dearer, so the pause after a yield
// grows with it and events never take more than about a twentieth of the work's time.
constexpr qint64 YieldIntervalMs = 10;
constexpr qint64 WorkPerYieldTime = 19;

} // namespace

FileList::FileList(Platform &platform, const AppSettings &settings, const Controls &controls, QObject *parent)
    : QObject(parent), m_platform(platform), m_settings(settings), m_controls(controls),
      m_model(new FileListModel(this))
{
    if (FileListView *view = m_controls.view) {
        view->setModel(m_model);
        connect(view, &FileListView::filesDropped, this, &FileList::AddDroppedFiles);
        connect(view, &FileListView::insertReleased, this, &FileList::AddFilesFromDialog);
        connect(view, &FileListView::deleteReleased, this, &FileList::RemoveSelected);
    }
}

FileList::~FileList() = default;

void FileList::setStatus(const QString &text)
{
    // The rename run writes the same text after every file; a relayout each time is wasted.
    if (m_controls.status && m_controls.status->text() != text)
        m_controls.status->setText(text);
}

void FileList::showingStatus(const char *suffix)
{
    setStatus(QStringLiteral("Showing ") + QString::number(count()) + QLatin1String(suffix));
}

void FileList::setCommandsEnabled(bool enabled)
{
    if (m_controls.toolbar)
        m_controls.toolbar->setEnabled(enabled);
    if (m_controls.view)
        m_controls.view->setEnabled(enabled);
}

void FileList::enterBusy()
{
    if (m_busyDepth++ == 0) {
        m_sinceYield.invalidate();
        m_nextYieldMs = YieldIntervalMs;
    }
}

void FileList::leaveBusy()
{
    if (--m_busyDepth == 0) {
        m_stopRequested = false;
        emit idle();
    }
}

void FileList::yieldSometimes()
{
    if (m_sinceYield.isValid() && m_sinceYield.elapsed() < m_nextYieldMs)
        return;
    QElapsedTimer yield;
    yield.start();
    m_platform.processEvents();
    m_nextYieldMs = std::max(YieldIntervalMs, yield.elapsed() * WorkPerYieldTime);
    m_sinceYield.start();
}

bool FileList::IsPathListed(const QString &path) const
{
    return m_model->contains(path);
}

void FileList::AddFileToList(const QString &path)
{
    if (IsPathListed(path))
        return;
    NsfInfo info;
    info.Path = path;
    if (!ReadNsfInfo(info))
        return;
    m_model->append(path, BuildPreviewName(info, m_settings));
}

void FileList::AddFilesFromDialog()
{
    const QString answer = m_platform.chooseFiles();
    if (answer.isEmpty())
        return;
    setStatus(QStringLiteral("Working..."));

    const qsizetype firstNul = answer.indexOf(QChar(0));
    if (firstNul < 0) {
        AddFileToList(answer);
    } else {
        BusyScope busy(*this);
        QString folder = answer.left(firstNul);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        qsizetype start = firstNul + 1;
        while (start < answer.size() && !m_stopRequested) {
            qsizetype end = answer.indexOf(QChar(0), start);
            if (end < 0)
                end = answer.size();
            AddFileToList(folder + QStringView(answer).mid(start, end - start));
            start = end + 1;
            yieldSometimes();
        }
    }
    showingStatus(" files");
}

void FileList::AddDroppedFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return;
    QStringList dropped;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            dropped.append(url.toLocalFile());
    }
    // Links and other addresses are no file list.
    if (dropped.isEmpty())
        return;

    setStatus(QStringLiteral("Working..."));
    // The list belongs to the window, so the window outlives the drop.
    QWidget *window = m_controls.window;
    if (window)
        window->setEnabled(false);
    {
        BusyScope busy(*this);
        for (const QString &path : std::as_const(dropped)) {
            if (m_stopRequested)
                break;
            AddFileToList(path);
            yieldSometimes();
        }
    }
    showingStatus(" file(s)");
    if (window)
        window->setEnabled(true);
}

void FileList::RemoveSelected()
{
    const int n = count();
    std::vector<bool> remove(size_t(n), false);
    if (m_controls.view && m_controls.view->selectionModel()) {
        for (const QItemSelectionRange &range : m_controls.view->selectionModel()->selection()) {
            for (int row = range.top(); row <= range.bottom() && row < n; ++row)
                remove[size_t(row)] = true;
        }
    }
    m_model->removeFlaggedRows(remove);
    showingStatus(" file(s)");
}

void FileList::RefreshPreviews()
{
    const int n = count();
    QList<QString> paths;
    QList<QString> previews;
    paths.reserve(n);
    previews.reserve(n);
    for (int row = 0; row < n; ++row) {
        NsfInfo info;
        info.Path = m_model->pathAt(row);
        if (!ReadNsfInfo(info))
            continue;
        previews.append(BuildPreviewName(info, m_settings));
        paths.append(std::move(info.Path));
    }
    m_model->replaceRows(std::move(paths), std::move(previews));
    showingStatus(" files");
}

void FileList::RenameListedFiles()
{
    ::RenameListedFiles(*this);
}

bool FileList::WriteNsfInfo(NsfInfo &info)
{
    const int row = selectedRow();
    if (row >= 0)
        info.Path = pathAt(row);
    if (row < 0 || !WriteNsfTexts(info)) {
        m_platform.showError(QStringLiteral("Failed to save file..."), QStringLiteral("Error"));
        return false;
    }
    return true;
}

QStringList FileList::paths() const
{
    return m_model->paths();
}

int FileList::count() const
{
    return m_model->count();
}

QString FileList::pathAt(int row) const
{
    return m_model->pathAt(row);
}

int FileList::selectedRow() const
{
    if (count() == 0)
        return -1;
    if (m_controls.view && m_controls.view->selectionModel()) {
        const QItemSelectionModel *selection = m_controls.view->selectionModel();
        const QModelIndex current = selection->currentIndex();
        if (current.isValid() && selection->isRowSelected(current.row()))
            return current.row();
        const QModelIndexList rows = selection->selectedRows();
        if (!rows.isEmpty())
            return rows.first().row();
        if (current.isValid())
            return current.row();
    }
    return 0;
}

void FileList::removeRow(int row)
{
    if (row >= 0 && row < count())
        m_model->removeRow(row);
}

void FileList::refreshRow(int row, const NsfInfo &info)
{
    if (row >= 0 && row < count())
        m_model->setPreview(row, BuildPreviewName(info, m_settings));
}
