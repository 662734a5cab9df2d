#pragma once

// The pitch of a tone in 16-bit stereo samples, read from the left channel's upward crossings
// of its mean: whole periods between the first crossing and the last.

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

inline double ToneHz(const qint16 *stereo, qsizetype frames, int sampleRate)
{
    if (frames < 2)
        return 0;
    double mean = 0;
    for (qsizetype i = 0; i < frames; ++i)
        mean += stereo[2 * i];
    mean /= double(frames);
    qsizetype first = -1, last = -1;
    int periods = -1;
    for (qsizetype i = 1; i < frames; ++i) {
        if (stereo[2 * (i - 1)] < mean && stereo[2 * i] >= mean) {
            if (first < 0)
                first = i;
            last = i;
            ++periods;
        }
    }
    return periods > 0 ? double(periods) * sampleRate / double(last - first) : 0;
}

// The loudest sample of the left channel, as a measure of whether anything sounds.
inline int Peak(const qint16 *stereo, qsizetype frames)
{
    int peak = 0;
    for (qsizetype i = 0; i < frames; ++i)
        peak = std::max(peak, std::abs(int(stereo[2 * i])));
    return peak;
}
