#pragma once

#include "player/audiooutput.h"
#include "player/nsfrenderer.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class QTimer;

// One file's playback on the player's thread: renders ahead and keeps the output full, moves on
// to the next song when one ends, and reports what is heard. It never waits on the window; the
// window tells it what to do through queued calls, each tagged with the window's latest request.
class PlayerWorker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerWorker)

public:
    // What the output is asked to hold ahead of what is heard: a second. PulseAudio grants about half
    // of it, still far more than the longest stall of the player's thread.
    static constexpr int BufferFrames = NsfRenderer::SampleRate;
    static constexpr int ChunkFrames = 1024;

    PlayerWorker(int request, std::unique_ptr<NsfRenderer> renderer, std::unique_ptr<AudioOutput> output);
    ~PlayerWorker() override;

    // On the player's thread.
    void begin(int song);
    void goToSong(int song, int request);
    // Silent at once and gone: the last call the worker gets.
    void finish();
    // From any thread: the feeding loop gives up at its next chunk.
    void requestStop() { m_stopRequested = true; }

signals:
    // Each carries the request it answers, so that the window drops what an older request said.
    void songChanged(int request, int song);
    void timePlayed(int request, int seconds);
    // After the last song was heard out.
    void ended(int request);
    void failed(int request, const QString &text);

private:
    bool startSong(int song);
    void feed();
    void fail(const QString &text);

    // A song that starts at a frame of the output, not yet heard.
    struct Start
    {
        qint64 frame;
        int song;
    };

    int m_request;
    std::unique_ptr<NsfRenderer> m_renderer;
    std::unique_ptr<AudioOutput> m_output;
    QTimer *m_timer;
    std::vector<qint16> m_chunk;
    int m_chunkFrames = 0;
    int m_chunkDone = 0;
    qint64 m_written = 0;
    std::deque<Start> m_starts;
    // The song being rendered, and the one heard with the output frame it started at.
    int m_renderedSong = 0;
    int m_heardSong = 0;
    qint64 m_heardFrom = 0;
    int m_secondsShown = -1;
    int m_underrunsSeen = 0;
    bool m_rendering = false;
    bool m_open = false;
    std::atomic_bool m_stopRequested{false};
};
