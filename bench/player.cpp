// The playback rows of the benchmark.
//   render:     processor time to render 60 s of a song, over 60 s of real time: how much of a core
//               playing takes (target <= 0.02, i.e. at least 50 times faster than real time), for a
//               song of the NES's own channels and one with two expansion chips.
//   play_start: Space on a row of a 10,000-file list to the first samples handed to the sound output
//               (a recording output, timed on the player's thread), over the floor: reading the same
//               file, opening the renderer on it and rendering its first 250 ms (target <= 3).

#include "bench.h"

#include "app/frmmain.h"
#include "filelist/filelist.h"
#include "platform/platform.h"
#include "player/audiooutput.h"
#include "player/nsfrenderer.h"
#include "player/player.h"
#include "settings/settings.h"
#include "tunefixture.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int RenderRuns = 5;
constexpr int StartRuns = 31;
constexpr int ListedFiles = 10000;
constexpr int RenderSeconds = 60;

// This thread's processor time: the renderer runs on the calling thread alone.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

class QuietPlatform final : public Platform
{
public:
    int errors = 0;
    void showError(const QString &text, const QString &) override
    {
        ++errors;
        std::fprintf(stderr, "quorvin_bench: unexpected message: %s\n", qPrintable(text));
    }
    QString askText(const QString &, const QString &, const QString &) override { return QString(); }
    QString chooseFiles() override { return QString(); }
    void processEvents() override { QCoreApplication::processEvents(); }
    void openUrl(const QUrl &) override {}
};

// Takes every sample at once and notes when the first ones came.
class TimingOutput final : public AudioOutput
{
public:
    explicit TimingOutput(std::atomic<double> *firstWrite) : m_firstWrite(firstWrite) {}
    bool start(int, int bufferFrames, QString *) override
    {
        m_free = bufferFrames;
        return true;
    }
    int framesFree() override { return m_free; }
    int write(const qint16 *, int frames) override
    {
        double none = 0;
        m_firstWrite->compare_exchange_strong(none, wallMs());
        m_written += frames;
        m_free = std::max(0, m_free - frames);
        return frames;
    }
    qint64 framesPlayed() override { return 0; }
    int underruns() override { return 0; }
    bool failed() override { return false; }
    void stop() override {}

private:
    std::atomic<double> *m_firstWrite;
    qint64 m_written = 0;
    int m_free = 0;
};

struct Row
{
    const char *op;
    QString what;
    double median = 0, floor = 0, limit = 0;
    const char *target;
    QString floorName;
};

void print(const Row &r, bool json)
{
    const double ratio = r.floor > 0 ? r.median / r.floor : 0;
    if (json) {
        std::printf("{\"op\": \"%s\", \"song\": \"%s\", \"median_ms\": %.3f, \"floor_ms\": %.3f, \"ratio\": %.4f}\n",
                    r.op, qPrintable(r.what), r.median, r.floor, ratio);
        return;
    }
    std::printf("%-11s %-14s %10.2f %10.2f %7.4f  %-10s %-6s  %s\n", r.op, qPrintable(r.what), r.median, r.floor, ratio,
                r.target, ratio <= r.limit ? "met" : "MISSED", qPrintable(r.floorName));
}

// Processor time to render 60 s of song 1, in the player's pieces.
double renderCpuMs(const QByteArray &bytes)
{
    QString error;
    const auto renderer = NsfRenderer::open(bytes, &error);
    if (!renderer || !renderer->startSong(1, &error)) {
        std::fprintf(stderr, "quorvin_bench: render: %s\n", qPrintable(error));
        return 0;
    }
    std::vector<qint16> chunk(1024 * 2);
    const int frames = RenderSeconds * NsfRenderer::SampleRate;
    const double t0 = threadCpuMs();
    for (int done = 0; done < frames;) {
        const int n = renderer->render(chunk.data(), std::min(1024, frames - done));
        if (n == 0)
            break;
        done += n;
    }
    return threadCpuMs() - t0;
}

