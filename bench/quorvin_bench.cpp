// Times the file list's operations on synthetic NSF collections and sets each against a floor:
// the bare system calls a header read needs, a raw rename loop, or a bare window. Prints medians
// and ratios; it never passes or fails.

#include "bench_player.h"
#include "app/frmmain.h"
#include "cli/cliapp.h"
#include "filelist/filelist.h"
#include "nsf/nsfinfo.h"
#include "platform/platform.h"
#include "rename/namebuilder.h"
#include "settings/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The synthetic files are named by this format and renamed into the other one and back.
const QString OriginalFormat = QStringLiteral("%T.nsf");
const QString RenamedFormat = QStringLiteral("%T %S %F.nsf");

// Each operation runs this many times at the default sizes, and the table reports the median of
// those runs.
constexpr int Runs = 5;
// Collections of LargeSize files or more get only this many runs, because each run lists, renames
// and undoes every file.
constexpr int LargeRuns = 3;
// This is the size that --large adds. The memory target, the growth check and the cli_ targets are
// judged only at this size.
constexpr int LargeSize = 100000;
// Each run times the program's window and then bareWindow, so both sets hold this many samples.
// With an odd count, the median is one measured value rather than the mean of two.
constexpr int StartupRuns = 31;

// ---- clocks ----

