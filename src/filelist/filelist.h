#pragma once

#include "nsf/headertext.h"
#include "nsf/nsfwriter.h"
#include "rename/renameplan.h"
#include "util/filerename.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <memory>

class FileListModel;
class HeaderReadAhead;
class FileListView;
class Platform;
class QLabel;
class QProgressBar;
class QMimeData;
class QWidget;
struct AppSettings;
struct NsfDetails;
struct NsfInfo;
enum class NsfForm;

// The listed files: the visible rows and, at the same positions, their full paths. Everything
// that adds, removes or reads a row by position goes through here.
class FileList final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileList)

public:
    // The controls the list works with: the window it disables during a drop, the toolbar the
    // rename run disables, the list view it fills and the status line it writes.
    struct Controls
    {
        QWidget *window = nullptr;
        QWidget *toolbar = nullptr;
        FileListView *view = nullptr;
        QLabel *status = nullptr;
        // Beside the status text: how many files the last add passed over, and why, in its tip.
        QLabel *leftOut = nullptr;
        // Beside the status text: files done of files to do, while long work goes on.
        QProgressBar *progress = nullptr;
    };

    FileList(Platform &platform, const AppSettings &settings, const Controls &controls, QObject *parent = nullptr);
    ~FileList() override;

    void AddFilesFromDialog();
    void AddDroppedFiles(const QMimeData *data);
    void AddFileToList(const QString &path);
    bool IsPathListed(const QString &path) const;
    void RemoveSelected();
    void RefreshPreviews();
    void RenameListedFiles();
    // Writes the texts of info into the file of the selected row, only while its path leads to the
    // file that was read (read, when known); says so, with the reason, and returns false on failure.
    // A write that went through is the last operation an undo takes back.
    bool WriteNsfInfo(NsfInfo &info, const FileIdentity &read = FileIdentity());

    // The same fields given to every listed file of paths, written one by one in list order as
    // one operation, yielding as the rename run does; each written row is read back, and the
    // files that could not be written are named at the end, each with its reason.
    void WriteHeaders(const QStringList &paths, const HeaderTexts &texts,
                      const QList<FileIdentity> &read = QList<FileIdentity>());
    // A change of its own for each file (a fill from the files' names).
    struct HeaderChange
    {
        QString path;
        HeaderTexts texts;
        FileIdentity read; // the file the dialog read: only that one is written
    };
    void WriteHeaders(const QList<HeaderChange> &changes);

    // What the rename run would do to the row (from 0) if it started now, without confirmation.
    PreviewIssue previewIssue(int row) const;

    // The last rename run of this session, kept in memory until the next run or an undo.
    bool canUndoRenameRun() const;
    // Gives every file of the last run its old name back, newest rename first, never replacing;
    // lists them again and names in one message the files that could not go back.
    void UndoLastRenameRun();

    // The last operation was a header write (the information dialog's Save, "Edit headers" or
    // "Fill headers from names"), kept in memory until the next operation of either kind.
    bool canUndoHeaderEdit() const;
    // Puts back what it wrote in every file, only where the file still holds exactly that;
    // names in one message the files left alone. Rows are read back.
    void UndoLastHeaderEdit();

    QStringList paths() const;
    int count() const;
    QString pathAt(int row) const;
    // The selected row, else the current one, else the first; -1 on an empty list.
    int selectedRow() const;
    // The selected rows' paths, in list order.
    QStringList selectedPaths() const;
    void removeRow(int row);
    // The same, and the status line shows the count again.
    void removeRowShowingCount(int row);
    // Rewrites a row's current name and preview from a freshly read header of a file of that form.
    void refreshRow(int row, const NsfInfo &info, NsfForm form);

    // For the rename run: forget the last run and note each rename of this one, with the entry
    // renamed, so that an undo renames back only that very file.
    void startRenameRecord();
    void recordRename(const QString &from, const QString &to, const FileIdentity &renamed);
    // Looks at every row's new name on disk again: after a run or an undo changed the folders.
    void recheckTargets();

    // Reads a header, from the files an operation under way reads ahead when there is one.
    bool readHeader(NsfInfo &info, NsfDetails *details = nullptr);
    // The operation under way that reads its files ahead, if any; set by ReadAheadScope.
    HeaderReadAhead *readAhead() const { return m_readAhead; }

    void setStatus(const QString &text);
    // The files the add or drop under way passed over, each with the reason in plain words.
    struct LeftOut
    {
        QString path;
        QString reason;
    };
    const QList<LeftOut> &leftOut() const { return m_leftOut; }
    void setCommandsEnabled(bool enabled);
    // Lets pending window events run: at once the first time in an operation, then at most
    // about every 10 ms.
    void yieldSometimes();

    // An operation that lets events run is under way; a close must wait for it.
    bool isBusy() const { return m_busyDepth > 0; }
    // Asks the running operations to stop after their current file.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }

    Platform &platform() const { return m_platform; }
    const AppSettings &settings() const { return m_settings; }
    FileListModel *model() const { return m_model; }