// Reading the file, opening the renderer and rendering the first 250 ms.
double startFloorMs(const QString &path)
{
    const double t0 = wallMs();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    file.close();
    QString error;
    const auto renderer = NsfRenderer::open(bytes, &error);
    if (!renderer || !renderer->startSong(renderer->startingSong(), &error))
        return 0;
    std::vector<qint16> samples(size_t(NsfRenderer::SampleRate / 4) * 2);
    for (int done = 0; done < NsfRenderer::SampleRate / 4;)
        done += renderer->render(samples.data() + size_t(done) * 2, NsfRenderer::SampleRate / 4 - done);
    return wallMs() - t0;
}

} // namespace

void RunPlayerBench(bool json)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return;
    const QByteArray plain = TuneFixture::NsfBytes(TuneFixture::Tune());
    const QByteArray busy = TuneFixture::BusyNsfBytes();

    if (!json)
        std::printf(
            "\nplayback: medians of %d runs (render) and %d (play_start)\n%-11s %-14s %10s %10s %7s  %-10s %-6s  %s\n",
            RenderRuns, StartRuns, "op", "song", "median ms", "floor ms", "ratio", "target", "", "floor");
    for (const auto &[name, bytes] : {std::pair<const char *, QByteArray>{"APU only", plain}, {"VRC6+FME-07", busy}}) {
        std::vector<double> cpu;
        for (int run = 0; run < RenderRuns; ++run)
            cpu.push_back(renderCpuMs(bytes));
        print({"render", QString::fromLatin1(name), median(cpu), RenderSeconds * 1000.0, 0.02, "<= 0.02",
               QStringLiteral("the song's own length (cpu ms over 60 s)")},
              json);
    }

    // A window with 10,000 listed files; Space on the one in the middle.
    QStringList paths;
    for (int i = 0; i < ListedFiles; ++i) {
        const QString path = tmp.filePath(QStringLiteral("song%1.nsf").arg(i, 5, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(busy) != busy.size())
            return;
        paths.append(path);
    }
    QuietPlatform platform;
    SettingsStore store(tmp.filePath(QStringLiteral("settings.ini")));
    frmMain window(platform, store);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    for (const QString &path : paths)
        window.fileList()->AddFileToList(path);
    QCoreApplication::processEvents();
    auto *list = window.findChild<QTreeView *>(QStringLiteral("ListView"));
    auto *player = window.findChild<Player *>();
    const int row = ListedFiles / 2;
    list->setCurrentIndex(list->model()->index(row, 0));
    list->setFocus();
    std::atomic<double> firstWrite{0};
    player->setOutputFactory([&firstWrite] { return std::make_unique<TimingOutput>(&firstWrite); });

    std::vector<double> start, floor;
    for (int run = 0; run < StartRuns; ++run) {
        firstWrite = 0;
        QCoreApplication::processEvents();
        const double t0 = wallMs();
        QTest::keyClick(list, Qt::Key_Space);
        // The window waits for events, as it does after a key: a busy wait here would take a core
        // from the player's thread. The player tells the window of the song it started after
        // those first samples, which wakes this loop.
        for (int i = 0; i < 100 && firstWrite == 0; ++i) {
            QTimer::singleShot(50, [] {});
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (firstWrite == 0 || !player->isPlaying()) {
            std::fprintf(stderr, "quorvin_bench: play_start: no samples came\n");
            return;
        }
        start.push_back(firstWrite - t0);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::qWait(5);
        floor.push_back(startFloorMs(paths.at(row)));
    }
    print({"play_start", QStringLiteral("VRC6+FME-07"), median(start), median(floor), 3, "<= 3",
           QStringLiteral("read + open + render 250 ms")},
          json);
    if (platform.errors)
        std::fprintf(stderr, "quorvin_bench: %d messages during play_start\n", platform.errors);
}
