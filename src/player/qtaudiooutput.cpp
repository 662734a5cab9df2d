/*
 * Pushes interleaved 16-bit stereo frames into a QAudioSink on the default output device; a frame
 * is 4 bytes, so byte counts are divided by 4. start() replaces any earlier sink, watches its
 * state changes to count underruns and to notice failure, and keeps the device that write() pushes
 * into. After stop() deletes the sink, framesFree(), write() and framesPlayed() return 0.
 */
#include "player/qtaudiooutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

QtAudioOutput::QtAudioOutput() : m_device(QMediaDevices::defaultAudioOutput()) {}

QtAudioOutput::~QtAudioOutput()
{
    stop();
}

bool QtAudioOutput::start(int sampleRate, int bufferFrames, QString *error)
{
    // A second start() drops the earlier sink and what it held.
    stop();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    if (m_device.isNull() || !m_device.isFormatSupported(format)) {
        *error = QStringLiteral("No sound output is available.");
        return false;
    }
    m_sink = new QAudioSink(m_device, format);
    m_sink->setBufferSize(qsizetype(bufferFrames) * 4);
    // A sink that played and goes idle ran dry (Qt's PulseAudio sink sets no underrun error for
    // it); the player knows whether more was to come.
    m_active = m_failed = false;
    // The sink is the connection's context, so the connection ends when stop() deletes the sink.
    QObject::connect(m_sink, &QAudioSink::stateChanged, m_sink, [this](QAudio::State state) {
        if (state == QAudio::IdleState && m_active)
            ++m_underruns;
        if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
            m_failed = true;
        // Idle counts as an underrun only right after Active, so a sink idle before any sample was
        // played adds nothing.
        m_active = state == QAudio::ActiveState;
    });
    m_io = m_sink->start();
    if (!m_io || m_sink->error() == QAudio::OpenError || m_sink->error() == QAudio::FatalError) {
        stop();
        *error = QStringLiteral("No sound output is available.");
        return false;
    }
    m_sampleRate = sampleRate;
    // Reset on each start; the worker sets its own count back to zero when it restarts the output.
    m_underruns = 0;
    return true;
}

int QtAudioOutput::framesFree()
{
    return m_sink ? int(m_sink->bytesFree() / 4) : 0;
}

int QtAudioOutput::write(const qint16 *samples, int frames)
{
    if (!m_io)
        return 0;
    const qint64 written = m_io->write(reinterpret_cast<const char *>(samples), qint64(frames) * 4);
    return written > 0 ? int(written / 4) : 0;
}

qint64 QtAudioOutput::framesPlayed()
{
    // Microseconds to frames: at 48000 Hz, 500000 µs played is 24000 frames.
    return m_sink ? m_sink->processedUSecs() * m_sampleRate / 1000000 : 0;
}

void QtAudioOutput::stop()
{
    if (!m_sink)
        return;
    m_sink->stop();
    delete m_sink;
    m_sink = nullptr;
    m_io = nullptr;
}
