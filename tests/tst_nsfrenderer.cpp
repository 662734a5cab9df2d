/*
 * Tests NsfRenderer, which opens NSF or NSFe bytes and renders interleaved stereo 16-bit frames
 * through libgme. openTune opens the bytes and logs why when it cannot; renderFrames then pulls
 * frames in fixed pieces after startSong has picked a song. The checks cover pitch, song counts
 * and starting songs taken from the header, refusal of bad songs and bad bytes, sample-for-sample
 * agreement with libgme called directly, and how songs end.
 */
#include "player/nsfrenderer.h"
#include "tonemeter.h"
#include "tunefixture.h"

#include <QRandomGenerator>
#include <QTest>

#include <gme/gme.h>

#include <vector>

class tst_NsfRenderer : public QObject
{
    Q_OBJECT

private slots:
    void toneHasItsPitch_data();
    void toneHasItsPitch();
    void songsFollowTheHeader_data();
    void songsFollowTheHeader();
    void songsOutOfRangeAreRefused_data();
    void songsOutOfRangeAreRefused();
    void badBytesAreRefused_data();
    void badBytesAreRefused();
    void samplesAreLibgmesOwn();
    void songsEnd_data();
    void songsEnd();
};

namespace {

using TuneFixture::Song;
using TuneFixture::Tune;

std::unique_ptr<NsfRenderer> openTune(const QByteArray &bytes)
{
    QString error;
    // Returns null on failure, with the reason in error.
    std::unique_ptr<NsfRenderer> renderer = NsfRenderer::open(bytes, &error);
    if (!renderer)
        qWarning("open: %s", qPrintable(error));
    return renderer;
}

// Frames are stereo pairs, so each frame takes two samples. Rendering stops early when render
// returns 0, and the vector is cut to the frames actually produced: 4410 frames asked for but 0
// returned leaves it empty.
std::vector<qint16> renderFrames(NsfRenderer &renderer, int frames, int chunk)
{
    std::vector<qint16> samples(size_t(frames) * 2);
    int done = 0;
    while (done < frames) {
        const int n = renderer.render(samples.data() + size_t(done) * 2, std::min(chunk, frames - done));
        if (n == 0)
            break;
        done += n;
    }
    samples.resize(size_t(done) * 2);
    return samples;
}

// The same tune as an NSFe file: its INFO chunk holds the starting song, counted from 0.
QByteArray nsfeBytes(int songCount, int startingSong)
{
    // The NSF image supplies the addresses and program that the NSFe chunks reuse.
    const QByteArray nsf = TuneFixture::NsfBytes(Tune{QList<Song>(songCount), 1, "NSFe"});
    const auto chunk = [](const char *id, const QByteArray &data) -> QByteArray {
        QByteArray c(4, '\0');
        // The chunk length goes first, as four little-endian bytes.
        for (int i = 0; i < 4; ++i)
            c[i] = char((data.size() >> (8 * i)) & 0xFF);
        return c + QByteArray(id, 4) + data;
    };
    // Six bytes at 0x08 of the NSF header, copied into INFO unchanged.
    QByteArray info = nsf.mid(0x08, 6); // load, init and play addresses
    // Two zero bytes, then the song count, then the starting song counted from 0.
    for (const int byte : {0, 0, songCount, startingSong})
        info.append(char(byte));
    // The program is everything after the 128-byte NSF header.
    return "NSFE" + chunk("INFO", info) + chunk("DATA", nsf.mid(0x80)) + chunk("NEND", QByteArray());
}

} // namespace

void tst_NsfRenderer::toneHasItsPitch_data()
{
    QTest::addColumn<int>("period");
    QTest::newRow("A4, 440 Hz") << 253;
    QTest::newRow("an octave up") << 126;
    QTest::newRow("low, 112 Hz") << 1000;
    QTest::newRow("high, 3.5 kHz") << 31;
}