signals:
    // The last running operation that lets events run has ended.
    void idle();
    // canUndoRenameRun() or canUndoHeaderEdit() may have changed.
    void undoStateChanged();

private:
    friend class BusyScope;
    friend class ReadAheadScope;
    friend class ProgressScope;
    void showingStatus(const char *suffix);
    // Appends the file, or notes why it was passed over; a path already listed is neither.
    void addFile(const QString &path);
    void leaveOut(const QString &path, const QString &reason);
    // Forgets the files the last add passed over, and says so beside the status text.
    void clearLeftOut();
    void showLeftOut();
    void enterBusy();
    void leaveBusy();

    Platform &m_platform;
    const AppSettings &m_settings;
    Controls m_controls;
    FileListModel *m_model;
    TargetChecker m_checker;
    HeaderReadAhead *m_readAhead = nullptr;
    QList<LeftOut> m_leftOut;
    // Adds under way that note what they pass over; AddFileToList called alone notes nothing.
    int m_noting = 0;
    // Each file the last run renamed, in run order.
    struct Renamed
    {
        QString from;
        QString to;
        FileIdentity entry;
    };
    QList<Renamed> m_lastRun;
    // What the last header write changed in each file; empty when the last operation was none.
    QList<HeaderEdit> m_lastEdit;
    // The list's paths when the last run started: an undo puts the rows back in that order.
    QHash<QString, int> m_orderBeforeRun;
    int m_busyDepth = 0;
    int m_progressDepth = 0;
    QElapsedTimer m_progressTime;
    QElapsedTimer m_sinceProgressShown;
    bool m_stopRequested = false;
    QElapsedTimer m_sinceYield;
    qint64 m_nextYieldMs = 0;
};

// An operation over many files, for as long as it is in scope: once it has run for half a second,
// a bar beside the status text shows the files done of the files to do; it goes when the
// operation ends. Operations started inside another's yield show nothing of their own.
class ProgressScope
{
public:
    ProgressScope(FileList &list, qsizetype total);
    ~ProgressScope();
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

    void advance(qsizetype done);

private:
    FileList &m_list;
    qsizetype m_total;
    bool m_outermost;
};

// Marks an operation that lets events run, for as long as it is in scope.
class BusyScope
{
public:
    explicit BusyScope(FileList &list) : m_list(list) { m_list.enterBusy(); }
    ~BusyScope() { m_list.leaveBusy(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    FileList &m_list;
};

// An operation that reads a known run of files, for as long as it is in scope: their headers are
// asked for ahead of their turn. One nested inside another's yield reads its own files ahead and
// gives the outer one back its reader.
class ReadAheadScope
{
public:
    ReadAheadScope(FileList &list, QStringList paths);
    ~ReadAheadScope();
    ReadAheadScope(const ReadAheadScope &) = delete;
    ReadAheadScope &operator=(const ReadAheadScope &) = delete;

private:
    FileList &m_list;
    HeaderReadAhead *m_outer;
    std::unique_ptr<HeaderReadAhead> m_ahead;
};
