#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// Where the player's samples go: the system's sound output, or a recorder in the tests. Made on
// the window's thread, then used only on the player's own thread.
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
    // Opens 16-bit stereo output that holds about bufferFrames frames ahead; false and one plain
    // sentence when there is no sound output.
    virtual bool start(int sampleRate, int bufferFrames, QString *error) = 0;
    // Frames it takes now without waiting.
    virtual int framesFree() = 0;
    // Takes up to `frames` frames (left, right interleaved) and returns how many it took.
    virtual int write(const qint16 *samples, int frames) = 0;
    // Frames heard since start().
    virtual qint64 framesPlayed() = 0;
    // Times it ran out of samples since start().
    virtual int underruns() = 0;
    // It stopped by itself since start(): the sound server went away, the device was unplugged.
    virtual bool failed() = 0;
    // Silent at once; whatever it held is dropped.
    virtual void stop() = 0;
};

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
