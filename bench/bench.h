// What the benchmark's files share. Each section is a function that adds its rows to a Session
// and gets one line in main, which runs the sections in the order their rows are printed.

#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class SettingsStore;
class frmMain;

// The synthetic files are named by this format and renamed into the other one and back.
inline const QString OriginalFormat = QStringLiteral("%T.nsf");
inline const QString RenamedFormat = QStringLiteral("%T %S %F.nsf");

constexpr int Runs = 5;
constexpr int LargeRuns = 3;
constexpr int LargeSize = 100000;
constexpr int StartupRuns = 31;

// ---- clocks ----

inline double wallMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Time the process ran, in the kernel too: on a busy machine it leaves out the waits for a core,
// which wall time cannot.
inline double cpuMs()
{
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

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

class Stopwatch
{
public:
    Stopwatch() : m_wall(wallMs()), m_cpu(cpuMs()) {}
    Span elapsed() const { return {wallMs() - m_wall, cpuMs() - m_cpu}; }

private:
    double m_wall;
    double m_cpu;
};

double median(std::vector<double> v);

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
    double medianYields() const { return yields.empty() ? -1 : median(yields); }
};

// ---- synthetic collections (collection.cpp) ----

struct Collection
{
    int size = 0;
    QString folder;
    QStringList paths;
    QStringList renamedPaths;
    std::vector<std::string> nativePaths;
    std::vector<std::string> nativeRenamed;
    QString dialogAnswer;
    QList<QUrl> urls;
};

Collection makeCollection(const QString &root, int n);
// The same as NSFe files: auth, tlbl and time beside DATA (before it in half the files, after it
// in the others), named by the original format as NSFe files are named.
Collection makeNsfeCollection(const QString &root, int n);

// ---- floors (floors.cpp) ----

// stat, open, pread of readSize bytes (124: an NSF header; 4096: the first read of an NSFe file)
// and close for each file.
Span floorPass(const std::vector<std::string> &paths, size_t readSize = 124);
// The same with 128 bytes, on ParallelFloorThreads threads, each taking every one of that many
// files: what the disk gives when many reads wait on it at once.
constexpr int ParallelFloorThreads = 16;
Span parallelFloorPass(const std::vector<std::string> &paths);
Span renameFloorPass(const Collection &c, Span *back = nullptr);
Span floorWalk(const QString &folder);
// Opens each file, writes 32 bytes at 0x2E (the artist field) and closes it.
Span editFloorPass(const std::vector<std::string> &paths, char fill);
bool dropCaches();
QWidget *bareWindow();

// ---- memory and load (system.cpp) ----

long statusKb(const char *field);
bool resetPeak();
void trimHeap();
QByteArray loadAverage();

// ---- the program's operations (window.cpp) ----

// Answers like a user who picked the prepared files and never waits on a box.
class BenchPlatform final : public Platform
{
public:
    QString dialogAnswer;
    int errors = 0;
    int questions = 0;
    long yields = 0;
    // Time spent letting events run, to tell the operation's own work from the window's.
    double yieldMs = 0;
    // Called at each yield, before events run: a row can look at the operation under way.
    std::function<void()> onYield;

    void showError(const QString &, const QString &) override { ++errors; }
    QString askText(const QString &, const QString &, const QString &) override
    {
        ++questions;
        return QString();
    }
    QString chooseFiles() override { return dialogAnswer; }
    void processEvents() override
    {
        if (onYield)
            onYield();
        ++yields;
        const double t0 = wallMs();
        QCoreApplication::processEvents();
        yieldMs += wallMs() - t0;
    }
    void openUrl(const QUrl &) override {}
};

void waitExposed(QWidget *w);

struct Bench
{
    BenchPlatform platform;
    SettingsStore *store = nullptr;

    std::unique_ptr<frmMain> openWindow();
    static void fill(frmMain &w, const QStringList &paths);
    static void close(std::unique_ptr<frmMain> &w);

    // readers, when given, gets each reader the add's files were read ahead by, in the order
    // they were first seen at its yields.
    Span addDialog(const Collection &c, int *rows, double *yieldMs, const Collection *warmup = nullptr,
                   QStringList *readers = nullptr);
    Span addDrop(const Collection &c, int *rows, double *yieldMs);
    Span refresh(const Collection &c, int *rows);
    Span removeHalf(const Collection &c, int *rows);
    Span renameBothWays(const Collection &c, int *leftRows, double *yieldMs);
    Span undo(const Collection &c, int *rows, double *yieldMs);
    // The artist of every listed file written at once, as "Edit headers" writes it.
    Span editMany(const Collection &c, const QString &artist, int *written, double *yieldMs);
    Span startup();
};

// ---- report (report.cpp) ----

struct Result
{
    QString op;
    int files = 0;
    double median = 0;
    double floor = 0;
    double medianCpu = 0;
    double floorCpu = 0;
    // Median time inside the yields, for the operations that let events run.
    double yieldMs = -1;
    QString floorName;
    QString target;
    bool targetApplies = false;
    double limit = 0;
    // Why the row has no figures, when it has none.
    QString skipped;
    // Which reader read the files ahead, for the cold rows.
    QString reader;
    // The row whose time is the floor, for an operation set against more than one.
    QString against;
};

QString sizeText(long n);
double ratio(double value, double floor);
void printJson(const Result &r);
void printHeading();
void printRow(const Result &r);

// ---- a run of the benchmark ----

// The resident size around an add of the largest collection.
struct Memory
{
    long rssBefore = 0;
    long rssAfter = 0;
    long peak = 0;
    int rows = 0;
    bool peakReset = false;
};

// What the sections share: the options, the collections and the window's operations, and what
// they found, for the report.
struct Session
{
    bool json = false;
    bool coldOnly = false;
    // The temporary folder everything is written in.
    QString scratch;
    SettingsStore *store = nullptr;
    Bench bench;
    std::vector<Collection> collections;

    std::vector<Result> results;
    // What went other than planned, printed on stderr at the end.
    std::vector<QString> problems;
    // Lines printed below the table.
    std::vector<QString> notes;
    Memory memory;
    // The adds at 10,000 and at 100,000 files, for their growth.
    Samples addDialogAt10k, addDropAt10k, addDialogAtLarge, addDropAtLarge;

    void check(bool ok, const QString &what)
    {
        if (!ok)
            problems.push_back(what);
    }
    // Printed at once with --json, else kept for the table.
    void report(const Result &r);
};

// ---- sections, in the order main runs them ----

// window.cpp
void warmUp(Session &session);
void measureMemory(Session &session);
void windowRows(Session &session);
Result startupRow(Session &session);
void editRows(Session &session);
void coldRows(Session &session);
void nsfeRows(Session &session);

// cli.cpp
namespace CliBench {
void run(Session &session);
} // namespace CliBench

// report.cpp
void printReport(const Session &session, const QByteArray &loadAtStart);

// The playback rows, render and play_start: a table of their own, or JSON lines.
void RunPlayerBench(bool json);
