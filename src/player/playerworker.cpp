/*
 * Renders a file's songs ahead on the player's thread and pushes them into the sound output on a
 * timer, moving to the next song when the renderer gives no more frames. begin() opens the output
 * and starts the first song; goToSong() reopens the output so that what it held is dropped; feed()
 * is the timer's work. feed() fills the output's free room chunk by chunk, then compares frames
 * played with the output frame each song started at to report the heard song and its seconds.
 * m_written and m_starts count from the output's opening and start over with it. ended, failed or
 * finish() stop the timer and close the output, after which feed() returns at once.
 */
#include "player/playerworker.h"

#include <QTimer>

#include <algorithm>

namespace {

// The output is topped up this often; far below what it holds ahead.
constexpr int FeedIntervalMs = 10;

} // namespace

PlayerWorker::PlayerWorker(int request, std::unique_ptr<NsfRenderer> renderer, std::unique_ptr<AudioOutput> output)
    : m_request(request), m_renderer(std::move(renderer)), m_output(std::move(output)), m_timer(new QTimer(this)),
      m_chunk(size_t(ChunkFrames) * 2)
{
    m_timer->setInterval(FeedIntervalMs);
    // A precise timer keeps the ticks close to the interval, so the output is topped up long
    // before what it holds runs out.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PlayerWorker::feed);
}

PlayerWorker::~PlayerWorker() = default;

void PlayerWorker::begin(int song)
{
    QString error;
    if (!m_output->start(NsfRenderer::SampleRate, BufferFrames, &error)) {
        fail(error);
        return;
    }
    m_open = true;
    if (!startSong(song))
        return;
    // Fills the output at once rather than on the first tick.
    feed();
    m_timer->start();
}

void PlayerWorker::goToSong(int song, int request)
{
    if (!m_open)
        return;
    // Taken before anything can fail, so a failure here already answers the new request.
    m_request = request;
    // What the output holds of the song left behind is not heard.
    m_output->stop();
    QString error;
    if (!m_output->start(NsfRenderer::SampleRate, BufferFrames, &error)) {
        m_open = false;
        fail(error);
        return;
    }
    // A new output counts its frames from zero, so the song-start queue and the underrun count
    // start over with it.
    m_written = 0;
    m_starts.clear();
    m_heardSong = 0;
    m_underrunsSeen = 0;
    if (!startSong(song))
        return;
    feed();
    m_timer->start();
}

bool PlayerWorker::startSong(int song)
{
    QString error;
    if (!m_renderer->startSong(song, &error)) {
        fail(error);
        return false;
    }
    m_renderedSong = song;
    // Both at zero make feed() render a fresh chunk first.
    m_chunkFrames = m_chunkDone = 0;
    // The song is heard from the output frame its first sample will take: after 5000 frames
    // written, the song starts at frame 5000.
    m_starts.push_back({m_written, song});
    m_rendering = true;
    return true;
}

void PlayerWorker::feed()
{
    if (m_stopRequested || !m_open)
        return;
    if (m_output->failed()) {
        fail(QStringLiteral("No sound output is available."));
        return;
    }
    // Keep the output full: it holds what is heard next, so the window can never make a gap.
    int room = m_output->framesFree();
    while (m_rendering && room > 0 && !m_stopRequested) {
        // The chunk is used up. A render of zero frames means the song ended: the next song starts
        // if there is one, otherwise rendering stops and the output is left to drain.
        if (m_chunkDone == m_chunkFrames) {
            m_chunkFrames = m_renderer->render(m_chunk.data(), ChunkFrames);
            m_chunkDone = 0;
            if (m_chunkFrames == 0) {
                if (m_renderedSong < m_renderer->songCount()) {
                    if (!startSong(m_renderedSong + 1))
                        return;
                } else {
                    m_rendering = false;
                }
                continue;
            }
        }
        // Never more than the room and the rest of the chunk; the output may take fewer, and
        // taking none ends this round until the next tick.
        const int taken =
            m_output->write(m_chunk.data() + size_t(m_chunkDone) * 2, std::min(room, m_chunkFrames - m_chunkDone));
        if (taken <= 0)
            break;
        m_chunkDone += taken;
        m_written += taken;
        room -= taken;
    }

    // Capped at what was written, so a clock running ahead never reports a song the output was not
    // given.
    const qint64 heard = std::min(m_output->framesPlayed(), m_written);
    // Every start already reached is popped in order; the last is the heard song, and the shown
    // seconds are reset so that its zero is reported.
    while (!m_starts.empty() && heard >= m_starts.front().frame) {
        m_heardSong = m_starts.front().song;
        m_heardFrom = m_starts.front().frame;
        m_starts.pop_front();
        m_secondsShown = -1;
        emit songChanged(m_request, m_heardSong);
    }
    const int seconds = int((heard - m_heardFrom) / NsfRenderer::SampleRate);
    if (seconds != m_secondsShown) {
        m_secondsShown = seconds;
        emit timePlayed(m_request, seconds);
    }

    const int underruns = m_output->underruns();
    const bool ranDry = underruns != m_underrunsSeen;
    m_underrunsSeen = underruns;
    // Running dry after the last song is how it ends; before that it is a gap a listener hears.
    if (ranDry && m_rendering)
        qWarning("Quorvin: the sound output ran out of samples while playing");
    // Once rendering has stopped, playback ends when all that was written was played or the output
    // ran dry, whichever is seen first.
    if (!m_rendering && (heard >= m_written || ranDry)) {
        m_timer->stop();
        m_output->stop();
        m_open = false;
        emit ended(m_request);
    }
}

void PlayerWorker::fail(const QString &text)
{
    m_timer->stop();
    m_rendering = false;
    if (m_open)
        m_output->stop();
    m_open = false;
    emit failed(m_request, text);
}

void PlayerWorker::finish()
{
    // Set first so that any later feed() returns at once; deleteLater() frees the worker when
    // control is back in the thread's event loop.
    m_stopRequested = true;
    m_timer->stop();
    if (m_open)
        m_output->stop();
    m_open = false;
    deleteLater();
}
