#include "filelist/filelist.h"

#include "filelist/filelistmodel.h"
#include "filelist/filelistview.h"
#include "filelist/renamerun.h"
#include "nsf/headerreadahead.h"
#include "nsf/nsfinfo.h"
#include "nsf/nsfwriter.h"
#include "nsf/readproblem.h"
#include "platform/platform.h"
#include "rename/namebuilder.h"
#include "settings/settings.h"
#include "util/filenames.h"
#include "util/filerename.h"
#include "util/paths.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QUrl>

#include <climits>

namespace {

// The dropped file's path as the system names it. QUrl decodes a name that is not UTF-8 with
// replacement characters, which could lead to another file: its bytes are kept instead, as a name
// the list never takes.
QString DroppedPath(const QUrl &url)
{
#ifdef Q_OS_UNIX
    if (url.host().isEmpty()) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        return DecodeFileName(bytes.constData(), bytes.size());
    }
#endif
    return url.toLocalFile();
}

// Letting events run for every file would cost more than reading the file. Every 10 ms keeps
// the window responsive; a long list makes each repaint dearer, so the pause after a yield
// grows with it and events take no more than about a twentieth of the work's time. A modal box
// answered inside a yield is no repaint, though: the pause never grows past 100 ms.
constexpr qint64 YieldIntervalMs = 10;
constexpr qint64 WorkPerYieldTime = 19;
constexpr qint64 LongestPauseMs = 100;
// Work that ends sooner shows no progress bar.
constexpr qint64 ProgressDelayMs = 500;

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
        emit undoStateChanged();
    }
}

void FileList::leaveBusy()
{
    if (--m_busyDepth == 0) {
        m_stopRequested = false;
        emit undoStateChanged();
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
    m_nextYieldMs = std::clamp(yield.elapsed() * WorkPerYieldTime, YieldIntervalMs, LongestPauseMs);
    m_sinceYield.start();
}

bool FileList::IsPathListed(const QString &path) const
{
    return m_model->contains(path);
}

void FileList::AddFileToList(const QString &path)
{
    addFile(path);
}

void FileList::addFile(const QString &path)
{
    if (IsPathListed(path))
        return;
    NsfInfo info;
    info.Path = path;
    NsfDetails details;
    if (!readHeader(info, &details)) {
        leaveOut(path, ReadProblemText(path));
        return;
    }
    m_model->append(path, m_checker.check(path, BuildPreviewName(info, details.Form, m_settings)));
}

void FileList::leaveOut(const QString &path, const QString &reason)
{
    if (m_noting > 0)
        m_leftOut.append({path, reason});
}

void FileList::clearLeftOut()
{
    m_leftOut.clear();
    if (m_controls.leftOut) {
        m_controls.leftOut->clear();
        m_controls.leftOut->setToolTip(QString());
        m_controls.leftOut->hide();
    }
}

void FileList::showLeftOut()
{
    QLabel *label = m_controls.leftOut;
    if (!label || m_leftOut.isEmpty())
        return;
    constexpr qsizetype Named = 50;
    QStringList lines;
    for (qsizetype i = 0; i < m_leftOut.size() && i < Named; ++i)
        lines.append(EscapedForDisplay(m_leftOut.at(i).path) + QStringLiteral(": ") + m_leftOut.at(i).reason);
    if (m_leftOut.size() > Named)
        lines.append(QStringLiteral("and ") + QString::number(m_leftOut.size() - Named) + QStringLiteral(" more"));
    label->setText(QString::number(m_leftOut.size()) + QStringLiteral(" not added"));
    label->setToolTip(lines.join(QLatin1Char('\n')));
    label->show();
}

void FileList::AddFilesFromDialog()
{
    const QString answer = m_platform.chooseFiles();
    if (answer.isEmpty())
        return;
    setStatus(QStringLiteral("Working..."));
    clearLeftOut();
    ++m_noting;
    // Qt's dialog shows a name that is not UTF-8 with replacement characters; such a path may
    // lead to another file than the one the user saw.
    const auto addChosen = [this](const QString &path) {
        if (MayStandForUndecodableName(path))
            leaveOut(path, UndecodableNameText());
        else
            addFile(path);
    };

    const qsizetype firstNul = answer.indexOf(QChar(0));
    if (firstNul < 0) {
        addChosen(answer);
    } else {
        BusyScope busy(*this);
        QString folder = answer.left(firstNul);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        QStringList paths;
        paths.reserve(answer.count(QChar(0)));
        for (qsizetype start = firstNul + 1; start < answer.size();) {
            qsizetype end = answer.indexOf(QChar(0), start);
            if (end < 0)
                end = answer.size();
            paths.append(folder + QStringView(answer).mid(start, end - start));
            start = end + 1;
        }
        m_model->reserve(paths.size());
        ReadAheadScope ahead(*this, paths);
        ProgressScope progress(*this, paths.size());
        qsizetype done = 0;
        for (const QString &path : std::as_const(paths)) {
            if (m_stopRequested)
                break;
            addChosen(path);
            progress.advance(++done);
            yieldSometimes();
        }
    }
    --m_noting;
    showingStatus(" files");
    showLeftOut();
}

void FileList::AddDroppedFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return;
    QStringList dropped;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            dropped.append(DroppedPath(url));
    }
    // Links and other addresses are no file list.
    if (dropped.isEmpty())
        return;

    setStatus(QStringLiteral("Working..."));
    clearLeftOut();
    ++m_noting;
    // The list belongs to the window, so the window outlives the drop.
    QWidget *window = m_controls.window;
    if (window)
        window->setEnabled(false);
    {
        BusyScope busy(*this);
        m_model->reserve(dropped.size());
        ReadAheadScope ahead(*this, dropped);
        ProgressScope progress(*this, dropped.size());
        qsizetype done = 0;
        for (const QString &path : std::as_const(dropped)) {
            if (m_stopRequested)
                break;
            if (HoldsUndecodableBytes(path))
                leaveOut(path, UndecodableNameText());
            else
                addFile(path);
            progress.advance(++done);
            yieldSometimes();
        }
    }
    --m_noting;
    showingStatus(" file(s)");
    showLeftOut();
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
    clearLeftOut();
    showingStatus(" file(s)");
}