void tst_NsfRenderer::toneHasItsPitch()
{
    QFETCH(int, period);
    const auto renderer = openTune(TuneFixture::NsfBytes(Tune{{Song{period, 15}}}));
    QVERIFY(renderer);
    QString error;
    QVERIFY(renderer->startSong(1, &error));
    // Two seconds of audio in pieces of 1000 frames, which gives SampleRate * 4 samples.
    const std::vector<qint16> samples = renderFrames(*renderer, NsfRenderer::SampleRate * 2, 1000);
    QCOMPARE(samples.size(), size_t(NsfRenderer::SampleRate) * 4);
    // Past the first tenth of a second, where the output's filter settles.
    const int skip = NsfRenderer::SampleRate / 10;
    // skip counts frames, so the pointer moves 2 * skip samples.
    const double hz = ToneHz(samples.data() + 2 * skip, qsizetype(samples.size() / 2 - skip), NsfRenderer::SampleRate);
    const double expected = TuneFixture::PulseHz(period);
    // Within 1% of the pitch the fixture computes for that period.
    QVERIFY2(std::abs(hz - expected) <= expected * 0.01,
             qPrintable(QStringLiteral("%1 Hz, expected %2").arg(hz).arg(expected)));
    // A peak above 1000 shows the tone is actually audible, not near silence.
    QVERIFY(Peak(samples.data() + 2 * skip, qsizetype(samples.size() / 2 - skip)) > 1000);
}

void tst_NsfRenderer::songsFollowTheHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("songCount");
    QTest::addColumn<int>("startingSong");
    const auto nsf = [](int count, int start) { return TuneFixture::NsfBytes(Tune{QList<Song>(count), start}); };
    QTest::newRow("first of three") << nsf(3, 1) << 3 << 1;
    QTest::newRow("second of three") << nsf(3, 2) << 3 << 2;
    QTest::newRow("last of twelve") << nsf(12, 12) << 12 << 12;
    // A starting song of 0 or past the count falls back to song 1.
    QTest::newRow("zero: out of range") << nsf(3, 0) << 3 << 1;
    QTest::newRow("past the last: out of range") << nsf(3, 4) << 3 << 1;
    QTest::newRow("255 of one") << nsf(1, 255) << 1 << 1;
    // NSFe counts from 0, so a stored 2 means song 3.
    QTest::newRow("NSFe, third of four") << nsfeBytes(4, 2) << 4 << 3;
    QTest::newRow("NSFe, out of range") << nsfeBytes(4, 9) << 4 << 1;
}

void tst_NsfRenderer::songsFollowTheHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, songCount);
    QFETCH(int, startingSong);
    const auto renderer = openTune(bytes);
    QVERIFY(renderer);
    QCOMPARE(renderer->songCount(), songCount);
    QCOMPARE(renderer->startingSong(), startingSong);
    QString error;
    QVERIFY(renderer->startSong(startingSong, &error));
    // One tenth of a second must render without the song ending.
    QVERIFY(!renderFrames(*renderer, 4410, 4410).empty());
}

void tst_NsfRenderer::songsOutOfRangeAreRefused_data()
{
    QTest::addColumn<int>("song");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("one past the last") << 4;
    QTest::newRow("far past") << 100000;
}

void tst_NsfRenderer::songsOutOfRangeAreRefused()
{
    QFETCH(int, song);
    const auto renderer = openTune(TuneFixture::NsfBytes(Tune{QList<Song>(3)}));
    QVERIFY(renderer);
    QString error;
    // A song is already playing when the bad start is tried.
    QVERIFY(renderer->startSong(2, &error));
    QVERIFY(!renderer->startSong(song, &error));
    QVERIFY2(error.contains(QString::number(song)), qPrintable(error));
    QVERIFY(error.endsWith(QLatin1Char('.')));
    // The song that played before is not played on.
    qint16 samples[200];
    // A refused start stops the earlier song, so render returns 0.
    QCOMPARE(renderer->render(samples, 100), 0);
}

void tst_NsfRenderer::badBytesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("three bytes") << QByteArray("NES");
    QTest::newRow("the signature alone") << QByteArray("NESM\x1A");
    QTest::newRow("half a header") << TuneFixture::NsfBytes(Tune()).left(0x40);
    QTest::newRow("no songs") << TuneFixture::NsfBytes(Tune{QList<Song>()});
    QByteArray noise(4096, '\0');
    // A fixed seed gives the same noise on every run.
    QRandomGenerator random(6502);
    for (char &c : noise)
        c = char(random.bounded(256));
    QTest::newRow("noise") << noise;
    QTest::newRow("noise after an NSFe signature") << "NSFE" + noise;
    // Bytes that libgme would open itself must still be refused here.
    QTest::newRow("other music libgme plays") << QByteArray("SNES-SPC700 Sound File Data v0.30") + noise;
}