double wallMs()
{
    using namespace std::chrono;
    // steady_clock never goes backwards, so differences stay valid if the system clock is set.
    // Only differences of this value mean anything, because its epoch is unspecified.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Time the process ran, in the kernel too: on a busy machine it leaves out the waits for a core,
// which wall time cannot.
double cpuMs()
{
    // Clock ticks become milliseconds by dividing by CLOCKS_PER_SEC.
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

// Holds a wall and a processor duration in milliseconds. += lets renameBothWays add its two timed
// ways into one figure.
struct Span
{
    double wall = 0;
    double cpu = 0;
    Span &operator+=(const Span &o)
    {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

// Reads both clocks when it is built. elapsed can be called any number of times, and each call
// measures from construction.
class Stopwatch
{
public:
    Stopwatch() : m_wall(wallMs()), m_cpu(cpuMs()) {}
    Span elapsed() const { return {wallMs() - m_wall, cpuMs() - m_cpu}; }

private:
    double m_wall;
    double m_cpu;
};

// The vector is taken by value because sorting would reorder the caller's samples. {3,1,2} sorts
// to {1,2,3} and gives 2, {4,1,3,2} gives (2+3)/2 = 2.5, and an empty vector gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Collects one operation's samples across runs. wall and cpu always grow together, while yields
// grows only when add receives a yield time, so it stays empty for operations that never yield.
struct Samples
{
    std::vector<double> wall, cpu, yields;
    void add(const Span &s, double yieldMs = -1)
    {
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
        if (yieldMs >= 0)
            yields.push_back(yieldMs);
    }
    double medianWall() const { return median(wall); }
    double medianCpu() const { return median(cpu); }
    // -1 marks "no yield samples", and printRow then leaves the yield column blank.
    double medianYields() const { return yields.empty() ? -1 : median(yields); }
};

// ---- the fake platform ----

// Answers like a user who picked the prepared files and never waits on a box.
class BenchPlatform final : public Platform
{
public:
    // chooseFiles returns this string: a folder followed by names, each after a NUL character, as
    // makeCollection builds it. The benches clear it after each add so that no later window gets
    // an old answer.
    QString dialogAnswer;
    // The count is kept, never shown. main compares it before and after a rename to catch messages
    // the program would have shown a user.
    int errors = 0;
    // askText always answers with an empty string; this field only counts how often the program
    // asked.
    int questions = 0;
    long yields = 0;
    // Time spent letting events run, to tell the operation's own work from the window's.
    double yieldMs = 0;

    void showError(const QString &, const QString &) override { ++errors; }
    QString askText(const QString &, const QString &, const QString &) override
    {
        ++questions;
        return QString();
    }
    QString chooseFiles() override { return dialogAnswer; }
    // Runs pending events on the program's behalf and adds the time to yieldMs. Each bench
    // subtracts the value taken before an operation from the value after it, to get that
    // operation's share.
    void processEvents() override
    {
        ++yields;
        const double t0 = wallMs();
        QCoreApplication::processEvents();
        yieldMs += wallMs() - t0;
    }
    void openUrl(const QUrl &) override {}
};

// ---- event helpers ----

// Lets the window catch up with what an operation posted (the view's deferred layout, then its
// repaint), so that work an operation only schedules is counted with it.
void settle()
{
    // Each round runs only what was already posted. Three rounds let events posted while earlier
    // ones were handled run as well.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void dropDeferred()
{
    // Delivers DeferredDelete events explicitly, so objects a closed window scheduled with
    // deleteLater are freed now rather than during the next timed operation.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void waitExposed(QWidget *w)
{
    // Runs up to 1000 rounds, each processing events for at most 5 ms, so a window that never
    // becomes exposed cannot hang the bench.
    for (int i = 0; i < 1000 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The offscreen plug-in warns at every window shown; that says nothing about the program.
QtMessageHandler defaultHandler = nullptr;

// This handler is installed before the QApplication exists. Any message without the prefix goes on
// to the handler that was in place before, kept in defaultHandler.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    defaultHandler(type, context, text);
}

// ---- synthetic collections ----

struct Collection
{
    int size = 0;
    QString folder;
    // paths and renamedPaths are aligned by index: entry i is the same file under the two formats.
    // nativePaths and nativeRenamed hold the same paths, encoded for the POSIX calls of the
    // floors.
    QStringList paths;
    QStringList renamedPaths;
    std::vector<std::string> nativePaths;
    std::vector<std::string> nativeRenamed;
    // The folder followed by every name, each after a NUL character, handed to BenchPlatform as
    // the dialog's answer.
    QString dialogAnswer;
    // Holds one file URL per path, used as the drop bench's mime data.
    QList<QUrl> urls;
};

// countOf reads each word pool's length from its type, so a pool can grow or shrink without other
// changes.
const char *const Adjectives[] = {"Frozen", "Crystal", "Burning", "Silent", "Hidden", "Final", "Ancient", "Lunar",
                                  "Stormy", "Wild",    "Sunken",  "Iron",   "Golden", "Dark",  "Misty",   "Rapid"};
const char *const Nouns[] = {"Fortress", "Cavern", "Harbor", "Skyway", "Temple", "Desert", "Factory",
                             "Garden",   "Tower",  "Lagoon", "Castle", "Forest", "Engine", "Valley"};
const char *const Themes[] = {"Boss", "Title", "Ending", "Stage", "Battle", "Shop", "Map", "Intro"};
const char *const Artists[] = {"Hiro Tanabe",  "K. Morrow",   "Lena Voss",    "<?>",       "Team Kestrel",
                               "Ode Nakamura", "P. Gallardo", "Sound Unit 7", "Mika Rhee", "J. Osterberg"};
const char *const Companies[] = {"Kestrel Soft", "Bluefin",  "Marlow Games",  "<?>",
                                 "Tessera",      "Northpaw", "Yotsuba Kikaku"};
// One of these values is drawn for each file. It is written at header offset 0x7B and kept in
// info.ChipFlags.
const unsigned char ChipBytes[] = {0, 0, 0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x05, 0x24, 0x40};

// Gives the element count of a C array, taken from its type at compile time. Passing a pointer
// instead of an array does not compile.
template <typename T, size_t N> int countOf(const T (&)[N])
{
    return int(N);
}

// Fills a 32-byte header text field: it zeroes the field, then copies at most 32 bytes. A text of
// 32 bytes or more therefore fills the field with no zero after it, and anything longer is cut.
void putText(unsigned char *field, const QByteArray &text)
{
    std::memset(field, 0, 32);
    std::memcpy(field, text.constData(), size_t(std::min<qsizetype>(text.size(), 32)));
}

// Writes the low byte first, so 0x8010 becomes 0x10 and then 0x80.
void put16(unsigned char *at, unsigned value)
{
    at[0] = value & 0xFF;
    at[1] = (value >> 8) & 0xFF;
}

// Writes one folder of n NSF files with varied header fields; the file names are what the
// original format makes of each header, so a rename into the other format and back ends where
// it began.
Collection makeCollection(const QString &root, int n)
{
    Collection c;
    c.size = n;
    // Each size gets its own folder, for example root/c1000, so collections of different sizes
    // never share files.
    c.folder = root + QStringLiteral("/c") + QString::number(n);
    QDir().mkpath(c.folder);

    // The two settings differ only in the format. BuildPreviewName uses them to give each file its
    // name under both formats.
    AppSettings original;
    original.RenameFormat = OriginalFormat;
    AppSettings renamed;
    renamed.RenameFormat = RenamedFormat;

    // The seed depends on n, so a given size produces the same files on every run of the bench,
    // while different sizes get different files.
    std::mt19937 rng(12345u + unsigned(n));
    // Draws a value in [0, count); count must be at least 1.
    auto pick = [&rng](int count) { return int(rng() % unsigned(count)); };
    // The buffer is reused: assign resizes and zeroes it for each file.
    std::vector<unsigned char> bytes;

    c.paths.reserve(n);
    c.renamedPaths.reserve(n);
    c.nativePaths.reserve(size_t(n));
    c.nativeRenamed.reserve(size_t(n));
    c.urls.reserve(n);
    c.dialogAnswer = c.folder;
    for (int i = 0; i < n; ++i) {
        // The number keeps every title, and so every name in both formats, unique.
        const QString number = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        QString title;
        // One title in three is built from a theme, and the rest from an adjective and a noun.
        if (i % 3 == 0)
            title = QLatin1String(Themes[pick(countOf(Themes))]) + QStringLiteral(" Theme ") + number;
        else
            title = QLatin1String(Adjectives[pick(countOf(Adjectives))]) + QLatin1Char(' ') +
                    QLatin1String(Nouns[pick(countOf(Nouns))]) + QLatin1Char(' ') + number;

        NsfInfo info;
        info.Title = title;
        info.Artist = QLatin1String(Artists[pick(countOf(Artists))]);
        // pick(12) gives 0 to 11, which added to 84 gives years 1984 to 1995.
        info.Copyright = QStringLiteral("19") + QString::number(84 + pick(12)) + QLatin1Char(' ') +
                         QLatin1String(Companies[pick(countOf(Companies))]);
        // Gives 1 to 60 songs, so pick(info.SongCount) below never draws from a range of zero.
        info.SongCount = qint16(1 + pick(60));
        info.ChipFlags = ChipBytes[pick(countOf(ChipBytes))];
        // The file is named by what the original format makes of this info, which is why a rename
        // out and back returns to the same name.
        const QString name = BuildPreviewName(info, original);
        const QString path = c.folder + QLatin1Char('/') + name;
        const QString renamedPath = c.folder + QLatin1Char('/') + BuildPreviewName(info, renamed);

        // After the 128-byte header come 200 to 599 bytes, so each file is 328 to 727 bytes long.
        const size_t tune = 200 + size_t(pick(400));
        bytes.assign(128 + tune, 0);
        unsigned char *h = bytes.data();
        // These are the header's five magic bytes. The fields that follow sit at fixed offsets,
        // including three 32-byte text fields at 0x0E, 0x2E and 0x4E.
        std::memcpy(h, "NESM\x1A", 5);
        h[0x05] = 1;
        h[0x06] = static_cast<unsigned char>(info.SongCount);
        // The starting song is drawn from 1 to SongCount, so it never exceeds the count written
        // just above.
        h[0x07] = static_cast<unsigned char>(1 + pick(info.SongCount));
        // Three little-endian values from 0x8000 up; the first is always a multiple of 0x10 above
        // 0x8000.
        put16(h + 0x08, 0x8000 + 0x10 * unsigned(pick(64)));
        put16(h + 0x0A, 0x8000 + unsigned(pick(0x4000)));
        put16(h + 0x0C, 0x8000 + unsigned(pick(0x4000)));
        putText(h + 0x0E, info.Title.toLatin1());
        putText(h + 0x2E, info.Artist.toLatin1());
        putText(h + 0x4E, info.Copyright.toLatin1());
        put16(h + 0x6E, 16639);
        // One file in four gets the eight bytes at 0x70 set to 0 through 7; in the others they
        // stay zero.
        if (pick(4) == 0) {
            for (int b = 0; b < 8; ++b)
                h[0x70 + b] = static_cast<unsigned char>(b);
        }
        put16(h + 0x78, 19997);
        h[0x7A] = static_cast<unsigned char>(pick(3));
        h[0x7B] = static_cast<unsigned char>(info.ChipFlags);
        // The bytes after the header come from the same seeded generator, so they too depend only
        // on n.
        for (size_t b = 128; b < bytes.size(); ++b)
            bytes[b] = static_cast<unsigned char>(rng());

        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A short write counts as a failure, just like a failed open.
        const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        if (fd >= 0)
            ::close(fd);
        // A missing file would make every listed-row check fail, so the bench exits at once.
        if (!written) {
            std::fprintf(stderr, "quorvin_bench: cannot write %s\n", native.constData());
            std::exit(EXIT_FAILURE);
        }

        c.paths.append(path);
        c.renamedPaths.append(renamedPath);
        c.nativePaths.emplace_back(native.constData());
        c.nativeRenamed.emplace_back(QFile::encodeName(renamedPath).constData());
        // The NUL character before each name separates it from the folder or from the previous
        // name.
        c.dialogAnswer += QChar(0) + name;
        c.urls.append(QUrl::fromLocalFile(path));
    }
    return c;
}

// ---- floors ----

// Read by no one; storing into it keeps the compiler from dropping the floor's reads.
volatile unsigned checksum = 0;

// What any header read must do per file, in plain POSIX.
Span floorPass(const std::vector<std::string> &paths)
{
    // Reads 124 bytes, the same size floorWalk reads, so both floors do the same amount of I/O per
    // file.
    char buf[124];
    unsigned sum = 0;
    const Stopwatch watch;
    // For each file: stat, open, one pread at offset 0, then close. A file that fails a step is
    // skipped, not reported.
    for (const std::string &p : paths) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0)
            continue;
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Only a full 124-byte read adds its byte 6 to the sum.
        if (::pread(fd, buf, sizeof buf, 0) == ssize_t(sizeof buf))
            sum += static_cast<unsigned char>(buf[6]);
        ::close(fd);
    }
    const Span s = watch.elapsed();
    // The store happens after elapsed, so it falls outside the timed span.
    checksum = checksum + sum;
    return s;
}

// Both ways timed; *back gets the way from the renamed names to the original ones alone.
Span renameFloorPass(const Collection &c, Span *back = nullptr)
{
    // The total covers both ways. backWatch starts only after the first loop finishes, so *back
    // covers the way back alone.
    const Stopwatch watch;
    for (size_t i = 0; i < c.nativePaths.size(); ++i)
        ::rename(c.nativePaths[i].c_str(), c.nativeRenamed[i].c_str());
    const Stopwatch backWatch;
    for (size_t i = 0; i < c.nativePaths.size(); ++i)
        ::rename(c.nativeRenamed[i].c_str(), c.nativePaths[i].c_str());
    if (back)
        *back = backWatch.elapsed();
    return watch.elapsed();
}

// Empties the page cache, the dentries and the inodes, as after a reboot; root only.
bool dropCaches()
{
    ::sync();
    // sync comes first so that dirty pages are written out and can be dropped. Without root the
    // open fails and the function returns false.
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return ok;
}

// Out of line, so that a profiler can single it out (valgrind --toggle-collect).
Q_NEVER_INLINE QWidget *bareWindow()
{
    // This is the floor for startup: a main window with a toolbar, a tree view and a status bar,
    // shown and exposed, with no content.
    auto *w = new QMainWindow;
    w->addToolBar(new QToolBar(w));
    w->setCentralWidget(new QTreeView(w));
    w->setStatusBar(new QStatusBar(w));
    w->resize(333, 267);
    w->show();
    waitExposed(w);
    // One more round after exposure lets work posted by showing run inside the timed span, as
    // startup does for the program's window.
    QCoreApplication::processEvents();
    return w;
}

// ---- the program's operations ----

struct Bench
{
    // One platform serves every window of the bench, so errors, questions and yieldMs accumulate
    // over the whole run; callers take differences.
    BenchPlatform platform;
    // main sets this before any window is opened, and both openWindow and startup dereference it.
    SettingsStore *store = nullptr;

    std::unique_ptr<frmMain> openWindow()
    {
        // Every bench builds a new window and destroys it through close, so no operation sees rows
        // left by another.
        auto w = std::make_unique<frmMain>(platform, *store);
        w->show();
        waitExposed(w.get());
        settle();
        return w;
    }

    // Adds paths one at a time through AddFileToList. It is used only for untimed setup.
    static void fill(frmMain &w, const QStringList &paths)
    {
        for (const QString &p : paths)
            w.fileList()->AddFileToList(p);
        settle();
    }

    // Destroys the window, then delivers deferred deletes, so one bench's objects and events do
    // not spill into the next.
    static void close(std::unique_ptr<frmMain> &w)
    {
        w.reset();
        dropDeferred();
    }

    // warmup, when given, asks for a cold disk: the caches are dropped first, and an add of that
    // other, smaller collection pages the program's own code and fonts back in, untimed, so that
    // the timed add alone meets the cold disk, as the floor does.
    Span addDialog(const Collection &c, int *rows, double *yieldMs, const Collection *warmup = nullptr)
    {
        // The warmup add runs in its own window, which is closed before the measured window opens,
        // so none of its rows are counted.
        if (warmup) {
            dropCaches();
            auto w = openWindow();
            platform.dialogAnswer = warmup->dialogAnswer;
            w->fileList()->AddFilesFromDialog();
            settle();
            close(w);
        }
        // The window opens before the stopwatch starts; only the add and the settling it causes
        // are timed.
        auto w = openWindow();
        platform.dialogAnswer = c.dialogAnswer;
        const double y0 = platform.yieldMs;
        const Stopwatch watch;
        w->fileList()->AddFilesFromDialog();
        settle();
        const Span s = watch.elapsed();
        *yieldMs = platform.yieldMs - y0;
        *rows = w->fileList()->count();
        // Clearing the answer means a later chooseFiles from another bench gets an empty answer.
        platform.dialogAnswer.clear();
        close(w);
        return s;
    }

    Span addDrop(const Collection &c, int *rows, double *yieldMs)
    {
        auto w = openWindow();
        // The mime data carries the collection's file URLs, as a drop of those files would.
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

    Span refresh(const Collection &c, int *rows)
    {
        auto w = openWindow();
        // Filling the list is untimed; only RefreshPreviews and its settling fall inside the span.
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
    Span removeHalf(const Collection &c, int *rows)
    {
        auto w = openWindow();
        fill(*w, c.paths);
        auto *view = w->findChild<QTreeView *>(QStringLiteral("ListView"));
        QAbstractItemModel *model = view->model();
        QItemSelection selection;
        // Selects every even row across all columns: rows 0, 2, 4 and so on. For 1,000 rows that
        // is 500, leaving 500; for 5 rows it selects 3 and leaves 2, which matches main's check of
        // n / 2.
        for (int row = 0; row < model->rowCount(); row += 2)
            selection.append(QItemSelectionRange(model->index(row, 0), model->index(row, model->columnCount() - 1)));
        // ClearAndSelect drops any earlier selection. settle then lets the view handle the change
        // before the stopwatch starts.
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
    Span renameBothWays(const Collection &c, int *leftRows, double *yieldMs)
    {
        auto w = openWindow();
        // With confirmation off, the rename runs without asking. The change belongs to this
        // window's settings, and the window is closed afterwards.
        w->settings().ConfirmRename = false;
        Span total;
        *leftRows = 0;
        *yieldMs = 0;
        // Way 0 lists the original paths and renames them into RenamedFormat. Way 1 lists the
        // renamed paths and renames them back into OriginalFormat, so the files end where they
        // began.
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
    Span undo(const Collection &c, int *rows, double *yieldMs)
    {
        auto w = openWindow();
        w->settings().ConfirmRename = false;
        w->settings().RenameFormat = RenamedFormat;
        fill(*w, c.paths);
        // This untimed rename into RenamedFormat is the run that UndoLastRenameRun reverses below.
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
    Q_NEVER_INLINE Span startup()
    {
        const Stopwatch watch;
        auto w = std::make_unique<frmMain>(platform, *store);
        w->show();
        waitExposed(w.get());
        // Waits up to 1000 rounds for the status text to read Ready, so the span includes work the
        // window finishes after it is shown.
        for (int i = 0; i < 1000 && w->statusText() != QLatin1String("Ready"); ++i)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const Span s = watch.elapsed();
        close(w);
        return s;
    }
};

// ---- memory and load ----

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Sets the peak back to the current resident size, so the peak seen afterwards is the add's.
bool resetPeak()
{
    // Returns false when clear_refs cannot be opened or written, for example when the process has
    // no /proc. main then labels the peak as the process's peak since its start.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

void trimHeap()
{
#ifdef __GLIBC__
    // Freed pages left resident would be reused by the add and hide its growth.
    malloc_trim(0);
#endif
}

// Returns the first three fields of /proc/loadavg joined by spaces, or "unknown" when they are not
// there.
QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("unknown");
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() >= 3 ? parts[0] + ' ' + parts[1] + ' ' + parts[2] : QByteArrayLiteral("unknown");
}

// ---- report ----

struct Result
{
    QString op;
    int files = 0;
    // median and floor are wall-clock medians in ms; medianCpu and floorCpu are the process CPU
    // medians of the same runs.
    double median = 0;
    double floor = 0;
    double medianCpu = 0;
    double floorCpu = 0;
    // Median time inside the yields, for the operations that let events run.
    double yieldMs = -1;
    QString floorName;
    QString target;
    // When this is false, the verdict column stays blank. It is set only at the sizes where the
    // row's target is defined.
    bool targetApplies = false;
    // The largest ratio that counts as met: the row passes when median / floor <= limit.
    double limit = 0;
    // Why the row has no figures, when it has none.
    QString skipped;
};

QString sizeText(long n)
{
    // Puts a comma every three digits from the right, so 1234567 becomes 1,234,567. Numbers of
    // three digits or fewer are unchanged.
    QString s = QString::number(n);
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(','));
    return s;
}

double ratio(double value, double floor)
{
    // A floor of 0, as in an unmeasured row, gives a ratio of 0 instead of a division by zero.
    return floor > 0 ? value / floor : 0.0;
}

void printJson(const Result &r)
{
    // A skipped row carries only its op, file count and reason.
    if (!r.skipped.isEmpty()) {
        std::printf("{\"op\": \"%s\", \"files\": %d, \"skipped\": \"%s\"}\n", qPrintable(r.op), r.files,
                    qPrintable(r.skipped));
        return;
    }
    std::printf("{\"op\": \"%s\", \"files\": %d, \"median_ms\": %.3f, \"floor_ms\": %.3f, \"ratio\": %.3f}\n",
                qPrintable(r.op), r.files, r.median, r.floor, ratio(r.median, r.floor));
}

void printHeading()
{
    std::printf("%-12s %7s %10s %10s %6s %6s  %-17s %-6s %8s  %s\n", "op", "files", "median ms", "floor ms", "ratio",
                "cpu", "target (ratio)", "", "yield ms", "floor");
}

void printRow(const Result &r)
{
    if (!r.skipped.isEmpty()) {
        std::printf("%-12s %7s  skipped: %s\n", qPrintable(r.op), qPrintable(sizeText(r.files)), qPrintable(r.skipped));
        return;
    }
    const double x = ratio(r.median, r.floor);
    // The verdict compares only the wall-clock ratio with limit; the cpu ratio beside it is for
    // information.
    const char *verdict = !r.targetApplies ? "" : x <= r.limit ? "met" : "MISSED";
    const QString yields = r.yieldMs >= 0 ? QString::number(r.yieldMs, 'f', 1) : QString();
    // A file count of 0, as in the startup row, is printed as "-".
    std::printf("%-12s %7s %10.2f %10.2f %6.2f %6.2f  %-17s %-6s %8s  %s\n", qPrintable(r.op),
                r.files ? qPrintable(sizeText(r.files)) : "-", r.median, r.floor, x, ratio(r.medianCpu, r.floorCpu),
                qPrintable(r.target), verdict, qPrintable(yields), qPrintable(r.floorName));
}

// ---- the command-line program ----
// quorvin-cli's `preview -r` over a whole collection folder, against the system calls any
// listing of it must make (floor_walk: the folder read once, then stat, open, pread of 124 bytes
// and close for each file). The cli_ rows call RunCli, the function the program's main calls,
// in this process with the output written to /dev/null; cli_process runs the built program.

namespace CliBench {

struct Report
{
    std::vector<Result> rows;
    std::vector<QString> notes; // lines printed below the table
};

Span floorWalk(const QString &folder)
{
    std::string path = QFile::encodeName(folder).toStdString() + '/';
    const size_t base = path.size();
    char buf[124];
    unsigned sum = 0;
    const Stopwatch watch;
    // The span includes opendir and closedir, since any listing of the folder must open and close
    // it.
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return watch.elapsed();
    while (const dirent *entry = ::readdir(dir)) {
        // Skips every name starting with '.', which covers "." and ".." as well as any hidden
        // file.
        if (entry->d_name[0] == '.')
            continue;
        // The same string is reused: it is cut back to the folder and its slash, then the entry's
        // name is appended.
        path.resize(base);
        path += entry->d_name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::pread(fd, buf, sizeof buf, 0) == ssize_t(sizeof buf))
            sum += static_cast<unsigned char>(buf[6]);
        ::close(fd);
    }
    ::closedir(dir);
    const Span s = watch.elapsed();
    checksum = checksum + sum;
    return s;
}

// The first argument fills the program-name slot that RunCli receives. asProcess drops it with
// mid(1), because QProcess takes the program separately.
QStringList previewArguments(const Collection &c, bool json)
{
    // A format the files are not named by, so that every new name is looked up and free.
    QStringList arguments{QStringLiteral("quorvin-cli"), QStringLiteral("preview"), QStringLiteral("--format"),
                          RenamedFormat, QStringLiteral("-r")};
    if (json)
        arguments.append(QStringLiteral("--json"));
    arguments.append(c.folder);
    return arguments;
}

// Output and errors go to the same stream. Only the RunCli call is timed, not setting up the
// environment.
Span inProcess(const QStringList &arguments, const SettingsStore &store, std::FILE *out, int *status)
{
    CliEnvironment environment;
    environment.out = out;
    environment.err = out;
    environment.store = &store;
    const Stopwatch watch;
    *status = RunCli(arguments, environment);
    return watch.elapsed();
}

// The lines a run prints, counted from a run into memory, untimed.
long printedLines(const QStringList &arguments, const SettingsStore &store)
{
    // open_memstream grows text as the run writes. After fclose, text holds size bytes and must be
    // released with free.
    char *text = nullptr;
    size_t size = 0;
    std::FILE *memory = ::open_memstream(&text, &size);
    if (!memory)
        return -1;
    int status = -1;
    inProcess(arguments, store, memory, &status);
    std::fclose(memory);
    // A failed run gives -1. run expects n lines, one per file, for both the text and the JSON
    // form.
    const long lines = status == 0 ? long(std::count(text, text + size, '\n')) : -1;
    std::free(text);
    return lines;
}

// CPU time of the waited-for child processes, user and system.
double childrenCpuMs()
{
    // RUSAGE_CHILDREN counts only children that have already been waited for, so the figure
    // changes once waitForFinished has reaped the process.
    struct rusage usage;
    if (::getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return 0;
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The program started as a user starts it; its own settings folder, empty, so the defaults apply.
Span asProcess(const QStringList &arguments, const QString &configHome, int *status)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), configHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Read before the start, so the difference covers this child alone.
    const double childCpu = childrenCpuMs();
    const Stopwatch watch;
    process.start(QStringLiteral(QUORVIN_CLI_PATH), arguments.mid(1));
    // A timeout of -1 waits as long as the child runs; a crash or a failed start gives status -1
    // below.
    const bool finished = process.waitForFinished(-1);
    // The program's own CPU time, not this process's.
    const Span s{watch.elapsed().wall, childrenCpuMs() - childCpu};
    *status = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return s;
}

Report run(const std::vector<Collection> &collections, const SettingsStore &store, const QString &scratch,
           std::vector<QString> &problems)
{
    Report report;
    std::FILE *devNull = std::fopen("/dev/null", "w");
    if (!devNull) {
        problems.push_back(QStringLiteral("cli: cannot open /dev/null"));
        return report;
    }
    const QString configHome = scratch + QStringLiteral("/cli-home");
    // An empty home of its own, so the started program finds no settings and uses its defaults.
    QDir().mkpath(configHome);
    // The program starts with a heap of its own; the window's rows before leave this one full of
    // holes that would slow every allocation here.
    trimHeap();
    for (const Collection &c : collections) {
        const int n = c.size;
        const int runs = n >= LargeSize ? LargeRuns : Runs;
        const QString at = QStringLiteral(" at ") + sizeText(n) + QStringLiteral(" files");
        const QStringList text = previewArguments(c, false);
        const QStringList json = previewArguments(c, true);
        // Both argument lists are run once, untimed, to check the line count before any timing
        // starts.
        for (const QStringList *arguments : {&text, &json}) {
            const long lines = printedLines(*arguments, store);
            if (lines != n)
                problems.push_back(QStringLiteral("cli printed ") + QString::number(lines) + QStringLiteral(" lines") +
                                   at);
        }

        // Memory: the peak of a JSON preview over what the process held before it.
        trimHeap();
        // The heap is trimmed before the peak is reset and VmRSS is read, so pages freed earlier
        // cannot lower the growth. For example, 5,000 kB above the starting size over 10,000 files
        // gives 512 bytes/file.
        const bool peakReset = resetPeak();
        const long before = statusKb("VmRSS");
        int status = -1;
        inProcess(json, store, devNull, &status);
        const long peak = statusKb("VmHWM");
        if (peakReset && before >= 0 && peak >= 0)
            report.notes.push_back(QStringLiteral("cli_preview_json, ") + sizeText(n) + QStringLiteral(" files: ") +
                                   QString::number(double(peak - before) * 1024.0 / n, 'f', 0) +
                                   QStringLiteral(" bytes/file at the peak"));

        Samples floor, preview, previewJson, process;
        // Each run interleaves the floor, the two in-process runs and the process run, so a slow
        // phase of the machine touches all four alike.
        for (int i = 0; i < runs; ++i) {
            floor.add(floorWalk(c.folder));
            preview.add(inProcess(text, store, devNull, &status));
            if (status != 0)
                problems.push_back(QStringLiteral("cli_preview exit status ") + QString::number(status) + at);
            previewJson.add(inProcess(json, store, devNull, &status));
            if (status != 0)
                problems.push_back(QStringLiteral("cli_preview_json exit status ") + QString::number(status) + at);
            process.add(asProcess(json, configHome, &status));
            if (status != 0)
                problems.push_back(QStringLiteral("cli_process exit status ") + QString::number(status) + at);
        }

        Result r;
        r.files = n;
        // r is reused for all four rows; each call overwrites the fields it sets and pushes a
        // copy. Every row shares floor_walk's medians as its floor, so the floor_walk row itself
        // shows a ratio of 1.
        auto row = [&](const char *op, const Samples &s, bool target, const char *floorName) {
            r.op = QLatin1String(op);
            r.median = s.medianWall();
            r.medianCpu = s.medianCpu();
            r.floor = floor.medianWall();
            r.floorCpu = floor.medianCpu();
            r.floorName = QLatin1String(floorName);
            r.target = target ? QStringLiteral("<= 1.5 at 100,000") : QString();
            // The 1.5 target is judged only at LargeSize; at other sizes the row shows its target
            // text with no verdict.
            r.targetApplies = target && n == LargeSize;
            r.limit = 1.5;
            report.rows.push_back(r);
        };
        row("floor_walk", floor, false, "readdir + stat+open+pread+close");
        row("cli_preview", preview, true, "");
        row("cli_preview_json", previewJson, true, "");
        row("cli_process", process, true, "the --json run as a process");
    }
    std::fclose(devNull);
    return report;
}

} // namespace CliBench

void usage()
{
    std::puts("usage: quorvin_bench [--json] [--large] [--cold] [--sizes N[,N...]]\n"
              "  --json   one JSON object per line instead of the table\n"
              "  --large  also measure 100,000 files (several minutes)\n"
              "  --cold   only the cold-cache rows (needs root)\n"
              "  --sizes  measure these collection sizes instead of 1,000 and 10,000 (for profiling)\n"
              "  --player only the playback rows (render, play_start)");
}

} // namespace

int main(int argc, char *argv[])
{
    bool json = false;
    bool large = false;
    bool coldOnly = false;
    bool playerOnly = false;
    std::vector<int> sizes;
    // Arguments are read in order. An unknown one, or --sizes with nothing after it, prints the
    // usage and fails, except --help and -h, which print it and succeed.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--large") {
            large = true;
        } else if (arg == "--cold") {
            coldOnly = true;
        } else if (arg == "--player") {
            playerOnly = true;
        } else if (arg == "--sizes" && i + 1 < argc) {
            // The sizes are comma-separated. A piece that is not a number becomes 0 and is
            // rejected by the check below.
            for (const QByteArray &n : QByteArray(argv[++i]).split(','))
                sizes.push_back(n.toInt());
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? EXIT_SUCCESS : EXIT_FAILURE;
        }
    }
    if (sizes.empty())
        sizes = {1000, 10000};
    if (large)
        sizes.push_back(LargeSize);
    // Sorting and removing duplicates turns "--sizes 500,500,2000 --large" into 500, 2000, 100000.
    // The largest size ends up last, where the memory measure takes it.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    // sizes cannot be empty here because of the defaults. A size below 2, including the 0 from a
    // bad --sizes entry, fails.
    if (sizes.front() < 2) {
        usage();
        return EXIT_FAILURE;
    }

    // No display is needed, and a real one would add the window system's noise to every figure.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before QApplication is built, so messages from loading the platform plug-in
    // already pass through quietHandler.
    defaultHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    // --player runs only the playback rows, without writing collections or a settings file.
    if (playerOnly) {
        RunPlayerBench(json);
        return EXIT_SUCCESS;
    }

    const QByteArray loadAtStart = loadAverage();
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "quorvin_bench: no temporary folder: %s\n", qPrintable(tmp.errorString()));
        return EXIT_FAILURE;
    }
    // Never the user's own settings; LastDir keeps the window's current folder inside the bench.
    SettingsStore store(tmp.filePath(QStringLiteral("settings.ini")));
    // Saved to disk before any window opens, so the first window already reads it.
    store.WriteSetting(QStringLiteral("LastDir"), tmp.path());
    store.sync();

    Bench bench;
    bench.store = &store;

    std::vector<Collection> collections;
    for (int n : sizes) {
        if (!json)
            std::fprintf(stderr, "writing %s files...\n", qPrintable(sizeText(n)));
        collections.push_back(makeCollection(tmp.path(), n));
    }
    // Warm the page cache and the dentry cache for every file.
    for (const Collection &c : collections) {
        // Two passes per collection, so every file's metadata and first bytes have been read
        // before anything is timed.
        floorPass(c.nativePaths);
        floorPass(c.nativePaths);
    }
    // The first window of a process loads fonts, styles and plug-ins; no operation should pay for it.
    bench.openWindow().reset();
    delete bareWindow();
    dropDeferred();

    std::vector<QString> problems;
    // check collects failures without stopping the bench; they are printed to stderr at the end.
    auto check = [&](bool ok, const QString &what) {
        if (!ok)
            problems.push_back(what);
    };

    // Memory first, while the heap holds nothing of earlier operations.
    const Collection &largest = collections.back();
    long rssBefore = 0, rssAfter = 0, peak = 0;
    int memoryRows = 0;
    bool peakReset = false;
    {
        auto w = bench.openWindow();
        bench.platform.dialogAnswer = largest.dialogAnswer;
        // The heap is trimmed and the peak reset right before VmRSS is read, so before and peak
        // both start from the same settled state.
        trimHeap();
        peakReset = resetPeak();
        rssBefore = statusKb("VmRSS");
        w->fileList()->AddFilesFromDialog();
        settle();
        rssAfter = statusKb("VmRSS");
        peak = statusKb("VmHWM");
        memoryRows = w->fileList()->count();
        bench.platform.dialogAnswer.clear();
        Bench::close(w);
    }
    check(memoryRows == largest.size, QStringLiteral("memory: listed ") + QString::number(memoryRows));
    // This condition does not test peak; a missing VmHWM would show as a negative peak figure.
    const bool memoryKnown = rssBefore >= 0 && rssAfter >= 0 && memoryRows > 0;

    std::vector<Result> results;
    // In JSON mode each row is printed as soon as it is known; the table is printed from results
    // after the heading at the end. fflush makes each JSON line appear before the next long
    // measurement.
    auto report = [&](const Result &r) {
        if (json)
            printJson(r);
        results.push_back(r);
        std::fflush(stdout);
    };

    // The adds at 10,000 and at 100,000 files, for their growth.
    Samples addDialogAt10k, addDropAt10k, addDialogAtLarge, addDropAtLarge;
    const std::vector<Collection> none;
    // With --cold the loop runs over an empty vector, skipping every warm row.
    for (const Collection &c : coldOnly ? none : collections) {
        const int n = c.size;
        const int runs = n >= LargeSize ? LargeRuns : Runs;
        const QString at = QStringLiteral(" at ") + sizeText(n) + QStringLiteral(" files");
        if (!json)
            std::fprintf(stderr, "measuring %s files...\n", qPrintable(sizeText(n)));
        Samples floor, read, addDialog, addDrop, refresh, removeHalf, rename, renameFloor, undo, renameBackFloor;
        for (int run = 0; run < runs; ++run) {
            floor.add(floorPass(c.nativePaths));

            int ok = 0;
            const Stopwatch watch;
            for (const QString &p : c.paths) {
                NsfInfo info;
                info.Path = p;
                // The same files the floor reads, through the program's own header reader, so read
                // and floor compare the same work.
                ok += ReadNsfInfo(info) ? 1 : 0;
            }
            read.add(watch.elapsed());
            check(ok == n, QStringLiteral("read ") + QString::number(ok) + at);

            int rows = 0;
            double yieldMs = 0;
            // The yields are read after the call returned: C++ leaves the order of arguments open.
            Span s = bench.addDialog(c, &rows, &yieldMs);
            addDialog.add(s, yieldMs);
            check(rows == n, QStringLiteral("add_dialog listed ") + QString::number(rows) + at);
            s = bench.addDrop(c, &rows, &yieldMs);
            addDrop.add(s, yieldMs);
            check(rows == n, QStringLiteral("add_drop listed ") + QString::number(rows) + at);
            refresh.add(bench.refresh(c, &rows));
            check(rows == n, QStringLiteral("refresh kept ") + QString::number(rows) + at);
            removeHalf.add(bench.removeHalf(c, &rows));
            check(rows == n / 2, QStringLiteral("remove_half left ") + QString::number(rows) + at);

            // The error count is taken before the rename so that only messages the rename itself
            // shows are caught.
            const int errorsBefore = bench.platform.errors;
            s = bench.renameBothWays(c, &rows, &yieldMs);
            rename.add(s, yieldMs);
            check(rows == 0, QStringLiteral("rename left ") + QString::number(rows) + QStringLiteral(" rows") + at);
            check(bench.platform.errors == errorsBefore, QStringLiteral("rename showed ") +
                                                             QString::number(bench.platform.errors - errorsBefore) +
                                                             QStringLiteral(" messages") + at);
            Span back;
            // The raw floor runs after the undo-free rename bench has put every file back under
            // its original name, so it starts from the same names.
            renameFloor.add(renameFloorPass(c, &back));
            renameBackFloor.add(back);

            s = bench.undo(c, &rows, &yieldMs);
            undo.add(s, yieldMs);
            check(rows == n, QStringLiteral("undo listed ") + QString::number(rows) + at);
        }
        // After all runs, every file must exist again under its original name.
        int missing = 0;
        for (const std::string &p : c.nativePaths)
            missing += ::access(p.c_str(), F_OK) == 0 ? 0 : 1;
        check(missing == 0, QString::number(missing) + QStringLiteral(" files not back under their names") + at);

        Result r;
        r.files = n;
        // base picks the floor for the rows below; it switches to the rename floors further down.
        // floorName persists in r across calls, so it is cleared after the floor row.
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
            report(r);
        };
        const bool at10k = n == 10000;
        r.floorName = QStringLiteral("stat+open+pread+close");
        row("floor", floor, "", false, 0);
        r.floorName.clear();
        row("read", read, "<= 1.5 at 10,000", at10k, 1.5);
        row("add_dialog", addDialog, "<= 2.5 at 10,000", at10k, 2.5);
        row("add_drop", addDrop, "<= 2.5 at 10,000", at10k, 2.5);
        // refresh and remove_half are judged at every size, so applies is true here.
        row("refresh", refresh, "<= 2", true, 2);
        row("remove_half", removeHalf, "<= 0.5", true, 0.5);
        base = &renameFloor;
        r.floorName = QStringLiteral("raw rename(2) there and back");
        row("rename", rename, "<= 2.5", true, 2.5);
        base = &renameBackFloor;
        r.floorName = QStringLiteral("raw rename(2) one way");
        // undo renames each file once, so it is compared with the one-way raw rename.
        row("undo", undo, "<= 3 at 10,000", at10k, 3);
        // These samples are kept for the growth lines, which need both 10,000 and LargeSize.
        if (n == 10000) {
            addDialogAt10k = addDialog;
            addDropAt10k = addDrop;
        } else if (n == LargeSize) {
            addDialogAtLarge = addDialog;
            addDropAtLarge = addDrop;
        }
    }

    // The command-line program's rows.
    const CliBench::Report cli = CliBench::run(collections, store, tmp.path(), problems);
    for (const Result &r : cli.rows)
        report(r);

    Samples window, bare;
    for (int run = 0; run < (coldOnly ? 0 : StartupRuns); ++run) {
        window.add(bench.startup());
        const Stopwatch watch;
        QWidget *w = bareWindow();
        bare.add(watch.elapsed());
        delete w;
        dropDeferred();
    }
    // Cold collections last: dropping the caches also drops the program's own code and fonts.
    // Files of its own to page the program back in after each drop, never the measured ones.
    const Collection warmup = makeCollection(tmp.path() + QStringLiteral("/warmup"), 200);
    for (const Collection &c : collections) {
        // Cold rows run only up to 10,000 files.
        if (c.size > 10000)
            continue;
        if (!json)
            std::fprintf(stderr, "measuring %s files with a cold cache...\n", qPrintable(sizeText(c.size)));
        Samples floorCold, addCold;
        bool root = ::geteuid() == 0;
        for (int run = 0; run < Runs && root; ++run) {
            // A failed drop ends the loop, and both rows are then reported as skipped, even if
            // earlier runs added samples.
            root = dropCaches();
            floorCold.add(floorPass(c.nativePaths));
            int rows = 0;
            double yieldMs = 0;
            const Span s = bench.addDialog(c, &rows, &yieldMs, &warmup);
            addCold.add(s, yieldMs);
            check(rows == c.size, QStringLiteral("add_cold listed ") + QString::number(rows));
        }
        Result r;
        r.files = c.size;
        r.op = QStringLiteral("floor_cold");
        if (!root) {
            r.skipped = QStringLiteral("needs root");
            report(r);
            r.op = QStringLiteral("add_cold");
            report(r);
            continue;
        }
        // The floor row is compared with itself, so its ratio is 1.
        r.median = r.floor = floorCold.medianWall();
        r.medianCpu = r.floorCpu = floorCold.medianCpu();
        r.floorName = QStringLiteral("stat+open+pread+close, caches dropped");
        report(r);
        r.op = QStringLiteral("add_cold");
        r.median = addCold.medianWall();
        r.medianCpu = addCold.medianCpu();
        r.yieldMs = addCold.medianYields();
        r.floorName.clear();
        r.target = QStringLiteral("<= 0.6 at 10,000");
        r.targetApplies = c.size == 10000;
        r.limit = 0.6;
        report(r);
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
    report(startup);

    // For example, 50,000 kB of growth over 100,000 rows gives 512 bytes/row.
    const double bytesPerRow = memoryKnown ? double(rssAfter - rssBefore) * 1024.0 / memoryRows : 0.0;
    const double peakPerRow = memoryKnown ? double(peak - rssBefore) * 1024.0 / memoryRows : 0.0;
    if (json) {
        if (memoryKnown)
            std::printf("{\"op\": \"memory\", \"files\": %d, \"bytes_per_row\": %.0f}\n", memoryRows, bytesPerRow);
        else
            std::printf("{\"op\": \"memory\", \"files\": %d, \"bytes_per_row\": null}\n", memoryRows);
    } else {
        std::printf("Quorvin benchmark: medians of %d runs (%d at %s files; startup %d), warm page cache, QPA %s\n",
                    Runs, LargeRuns, qPrintable(sizeText(LargeSize)), StartupRuns,
                    qPrintable(QGuiApplication::platformName()));
        // Other work on the machine moves every figure; the load says how far to trust them.
        std::printf("load average at start: %s; at end: %s\n\n", loadAtStart.constData(), loadAverage().constData());
        printHeading();
        for (const Result &r : results)
            printRow(r);
        std::printf("\nratio: wall-clock median over the floor's; cpu: the same with process CPU time "
                    "(user + system), which leaves out waits for a core.\n");
        std::printf("yield ms: of the median, the wall time spent inside the operation's yields to the event loop.\n");
        if (memoryKnown) {
            std::printf("memory, %s listed rows: %.0f bytes/row resident growth (target <= 1,024 at 100,000: %s), "
                        "%.0f bytes/row at the peak%s\n",
                        qPrintable(sizeText(memoryRows)), bytesPerRow,
                        memoryRows < LargeSize ? "not measured at that size"
                        : bytesPerRow <= 1024  ? "met"
                                               : "MISSED",
                        peakPerRow, peakReset ? "" : " (the process's peak since its start)");
            std::printf("  VmRSS before the add %ld kB, after %ld kB; VmHWM %ld kB\n", rssBefore, rssAfter, peak);
        } else {
            std::printf("memory: not measured (no /proc/self/status)\n");
        }
        for (const QString &note : cli.notes)
            std::printf("%s\n", qPrintable(note));
        // Growth is printed only when both 10,000 and LargeSize were measured, which needs default
        // or matching sizes plus --large.
        if (!addDialogAtLarge.wall.empty() && !addDialogAt10k.wall.empty()) {
            std::printf("growth from 10,000 to 100,000 files (target <= 12x):\n");
            auto growth = [](const char *op, const Samples &small, const Samples &big) {
                // For example, a 10,000-file add of 400 ms against 4,400 ms at 100,000 gives 11x,
                // which is met.
                const double g = ratio(big.medianWall(), small.medianWall());
                std::printf("  %-11s %.2fx %s (cpu %.2fx)\n", op, g, g <= 12 ? "met" : "MISSED",
                            ratio(big.medianCpu(), small.medianCpu()));
            };
            growth("add_dialog", addDialogAt10k, addDialogAtLarge);
            growth("add_drop", addDropAt10k, addDropAtLarge);
        }
    }
    for (const QString &p : problems)
        std::fprintf(stderr, "quorvin_bench: unexpected: %s\n", qPrintable(p));
    // The playback rows run last in every mode except --player, including under --cold.
    RunPlayerBench(json);
    return EXIT_SUCCESS;
}
