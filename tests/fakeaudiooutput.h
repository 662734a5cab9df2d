#pragma once

// A sound output for the tests: records every sample it is handed, hears them as a clock runs
// (as fast as real time or faster), and can play the machine that has no sound output.

#include "player/audiooutput.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <memory>

// What the test sees of every output the player made; shared with the player's thread.
struct FakeSound
{
    mutable QMutex mutex;
    // Set by the test.
    bool available = true;
    double speed = 1;     // how much faster than real time the samples are heard
    int writeDelayMs = 0; // a sound system that hangs: every write takes this long
    bool broken = false;  // the sound server went away while playing

    // Recorded.
    QVector<qint16> samples; // every frame written, since the last start
    int starts = 0;
    int stops = 0;
    bool running = false;
    int outputs = 0; // outputs that exist

    bool isRunning() const
    {
        QMutexLocker lock(&mutex);
        return running;
    }
    QVector<qint16> written() const
    {
        QMutexLocker lock(&mutex);
        return samples;
    }
    int startCount() const
    {
        QMutexLocker lock(&mutex);
        return starts;
    }
    int outputCount() const
    {
        QMutexLocker lock(&mutex);
        return outputs;
    }
    void setWriteDelay(int ms)
    {
        QMutexLocker lock(&mutex);
        writeDelayMs = ms;
    }
    void breakDown()
    {
        QMutexLocker lock(&mutex);
        broken = true;
    }
};

class FakeAudioOutput final : public AudioOutput
{
public:
    explicit FakeAudioOutput(std::shared_ptr<FakeSound> sound) : m_sound(std::move(sound))
    {
        QMutexLocker lock(&m_sound->mutex);
        ++m_sound->outputs;
    }
    ~FakeAudioOutput() override
    {
        stop();
        QMutexLocker lock(&m_sound->mutex);
        --m_sound->outputs;
    }

    static AudioOutputFactory factory(const std::shared_ptr<FakeSound> &sound)
    {
        return [sound] { return std::make_unique<FakeAudioOutput>(sound); };
    }

    bool start(int sampleRate, int bufferFrames, QString *error) override
    {
        QMutexLocker lock(&m_sound->mutex);
        if (!m_sound->available) {
            *error = QStringLiteral("No sound output is available.");
            return false;
        }
        m_rate = sampleRate;
        m_speed = m_sound->speed;
        m_buffer = bufferFrames;
        m_written = 0;
        m_clock.start();
        m_sound->samples.clear();
        ++m_sound->starts;
        m_sound->running = true;
        m_started = true;
        return true;
    }

    int framesFree() override { return int(m_buffer - (m_written - framesPlayed())); }

    int write(const qint16 *samples, int frames) override
    {
        m_sound->mutex.lock();
        const int delay = m_sound->writeDelayMs;
        m_sound->mutex.unlock();
        if (delay > 0)
            QThread::msleep(delay);
        QMutexLocker lock(&m_sound->mutex);
        if (!m_started)
            return 0;
        const qsizetype at = m_sound->samples.size();
        m_sound->samples.resize(at + qsizetype(frames) * 2);
        std::copy(samples, samples + qsizetype(frames) * 2, m_sound->samples.begin() + at);
        m_written += frames;
        return frames;
    }

    qint64 framesPlayed() override
    {
        if (!m_started)
            return 0;
        const double heard = double(m_clock.nsecsElapsed()) * 1e-9 * m_rate * m_speed;
        return std::min(m_written, qint64(heard));
    }

    int underruns() override { return 0; }
    bool failed() override
    {
        QMutexLocker lock(&m_sound->mutex);
        return m_sound->broken;
    }

    void stop() override
    {
        if (!m_started)
            return;
        m_started = false;
        QMutexLocker lock(&m_sound->mutex);
        ++m_sound->stops;
        m_sound->running = false;
    }

private:
    std::shared_ptr<FakeSound> m_sound;
    QElapsedTimer m_clock;
    qint64 m_written = 0;
    int m_rate = 0;
    double m_speed = 1;
    int m_buffer = 0;
    bool m_started = false;
};
