// Times the file list's operations on synthetic NSF collections and sets each against a floor:
// the bare system calls a header read needs, a raw rename loop, or a bare window. Prints medians
// and ratios; it never passes or fails.

#include "bench.h"

#include "settings/settings.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The offscreen plug-in warns at every window shown; that says nothing about the program.
QtMessageHandler defaultHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    defaultHandler(type, context, text);
}

void usage()
{
    std::puts("usage: quorvin_bench [--json] [--large] [--cold] [--player] [--sizes N[,N...]]\n"
              "  --json   one JSON object per line instead of the table\n"
              "  --large  also measure 100,000 files (several minutes)\n"
              "  --cold   only the cold-cache rows (needs root)\n"
              "  --player only the playback rows (render, play_start)\n"
              "  --sizes  measure these collection sizes instead of 1,000 and 10,000 (for profiling)");
}

} // namespace

int main(int argc, char *argv[])
{
    bool json = false;
    bool large = false;
    bool coldOnly = false;
    bool playerOnly = false;
    std::vector<int> sizes;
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
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    if (sizes.front() < 2) {
        usage();
        return EXIT_FAILURE;
    }

    // No display is needed, and a real one would add the window system's noise to every figure.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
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
    store.WriteSetting(QStringLiteral("LastDir"), tmp.path());
    store.sync();

    Session session;
    session.json = json;
    session.coldOnly = coldOnly;
    session.scratch = tmp.path();
    session.store = &store;
    session.bench.store = &store;
    for (int n : sizes) {
        if (!json)
            std::fprintf(stderr, "writing %s files...\n", qPrintable(sizeText(n)));
        session.collections.push_back(makeCollection(tmp.path(), n));
    }
    warmUp(session);

    // Each section adds its rows in turn, and the table keeps their order.

    // Memory first, while the heap holds nothing of earlier operations.
    measureMemory(session);
    windowRows(session);
    editRows(session);
    // NSFe files added, against the reads of their first 4 KiB.
    nsfeRows(session);
    // The command-line program's rows.
    CliBench::run(session);
    // Startup is timed here but reported below the cold rows.
    const Result startup = startupRow(session);
    // Cold collections last: dropping the caches also drops the program's own code and fonts.
    coldRows(session);
    session.report(startup);

    printReport(session, loadAtStart);
    RunPlayerBench(json);
    return EXIT_SUCCESS;
}