void tst_NsfRenderer::badBytesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QString error;
    QVERIFY(!NsfRenderer::open(bytes, &error));
    QVERIFY(!error.isEmpty());
    // The error is a single sentence: it ends with a full stop and has no line break.
    QVERIFY2(error.endsWith(QLatin1Char('.')) && !error.contains(QLatin1Char('\n')), qPrintable(error));
}

void tst_NsfRenderer::samplesAreLibgmesOwn()
{
    // The busy tune, expansion chips too, against libgme called directly with its defaults and
    // in pieces of another size.
    const QByteArray bytes = TuneFixture::BusyNsfBytes(2);
    const auto renderer = openTune(bytes);
    QVERIFY(renderer);
    QString error;
    QVERIFY(renderer->startSong(2, &error));
    const int frames = NsfRenderer::SampleRate * 3;
    const std::vector<qint16> ours = renderFrames(*renderer, frames, 777);

    Music_Emu *emu = nullptr;
    // Opened at 44100 Hz, so agreement requires SampleRate to be that rate.
    QCOMPARE(gme_open_data(bytes.constData(), long(bytes.size()), &emu, 44100), nullptr);
    // libgme counts tracks from 0, so track 1 is song 2.
    QCOMPARE(gme_start_track(emu, 1), nullptr);
    std::vector<qint16> direct(size_t(frames) * 2);
    for (int done = 0; done < frames; done += 2048)
        QCOMPARE(gme_play(emu, 2 * std::min(2048, frames - done), direct.data() + size_t(done) * 2), nullptr);
    gme_delete(emu);

    QCOMPARE(ours.size(), direct.size());
    QVERIFY(ours == direct);
    // The peak is taken over the first `frames` samples.
    QVERIFY(Peak(ours.data(), frames) > 1000);
}

void tst_NsfRenderer::songsEnd_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("ranToTheLimit");
    QTest::newRow("silence: libgme ends it") << 0 << false;
    QTest::newRow("a tone that never ends: two minutes thirty") << 15 << true;
}

void tst_NsfRenderer::songsEnd()
{
    QFETCH(int, volume);
    QFETCH(bool, ranToTheLimit);
    const auto renderer = openTune(TuneFixture::NsfBytes(Tune{{Song{253, volume}, Song{253, 15}}}));
    QVERIFY(renderer);
    QString error;
    QVERIFY(renderer->startSong(1, &error));
    std::vector<qint16> chunk(4096 * 2);
    qint64 total = 0;
    int lastNonZero = 0;
    // Renders until render returns 0, which marks the song's end.
    while (const int n = renderer->render(chunk.data(), 4096)) {
        total += n;
        lastNonZero = n;
        // No song may run past LongestSongSeconds.
        QVERIFY(total <= qint64(NsfRenderer::LongestSongSeconds) * NsfRenderer::SampleRate);
    }
    // Once a song has ended, render keeps returning 0.
    QCOMPARE(renderer->render(chunk.data(), 4096), 0);
    if (ranToTheLimit) {
        QCOMPARE(total, qint64(NsfRenderer::LongestSongSeconds) * NsfRenderer::SampleRate);
        // 150 s is no whole number of chunks: the last one is short.
        QCOMPARE(lastNonZero, int(total % 4096));
    } else {
        QVERIFY(total > 0);
        // Silence is ended by libgme well before the limit.
        QVERIFY(total < qint64(30) * NsfRenderer::SampleRate);
    }
    // The next song starts afresh.
    QVERIFY(renderer->startSong(2, &error));
    // The next song renders a full piece after the previous one has ended.
    QCOMPARE(renderer->render(chunk.data(), 4096), 4096);
}

QTEST_GUILESS_MAIN(tst_NsfRenderer)
#include "tst_nsfrenderer.moc"
