#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct Music_Emu;

// One NSF (or NSFe) file's songs as 16-bit stereo samples, through libgme with its own defaults:
// no fade, equaliser, stereo depth or volume of ours, so what plays is exactly what libgme makes.
class NsfRenderer
{
public:
    static constexpr int SampleRate = 44100;
    // Songs stop here when libgme hears no end of them (it notices silence only).
    static constexpr int LongestSongSeconds = 150;

    // Opens an NSF (or NSFe) file's bytes; on failure returns nullptr and sets *error to one plain sentence.
    static std::unique_ptr<NsfRenderer> open(const QByteArray &bytes, QString *error);
    ~NsfRenderer();
    NsfRenderer(const NsfRenderer &) = delete;
    NsfRenderer &operator=(const NsfRenderer &) = delete;

    int songCount() const;
    int startingSong() const;                 // from 1, as the header says; 1 when its value is out of range
    bool startSong(int song, QString *error); // from 1; false (and a sentence) when out of range
    // Writes up to `frames` stereo frames (left, right interleaved) of the current song and returns
    // how many it wrote; 0 from the call after the song ended (the last non-zero call may be short).
    int render(qint16 *samples, int frames);

private:
    NsfRenderer(Music_Emu *emu, int startingSong);

    Music_Emu *m_emu;
    int m_startingSong;
    qint64 m_framesLeft = 0;
    bool m_ended = true;
};
