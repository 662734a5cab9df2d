// The report: medians and ratios, the table or the JSON lines, and the notes below them.

#include "bench.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

// Takes its own copy, sorts it and returns the middle value, or the mean of the two middle values
// for an even count: {3, 1, 4, 2} sorts to 1 2 3 4 and gives (2 + 3) / 2 = 2.5. An empty sample
// gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString sizeText(long n)
{
    QString s = QString::number(n);
    // Walks back from the right in steps of three and stops before index 0, so no leading comma
    // appears: 100000 becomes "100,000" after one insert at index 3.
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(','));
    return s;
}

double ratio(double value, double floor)
{
    // A zero or negative floor gives 0 rather than a division by zero, so a row without a floor
    // prints a ratio of 0.00.
    return floor > 0 ? value / floor : 0.0;
}

void printJson(const Result &r)
{
    // A skipped row carries only its op, its file count and the reason, with no timings.
    if (!r.skipped.isEmpty()) {
        std::printf("{\"op\": \"%s\", \"files\": %d, \"skipped\": \"%s\"}\n", qPrintable(r.op), r.files,
                    qPrintable(r.skipped));
        return;
    }
    QString extra;
    // The against and reader keys appear only when set, so most JSON lines keep the shorter shape.
    if (!r.against.isEmpty())
        extra += QStringLiteral(", \"against\": \"%1\"").arg(r.against);
    if (!r.reader.isEmpty())
        extra += QStringLiteral(", \"reader\": \"%1\"").arg(r.reader);
    std::printf("{\"op\": \"%s\", \"files\": %d, \"median_ms\": %.3f, \"floor_ms\": %.3f, \"ratio\": %.3f%s}\n",
                qPrintable(r.op), r.files, r.median, r.floor, ratio(r.median, r.floor), qPrintable(extra));
}

namespace {

// The last column: the floor's description, or the row it is set against and the reader.
QString floorText(const Result &r)
{
    QStringList parts;
    if (!r.floorName.isEmpty())
        parts.append(r.floorName);
    if (!r.against.isEmpty())
        parts.append(QStringLiteral("vs ") + r.against);
    if (!r.reader.isEmpty())
        parts.append(QStringLiteral("read ahead by ") + r.reader);
    return parts.join(QStringLiteral("; "));
}

} // namespace

void printHeading()
{
    // These column widths match the format in printRow. The unnamed column holds the verdict.
    std::printf("%-19s %7s %10s %10s %6s %6s  %-17s %-6s %8s  %s\n", "op", "files", "median ms", "floor ms", "ratio",
                "cpu", "target (ratio)", "", "yield ms", "floor");
}

void printRow(const Result &r)
{
    if (!r.skipped.isEmpty()) {
        std::printf("%-19s %7s  skipped: %s\n", qPrintable(r.op), qPrintable(sizeText(r.files)), qPrintable(r.skipped));
        return;
    }
    const double x = ratio(r.median, r.floor);
    // The verdict is blank when the target does not apply. Otherwise it is "met" when the ratio is
    // at or under the limit.
    const char *verdict = !r.targetApplies ? "" : x <= r.limit ? "met" : "MISSED";
    // A negative yieldMs marks an operation without yield timing and leaves that column blank.
    const QString yields = r.yieldMs >= 0 ? QString::number(r.yieldMs, 'f', 1) : QString();
    // A file count of 0 shows as "-".
    std::printf("%-19s %7s %10.2f %10.2f %6.2f %6.2f  %-17s %-6s %8s  %s\n", qPrintable(r.op),
                r.files ? qPrintable(sizeText(r.files)) : "-", r.median, r.floor, x, ratio(r.medianCpu, r.floorCpu),
                qPrintable(r.target), verdict, qPrintable(yields), qPrintable(floorText(r)));
}

void Session::report(const Result &r)
{
    // In JSON mode each line goes out as soon as its result arrives. The table is built later by
    // printReport from the stored results, and the flush makes piped output appear promptly.
    if (json)
        printJson(r);
    results.push_back(r);
    std::fflush(stdout);
}

void printReport(const Session &session, const QByteArray &loadAtStart)
{
    const long rssBefore = session.memory.rssBefore;
    const long rssAfter = session.memory.rssAfter;
    const long peak = session.memory.peak;
    const int memoryRows = session.memory.rows;
    const bool peakReset = session.memory.peakReset;
    // Needs both resident-size reads to have succeeded and at least one row; the row check also
    // keeps the division below from dividing by zero.
    const bool memoryKnown = rssBefore >= 0 && rssAfter >= 0 && memoryRows > 0;
    // kB of growth turned into bytes per listed row: 102,400 kB over 100,000 rows gives 102400 ×
    // 1024 / 100000 ≈ 1,049 bytes, which misses the 1,024 target.
    const double bytesPerRow = memoryKnown ? double(rssAfter - rssBefore) * 1024.0 / memoryRows : 0.0;
    const double peakPerRow = memoryKnown ? double(peak - rssBefore) * 1024.0 / memoryRows : 0.0;
    if (session.json) {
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
        for (const Result &r : session.results)
            printRow(r);
        std::printf("\nratio: wall-clock median over the floor's; cpu: the same with process CPU time "
                    "(user + system), which leaves out waits for a core.\n");
        std::printf("yield ms: of the median, the wall time spent inside the operation's yields to the event loop.\n");
        if (memoryKnown) {
            // The verdict is given only when the row count reached LargeSize. Without a peak
            // reset, VmHWM covers the whole process, and the note says so.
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
        for (const QString &note : session.notes)
            std::printf("%s\n", qPrintable(note));
        // The growth lines print only when both the 10,000-file and the large add_dialog samples
        // were kept. For example, 40 ms at 10,000 and 400 ms at the large size give 10.00x, which
        // meets the target.
        if (!session.addDialogAtLarge.wall.empty() && !session.addDialogAt10k.wall.empty()) {
            std::printf("growth from 10,000 to 100,000 files (target <= 12x):\n");
            auto growth = [](const char *op, const Samples &small, const Samples &big) {
                const double g = ratio(big.medianWall(), small.medianWall());
                std::printf("  %-11s %.2fx %s (cpu %.2fx)\n", op, g, g <= 12 ? "met" : "MISSED",
                            ratio(big.medianCpu(), small.medianCpu()));
            };
            growth("add_dialog", session.addDialogAt10k, session.addDialogAtLarge);
            growth("add_drop", session.addDropAt10k, session.addDropAtLarge);
        }
    }
    // Problems go to stderr in either mode, so the JSON on stdout stays one object per line.
    for (const QString &p : session.problems)
        std::fprintf(stderr, "quorvin_bench: unexpected: %s\n", qPrintable(p));
}