void FileList::RefreshPreviews()
{
    const int n = count();
    QList<QString> paths;
    QList<PlannedName> names;
    paths.reserve(n);
    names.reserve(n);
    // A folder's file system may have changed since it was first seen.
    m_checker = TargetChecker();
    HeaderReadAhead ahead(m_model->paths());
    ProgressScope progress(*this, n);
    NsfDetails details;
    for (int row = 0; row < n; ++row) {
        progress.advance(row);
        NsfInfo info;
        info.Path = m_model->pathAt(row);
        if (!ahead.read(info, nullptr, &details))
            continue;
        names.append(m_checker.check(info.Path, BuildPreviewName(info, details.Form, m_settings)));
        paths.append(std::move(info.Path));
    }
    m_model->replaceRows(std::move(paths), std::move(names));
    showingStatus(" files");
}

void FileList::RenameListedFiles()
{
    ::RenameListedFiles(*this);
}

bool FileList::WriteNsfInfo(NsfInfo &info, const FileIdentity &read)
{
    const int row = selectedRow();
    if (row < 0) {
        m_platform.showError(QStringLiteral("Failed to save file..."), QStringLiteral("Error"));
        return false;
    }
    info.Path = pathAt(row);
    HeaderEdit edit;
    const HeaderWriteError error = WriteNsfFields(info.Path, info.Title, info.Artist, info.Copyright, read, &edit);
    if (error == HeaderWriteError::None) {
        // The last operation an undo takes back.
        m_lastRun.clear();
        m_lastEdit = {edit};
        emit undoStateChanged();
    } else {
        // The message's first line as it always was; the file and the reason after a blank line.
        m_platform.showError(QStringLiteral("Failed to save file...\n\n") + FileNameOf(info.Path) +
                                 QStringLiteral(": ") + HeaderWriteErrorText(error),
                             QStringLiteral("Error"));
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

QStringList FileList::selectedPaths() const
{
    QStringList paths;
    if (!m_controls.view || !m_controls.view->selectionModel())
        return paths;
    QModelIndexList rows = m_controls.view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &index : std::as_const(rows))
        paths.append(pathAt(index.row()));
    return paths;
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

void FileList::removeRowShowingCount(int row)
{
    removeRow(row);
    showingStatus(" file(s)");
}

void FileList::refreshRow(int row, const NsfInfo &info, NsfForm form)
{
    if (row < 0 || row >= count())
        return;
    const QString preview = BuildPreviewName(info, form, m_settings);
    const PlannedName &planned = m_model->plannedAt(row);
    // A header edit that leaves the name as it was needs no new look-up of it.
    if (planned.target.endsWith(preview) && FileNameOf(planned.target) == preview) {
        const PlannedName same = planned;
        m_model->setPreview(row, same);
        return;
    }
    m_model->setPreview(row, m_checker.check(pathAt(row), preview));
}

bool FileList::readHeader(NsfInfo &info, NsfDetails *details)
{
    return m_readAhead ? m_readAhead->read(info, nullptr, details) : ReadNsfInfo(info, nullptr, details);
}

ProgressScope::ProgressScope(FileList &list, qsizetype total)
    : m_list(list), m_total(total), m_outermost(list.m_progressDepth++ == 0)
{
    if (m_outermost)
        m_list.m_progressTime.start();
}

ProgressScope::~ProgressScope()
{
    --m_list.m_progressDepth;
    if (m_outermost && m_list.m_controls.progress)
        m_list.m_controls.progress->hide();
}

void ProgressScope::advance(qsizetype done)
{
    QProgressBar *bar = m_list.m_controls.progress;
    if (!m_outermost || !bar || m_total <= 0 || m_list.m_progressTime.elapsed() < ProgressDelayMs)
        return;
    // Painting the bar for every file would cost more than the files.
    if (bar->isVisible() && m_list.m_sinceProgressShown.elapsed() < 50 && done < m_total)
        return;
    if (!bar->isVisible()) {
        bar->setRange(0, int(std::min<qsizetype>(m_total, INT_MAX)));
        bar->setFormat(QStringLiteral("%v of %m"));
        bar->show();
    }
    bar->setValue(int(std::min<qsizetype>(done, INT_MAX)));
    // Work that does not yield still shows how far it got.
    bar->repaint();
    m_list.m_sinceProgressShown.start();
}

ReadAheadScope::ReadAheadScope(FileList &list, QStringList paths)
    : m_list(list), m_outer(list.m_readAhead), m_ahead(std::make_unique<HeaderReadAhead>(std::move(paths)))
{
    m_list.m_readAhead = m_ahead.get();
}

ReadAheadScope::~ReadAheadScope()
{
    m_list.m_readAhead = m_outer;
}

PreviewIssue FileList::previewIssue(int row) const
{
    return row >= 0 && row < count() ? m_model->issueAt(row) : PreviewIssue::None;
}

void FileList::startRenameRecord()
{
    m_lastRun.clear();
    m_lastEdit.clear();
    m_orderBeforeRun.clear();
    m_orderBeforeRun.reserve(count());
    for (int row = 0; row < count(); ++row)
        m_orderBeforeRun.insert(pathAt(row), row);
    m_model->setReplanDeferred(true);
    emit undoStateChanged();
}

void FileList::recordRename(const QString &from, const QString &to, const FileIdentity &renamed)
{
    m_lastRun.append({from, to, renamed});
}

void FileList::recheckTargets()
{
    m_model->setReplanDeferred(false);
    m_model->recheck(m_checker);
    emit undoStateChanged();
}

bool FileList::canUndoRenameRun() const
{
    return !m_lastRun.isEmpty() && !isBusy();
}

void FileList::UndoLastRenameRun()
{
    if (!canUndoRenameRun())
        return;
    const QList<Renamed> run = std::exchange(m_lastRun, {});
    QStringList failures;
    std::vector<bool> wentBack(size_t(run.size()), false);
    {
        BusyScope busy(*this);
        setCommandsEnabled(false);
        setStatus(QStringLiteral("Working..."));
        // Newest first: a file renamed into a name that an earlier one left frees it again first.
        ProgressScope progress(*this, run.size());
        for (qsizetype i = run.size() - 1; i >= 0; --i) {
            const Renamed &renamed = run.at(i);
            // Only the very file the run renamed goes back: whatever took its new name since is
            // another file.
            QString reason;
            const FileIdentity now = EntryStateOf(renamed.to).entry;
            if (!now.known()) {
                reason = RenameErrorText(RenameError::SourceMissing);
            } else if (now != renamed.entry) {
                reason = QStringLiteral("it was replaced or moved since the rename");
            } else {
                const RenameError error = RenameFile(renamed.to, renamed.from);
                if (error == RenameError::None)
                    wentBack[size_t(i)] = true;
                else
                    reason = RenameErrorText(error);
            }
            if (!reason.isEmpty())
                failures.prepend(QStringLiteral("'") + FileNameOf(renamed.to) +
                                 QStringLiteral("' could not get back '") + FileNameOf(renamed.from) +
                                 QStringLiteral("': ") + reason);
            progress.advance(run.size() - i);
            yieldSometimes();
            // Closing forgets the rest, as it would forget the whole run.
            if (m_stopRequested)
                break;
        }
        // Rows listed under a name the file no longer has would point at nothing.
        std::vector<bool> stale(size_t(count()), false);
        bool anyStale = false;
        for (qsizetype i = 0; i < run.size(); ++i) {
            const int row = wentBack[size_t(i)] ? m_model->rowOf(run.at(i).to) : -1;
            if (row >= 0)
                stale[size_t(row)] = anyStale = true;
        }
        if (anyStale)
            m_model->removeFlaggedRows(stale);
        // The rows already listed look at the folders as the undo left them; the files that went
        // back are looked at as they are added.
        m_model->recheck(m_checker);
        m_model->reserve(run.size());
        QStringList back;
        for (qsizetype i = 0; i < run.size(); ++i) {
            if (wentBack[size_t(i)])
                back.append(run.at(i).from);
        }
        ReadAheadScope ahead(*this, back);
        for (const QString &path : std::as_const(back))
            AddFileToList(path);
        // Rows in the order the list had before the run, so that each warning stays with its
        // file and a second run names the files as the first did; rows added since come last.
        m_model->arrangeBy(std::exchange(m_orderBeforeRun, {}));
        showingStatus(" files");
        setCommandsEnabled(true);
    }
    if (!failures.isEmpty())
        m_platform.showError(QStringLiteral("These files could not get their old names back:\n\n") +
                                 failures.join(QLatin1Char('\n')),
                             QStringLiteral("Undo"));
}
