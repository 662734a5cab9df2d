// The window's rows: the file list's operations on each collection, each beside its floor, and
// the window's memory, startup and adds from a cold disk.

#include "bench.h"

#include "app/frmmain.h"
#include "filelist/filelist.h"
#include "nsf/headerreadahead.h"
#include "nsf/nsfinfo.h"
#include "settings/settings.h"

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTreeView>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

// ---- event helpers ----

// Lets the window catch up with what an operation posted (the view's deferred layout, then its
// repaint), so that work an operation only schedules is counted with it.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void dropDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

void waitExposed(QWidget *w)
{
    for (int i = 0; i < 1000 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ---- the program's operations ----

std::unique_ptr<frmMain> Bench::openWindow()
{
    auto w = std::make_unique<frmMain>(platform, *store);
    w->show();
    waitExposed(w.get());
    settle();
    return w;
}

void Bench::fill(frmMain &w, const QStringList &paths)
{
    for (const QString &p : paths)
        w.fileList()->AddFileToList(p);
    settle();
}

void Bench::close(std::unique_ptr<frmMain> &w)
{
    w.reset();
    dropDeferred();
}

// warmup, when given, asks for a cold disk: the caches are dropped first, and an add of that
// other, smaller collection pages the program's own code and fonts back in, untimed, so that
// the timed add alone meets the cold disk, as the floor does.
Span Bench::addDialog(const Collection &c, int *rows, double *yieldMs, const Collection *warmup, QStringList *readers)
{
    if (warmup) {
        dropCaches();
        auto w = openWindow();
        platform.dialogAnswer = warmup->dialogAnswer;
        w->fileList()->AddFilesFromDialog();
        settle();
        close(w);
    }
    auto w = openWindow();
    platform.dialogAnswer = c.dialogAnswer;
    if (readers) {
        FileList *list = w->fileList();
        platform.onYield = [list, readers] {
            const HeaderReadAhead *ahead = list->readAhead();
            const QString name = ahead ? QString::fromLatin1(ahead->readerName()) : QString();
            if (!name.isEmpty() && !readers->contains(name))
                readers->append(name);
        };
    }
    const double y0 = platform.yieldMs;
    const Stopwatch watch;
    w->fileList()->AddFilesFromDialog();
    settle();
    const Span s = watch.elapsed();
    platform.onYield = nullptr;
    *yieldMs = platform.yieldMs - y0;
    *rows = w->fileList()->count();
    platform.dialogAnswer.clear();
    close(w);
    return s;
}

Span Bench::addDrop(const Collection &c, int *rows, double *yieldMs)
{
    auto w = openWindow();
    QMimeData data;
    data.setUrls(c.urls);
    const double y0 = platform.yieldMs;
    const Stopwatch watch;
    w->fileList()->AddDroppedFiles(&data);
    settle();
    const Span s = watch.elapsed();
    *yieldMs = platform.yieldMs - y0;
    *rows = w->fileList()->count();
    close(w);
    return s;
}

Span Bench::refresh(const Collection &c, int *rows)
{
    auto w = openWindow();
    fill(*w, c.paths);
    const Stopwatch watch;
    w->fileList()->RefreshPreviews();
    settle();
    const Span s = watch.elapsed();
    *rows = w->fileList()->count();
    close(w);
    return s;
}

// The selection is the user's doing, so only the removal is timed.
Span Bench::removeHalf(const Collection &c, int *rows)
{
    auto w = openWindow();
    fill(*w, c.paths);
    auto *view = w->findChild<QTreeView *>(QStringLiteral("ListView"));
    QAbstractItemModel *model = view->model();
    QItemSelection selection;
    for (int row = 0; row < model->rowCount(); row += 2)
        selection.append(QItemSelectionRange(model->index(row, 0), model->index(row, model->columnCount() - 1)));
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    settle();
    const Stopwatch watch;
    w->fileList()->RemoveSelected();
    settle();
    const Span s = watch.elapsed();
    *rows = w->fileList()->count();
    close(w);
    return s;
}

// Into the other format and back; the list is filled again, untimed, before each way.
Span Bench::renameBothWays(const Collection &c, int *leftRows, double *yieldMs)
{
    auto w = openWindow();
    w->settings().ConfirmRename = false;
    Span total;
    *leftRows = 0;
    *yieldMs = 0;
    const QStringList *from[2] = {&c.paths, &c.renamedPaths};
    const QString formats[2] = {RenamedFormat, OriginalFormat};
    for (int way = 0; way < 2; ++way) {
        w->settings().RenameFormat = formats[way];
        fill(*w, *from[way]);
        const double y0 = platform.yieldMs;
        const Stopwatch watch;
        w->fileList()->RenameListedFiles();
        settle();
        total += watch.elapsed();
        *yieldMs += platform.yieldMs - y0;
        *leftRows += w->fileList()->count();
    }
    close(w);
    return total;
}

// A run into the other format, untimed, then its undo: every file back and listed again.
Span Bench::undo(const Collection &c, int *rows, double *yieldMs)
{
    auto w = openWindow();
    w->settings().ConfirmRename = false;
    w->settings().RenameFormat = RenamedFormat;
    fill(*w, c.paths);
    w->fileList()->RenameListedFiles();
    settle();
    w->settings().RenameFormat = OriginalFormat;
    const double y0 = platform.yieldMs;
    const Stopwatch watch;
    w->fileList()->UndoLastRenameRun();
    settle();
    const Span s = watch.elapsed();
    *yieldMs = platform.yieldMs - y0;
    *rows = w->fileList()->count();
    close(w);
    return s;
}

// Out of line, so that a profiler can single it out (valgrind --toggle-collect).
Q_NEVER_INLINE Span Bench::startup()
{
    const Stopwatch watch;
    auto w = std::make_unique<frmMain>(platform, *store);
    w->show();
    waitExposed(w.get());
    for (int i = 0; i < 1000 && w->statusText() != QLatin1String("Ready"); ++i)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const Span s = watch.elapsed();
    close(w);
    return s;
}

// ---- sections ----

void warmUp(Session &session)
{
    // Warm the page cache and the dentry cache for every file.
    for (const Collection &c : session.collections) {
        floorPass(c.nativePaths);
        floorPass(c.nativePaths);
    }
    // The first window of a process loads fonts, styles and plug-ins; no operation should pay for it.
    session.bench.openWindow().reset();
    delete bareWindow();
    dropDeferred();
}

// The largest collection added to a fresh window, the resident size read before and after.
void measureMemory(Session &session)
{
    Bench &bench = session.bench;
    const Collection &largest = session.collections.back();
    Memory &memory = session.memory;
    auto w = bench.openWindow();
    bench.platform.dialogAnswer = largest.dialogAnswer;
    trimHeap();
    memory.peakReset = resetPeak();
    memory.rssBefore = statusKb("VmRSS");
    w->fileList()->AddFilesFromDialog();
    settle();
    memory.rssAfter = statusKb("VmRSS");
    memory.peak = statusKb("VmHWM");
    memory.rows = w->fileList()->count();
    bench.platform.dialogAnswer.clear();
    Bench::close(w);
    session.check(memory.rows == largest.size, QStringLiteral("memory: listed ") + QString::number(memory.rows));
}

// floor, read, add_dialog, add_drop, refresh, remove_half, rename and undo for each collection,
// the operations taking turns within each run.
void windowRows(Session &session)
{
    if (session.coldOnly)
        return;
    Bench &bench = session.bench;
    for (const Collection &c : session.collections) {
        const int n = c.size;
        const int runs = n >= LargeSize ? LargeRuns : Runs;
        const QString at = QStringLiteral(" at ") + sizeText(n) + QStringLiteral(" files");
        if (!session.json)
            std::fprintf(stderr, "measuring %s files...\n", qPrintable(sizeText(n)));
        Samples floor, read, addDialog, addDrop, refresh, removeHalf, rename, renameFloor, undo, renameBackFloor;
        for (int run = 0; run < runs; ++run) {
            floor.add(floorPass(c.nativePaths));

            int ok = 0;
            const Stopwatch watch;
            for (const QString &p : c.paths) {
                NsfInfo info;
                info.Path = p;
                ok += ReadNsfInfo(info) ? 1 : 0;
            }
            read.add(watch.elapsed());
            session.check(ok == n, QStringLiteral("read ") + QString::number(ok) + at);

            int rows = 0;
            double yieldMs = 0;
            // The yields are read after the call returned: C++ leaves the order of arguments open.
            Span s = bench.addDialog(c, &rows, &yieldMs);
            addDialog.add(s, yieldMs);
            session.check(rows == n, QStringLiteral("add_dialog listed ") + QString::number(rows) + at);
            s = bench.addDrop(c, &rows, &yieldMs);
            addDrop.add(s, yieldMs);
            session.check(rows == n, QStringLiteral("add_drop listed ") + QString::number(rows) + at);
            refresh.add(bench.refresh(c, &rows));
            session.check(rows == n, QStringLiteral("refresh kept ") + QString::number(rows) + at);
            removeHalf.add(bench.removeHalf(c, &rows));
            session.check(rows == n / 2, QStringLiteral("remove_half left ") + QString::number(rows) + at);

            const int errorsBefore = bench.platform.errors;
            s = bench.renameBothWays(c, &rows, &yieldMs);
            rename.add(s, yieldMs);
            session.check(rows == 0,
                          QStringLiteral("rename left ") + QString::number(rows) + QStringLiteral(" rows") + at);
            session.check(bench.platform.errors == errorsBefore,
                          QStringLiteral("rename showed ") + QString::number(bench.platform.errors - errorsBefore) +
                              QStringLiteral(" messages") + at);
            Span back;
            renameFloor.add(renameFloorPass(c, &back));
            renameBackFloor.add(back);

            s = bench.undo(c, &rows, &yieldMs);
            undo.add(s, yieldMs);
            session.check(rows == n, QStringLiteral("undo listed ") + QString::number(rows) + at);
        }
        int missing = 0;
        for (const std::string &p : c.nativePaths)
            missing += ::access(p.c_str(), F_OK) == 0 ? 0 : 1;
        session.check(missing == 0,
                      QString::number(missing) + QStringLiteral(" files not back under their names") + at);

        Result r;
        r.files = n;
        const Samples *base = &floor;
        auto row = [&](const char *op, const Samples &s, const char *target, bool applies, double limit) {
            r.op = QLatin1String(op);
            r.median = s.medianWall();
            r.medianCpu = s.medianCpu();
            r.floor = base->medianWall();
            r.floorCpu = base->medianCpu();
            r.yieldMs = s.medianYields();
            r.target = QLatin1String(target);
            r.targetApplies = applies;
            r.limit = limit;
            session.report(r);
        };
        const bool at10k = n == 10000;
        r.floorName = QStringLiteral("stat+open+pread+close");
        row("floor", floor, "", false, 0);
        r.floorName.clear();
        row("read", read, "<= 1.5 at 10,000", at10k, 1.5);
        row("add_dialog", addDialog, "<= 2.5 at 10,000", at10k, 2.5);
        row("add_drop", addDrop, "<= 2.5 at 10,000", at10k, 2.5);
        row("refresh", refresh, "<= 2", true, 2);
        row("remove_half", removeHalf, "<= 0.5", true, 0.5);
        base = &renameFloor;
        r.floorName = QStringLiteral("raw rename(2) there and back");
        row("rename", rename, "<= 2.5", true, 2.5);
        base = &renameBackFloor;
        r.floorName = QStringLiteral("raw rename(2) one way");
        row("undo", undo, "<= 3 at 10,000", at10k, 3);
        if (n == 10000) {
            session.addDialogAt10k = addDialog;
            session.addDropAt10k = addDrop;
        } else if (n == LargeSize) {
            session.addDialogAtLarge = addDialog;
            session.addDropAtLarge = addDrop;
        }
    }
}

Span Bench::editMany(const Collection &c, const QString &artist, int *written, double *yieldMs)
{
    auto w = openWindow();
    fill(*w, c.paths);
    // What the dialog reads when it opens; Save starts the timed part.
    QList<FileIdentity> read;
    read.reserve(c.size);
    for (const QString &path : c.paths) {
        NsfInfo info;
        info.Path = path;
        FileIdentity identity;
        ReadNsfInfo(info, &identity);
        read.append(identity);
    }
    const double y0 = platform.yieldMs;
    const Stopwatch watch;
    w->fileList()->WriteHeaders(c.paths, HeaderTexts{std::nullopt, artist, std::nullopt}, read);
    settle();
    const Span s = watch.elapsed();
    *yieldMs = platform.yieldMs - y0;
    *written = w->fileList()->canUndoHeaderEdit() ? c.size : 0;
    close(w);
    return s;
}

// Writing the artist of every listed file, against opening each, writing its 32 bytes and closing it.
void editRows(Session &session)
{
    if (session.coldOnly)
        return;
    for (const Collection &c : session.collections) {
        if (c.size >= LargeSize)
            continue;
        Samples floor, edit;
        for (int run = 0; run < Runs; ++run) {
            floor.add(editFloorPass(c.nativePaths, char('a' + run)));
            int written = 0;
            double yieldMs = 0;
            const Span s = session.bench.editMany(c, QStringLiteral("Bench Artist %1").arg(run), &written, &yieldMs);
            edit.add(s, yieldMs);
            session.check(written == c.size, QStringLiteral("edit_many wrote none at ") + sizeText(c.size));
        }
        Result r;
        r.files = c.size;
        r.op = QStringLiteral("floor_edit");
        r.median = r.floor = floor.medianWall();
        r.medianCpu = r.floorCpu = floor.medianCpu();
        r.floorName = QStringLiteral("open+pwrite 32 bytes+close");
        session.report(r);
        r.op = QStringLiteral("edit_many");
        r.median = edit.medianWall();
        r.medianCpu = edit.medianCpu();
        r.yieldMs = edit.medianYields();
        r.floorName.clear();
        r.target = QStringLiteral("<= 2 at 10,000");
        r.targetApplies = c.size == 10000;
        r.limit = 2;
        session.report(r);
    }
}

// The window opened until it says Ready, against a bare window of the same widgets.
Result startupRow(Session &session)
{
    Samples window, bare;
    for (int run = 0; run < (session.coldOnly ? 0 : StartupRuns); ++run) {
        window.add(session.bench.startup());
        const Stopwatch watch;
        QWidget *w = bareWindow();
        bare.add(watch.elapsed());
        delete w;
        dropDeferred();
    }
    Result startup;
    startup.op = QStringLiteral("startup");
    startup.median = window.medianWall();
    startup.medianCpu = window.medianCpu();
    startup.floor = bare.medianWall();
    startup.floorCpu = bare.medianCpu();
    startup.floorName = QStringLiteral("bare QMainWindow + QToolBar + QTreeView + QStatusBar");
    startup.target = QStringLiteral("<= 1.5");
    startup.targetApplies = true;
    startup.limit = 1.5;
    return startup;
}

// floor_cold, floor_cold_parallel and add_cold for each collection up to 10,000 files, every run
// after the caches were dropped (root only; other users get the rows marked skipped). add_cold is
// set against both floors, and says which reader read its files ahead.
void coldRows(Session &session)
{
    Bench &bench = session.bench;
    // Files of its own to page the program back in after each drop, never the measured ones.
    const Collection warmup = makeCollection(session.scratch + QStringLiteral("/warmup"), 200);
    for (const Collection &c : session.collections) {
        if (c.size > 10000)
            continue;
        if (!session.json)
            std::fprintf(stderr, "measuring %s files with a cold cache...\n", qPrintable(sizeText(c.size)));
        Samples floorCold, floorParallel, addCold;
        QStringList readers;
        bool root = ::geteuid() == 0;
        for (int run = 0; run < Runs && root; ++run) {
            root = dropCaches();
            floorCold.add(floorPass(c.nativePaths));
            dropCaches();
            floorParallel.add(parallelFloorPass(c.nativePaths));
            int rows = 0;
            double yieldMs = 0;
            const Span s = bench.addDialog(c, &rows, &yieldMs, &warmup, &readers);
            addCold.add(s, yieldMs);
            session.check(rows == c.size, QStringLiteral("add_cold listed ") + QString::number(rows));
        }
        Result r;
        r.files = c.size;
        if (!root) {
            r.skipped = QStringLiteral("needs root");
            for (const char *op : {"floor_cold", "floor_cold_parallel", "add_cold"}) {
                r.op = QString::fromLatin1(op);
                session.report(r);
            }
            continue;
        }
        r.op = QStringLiteral("floor_cold");
        r.median = r.floor = floorCold.medianWall();
        r.medianCpu = r.floorCpu = floorCold.medianCpu();
        r.floorName = QStringLiteral("stat+open+pread+close, caches dropped");
        session.report(r);
        Result parallel = r;
        parallel.op = QStringLiteral("floor_cold_parallel");
        parallel.median = parallel.floor = floorParallel.medianWall();
        parallel.medianCpu = parallel.floorCpu = floorParallel.medianCpu();
        parallel.floorName = QStringLiteral("the same, 128 bytes, on %1 threads").arg(ParallelFloorThreads);
        session.report(parallel);
        r.op = QStringLiteral("add_cold");
        r.median = addCold.medianWall();
        r.medianCpu = addCold.medianCpu();
        r.yieldMs = addCold.medianYields();
        r.floorName.clear();
        r.against = QStringLiteral("floor_cold");
        r.reader = readers.isEmpty() ? QStringLiteral("none seen") : readers.join(QStringLiteral(" then "));
        r.target = QStringLiteral("<= 0.6 at 10,000");
        r.targetApplies = c.size == 10000;
        r.limit = 0.6;
        session.report(r);
        r.floor = parallel.floor;
        r.floorCpu = parallel.floorCpu;
        r.against = QStringLiteral("floor_cold_parallel");
        r.target = QStringLiteral("<= 1.3 at 10,000");
        r.limit = 1.3;
        session.report(r);
    }
}

// floor_4k and add_nsfe for each collection up to 10,000 files: NSFe files added through the
// dialog, against the bare reads of their first 4 KiB.
void nsfeRows(Session &session)
{
    if (session.coldOnly)
        return;
    Bench &bench = session.bench;
    for (const Collection &plain : session.collections) {
        const int n = plain.size;
        if (n > 10000)
            continue;
        if (!session.json)
            std::fprintf(stderr, "writing and measuring %s NSFe files...\n", qPrintable(sizeText(n)));
        const Collection c = makeNsfeCollection(session.scratch, n);
        floorPass(c.nativePaths, 4096);
        floorPass(c.nativePaths, 4096);
        Samples floor, add;
        for (int run = 0; run < Runs; ++run) {
            floor.add(floorPass(c.nativePaths, 4096));
            int rows = 0;
            double yieldMs = 0;
            const Span s = bench.addDialog(c, &rows, &yieldMs);
            add.add(s, yieldMs);
            session.check(rows == n, QStringLiteral("add_nsfe listed ") + QString::number(rows) +
                                         QStringLiteral(" of ") + sizeText(n));
        }
        Result r;
        r.files = n;
        r.op = QStringLiteral("floor_4k");
        r.median = r.floor = floor.medianWall();
        r.medianCpu = r.floorCpu = floor.medianCpu();
        r.floorName = QStringLiteral("stat+open+pread 4 KiB+close");
        session.report(r);
        r.op = QStringLiteral("add_nsfe");
        r.median = add.medianWall();
        r.medianCpu = add.medianCpu();
        r.yieldMs = add.medianYields();
        r.floorName.clear();
        r.target = QStringLiteral("<= 3 at 10,000");
        r.targetApplies = n == 10000;
        r.limit = 3;
        session.report(r);
    }
}
