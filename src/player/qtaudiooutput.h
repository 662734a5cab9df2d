#pragma once

#include "player/audiooutput.h"

#include <QAudioDevice>

class QAudioSink;
class QIODevice;

// The system's default sound output through Qt Multimedia's QAudioSink, fed by pushing.
class QtAudioOutput final : public AudioOutput
{
public:
    // Looks up the default output; on the window's thread, where Qt Multimedia keeps its devices.
    QtAudioOutput();
    ~QtAudioOutput() override;
    QtAudioOutput(const QtAudioOutput &) = delete;
    QtAudioOutput &operator=(const QtAudioOutput &) = delete;

    bool start(int sampleRate, int bufferFrames, QString *error) override;
    int framesFree() override;
    int write(const qint16 *samples, int frames) override;
    qint64 framesPlayed() override;
    int underruns() override { return m_underruns; }
    bool failed() override { return m_failed; }
    void stop() override;

private:
    QAudioDevice m_device;
    // Made in start(), on the player's thread, which it then belongs to.
    QAudioSink *m_sink = nullptr;
    QIODevice *m_io = nullptr;
    int m_sampleRate = 0;
    int m_underruns = 0;
    bool m_active = false;
    bool m_failed = false;
};
