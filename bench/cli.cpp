// quorvin-cli's `preview -r` over a whole collection folder, against the system calls any
// listing of it must make (floor_walk: the folder read once, then stat, open, pread of 124 bytes
// and close for each file). The cli_ rows call RunCli, the function the program's main calls,
// in this process with the output written to /dev/null; cli_process runs the built program.

#include "bench.h"

#include "cli/cliapp.h"
#include "settings/settings.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace CliBench {

namespace {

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
    char *text = nullptr;
    size_t size = 0;
    std::FILE *memory = ::open_memstream(&text, &size);
    if (!memory)
        return -1;
    int status = -1;
    inProcess(arguments, store, memory, &status);
    std::fclose(memory);
    const long lines = status == 0 ? long(std::count(text, text + size, '\n')) : -1;
    std::free(text);
    return lines;
}

// CPU time of the waited-for child processes, user and system.
double childrenCpuMs()
{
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
    const double childCpu = childrenCpuMs();
    const Stopwatch watch;
    process.start(QStringLiteral(QUORVIN_CLI_PATH), arguments.mid(1));
    const bool finished = process.waitForFinished(-1);
    // The program's own CPU time, not this process's.
    const Span s{watch.elapsed().wall, childrenCpuMs() - childCpu};
    *status = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return s;
}

} // namespace

void run(Session &session)
{
    const std::vector<Collection> &collections = session.collections;
    const SettingsStore &store = *session.store;
    const QString &scratch = session.scratch;
    std::vector<QString> &problems = session.problems;
    std::FILE *devNull = std::fopen("/dev/null", "w");
    if (!devNull) {
        problems.push_back(QStringLiteral("cli: cannot open /dev/null"));
        return;
    }
    const QString configHome = scratch + QStringLiteral("/cli-home");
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
        for (const QStringList *arguments : {&text, &json}) {
            const long lines = printedLines(*arguments, store);
            if (lines != n)
                problems.push_back(QStringLiteral("cli printed ") + QString::number(lines) + QStringLiteral(" lines") +
                                   at);
        }

        // Memory: the peak of a JSON preview over what the process held before it.
        trimHeap();
        const bool peakReset = resetPeak();
        const long before = statusKb("VmRSS");
        int status = -1;
        inProcess(json, store, devNull, &status);
        const long peak = statusKb("VmHWM");
        if (peakReset && before >= 0 && peak >= 0)
            session.notes.push_back(QStringLiteral("cli_preview_json, ") + sizeText(n) + QStringLiteral(" files: ") +
                                    QString::number(double(peak - before) * 1024.0 / n, 'f', 0) +
                                    QStringLiteral(" bytes/file at the peak"));

        Samples floor, preview, previewJson, process;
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
        auto row = [&](const char *op, const Samples &s, bool target, const char *floorName) {
            r.op = QLatin1String(op);
            r.median = s.medianWall();
            r.medianCpu = s.medianCpu();
            r.floor = floor.medianWall();
            r.floorCpu = floor.medianCpu();
            r.floorName = QLatin1String(floorName);
            r.target = target ? QStringLiteral("<= 1.5 at 100,000") : QString();
            r.targetApplies = target && n == LargeSize;
            r.limit = 1.5;
            session.report(r);
        };
        row("floor_walk", floor, false, "readdir + stat+open+pread+close");
        row("cli_preview", preview, true, "");
        row("cli_preview_json", previewJson, true, "");
        row("cli_process", process, true, "the --json run as a process");
    }
    std::fclose(devNull);
}

} // namespace CliBench
