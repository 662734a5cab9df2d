#pragma once

#include "nsf/nsfinfo.h"
#include "player/audiooutput.h"

#include <QObject>
#include <QString>

class PlayerWorker;
class QThread;

// Plays one file's songs, one after the other, on a thread of its own that renders ahead and
// feeds the sound output, so that nothing the window does makes a gap. The file is read once when
// play starts and never kept open. Lives on the window's thread; its signals arrive there.
class Player final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Player)

public:
    // Larger files are refused rather than read into memory.
    static constexpr qint64 LargestFile = 16 * 1024 * 1024;

    explicit Player(QObject *parent = nullptr);
    // Silent at once; waits only a moment for the thread, never on a song being rendered.
    ~Player() override;

    // Where the samples go; the system's default sound output unless a test says otherwise.
    void setOutputFactory(AudioOutputFactory factory) { m_factory = std::move(factory); }

    // Reads the file and plays it from its starting song; false and one plain sentence when the
    // file cannot be read or played. A failure of the sound output comes later, through failed().
    bool play(const QString &path, QString *error);
    void stop();
    void nextSong();
    void previousSong();

    bool isPlaying() const { return m_worker != nullptr; }
    // The file that plays, as given to play(); empty when nothing plays.
    const QString &path() const { return m_path; }
    // What the file's header said when play started (empty texts for an NSFe file).
    const NsfInfo &info() const { return m_info; }
    int song() const { return m_song; }
    int songCount() const { return m_songCount; }

signals:
    void songChanged(int song, int count);
    // Of the current song, as heard.
    void timePlayed(int seconds);
    // Playback ended: after the last song, through stop(), or on a failure.
    void stopped();
    // Told once, right after stopped().
    void failed(const QString &text);

private:
    void endSession();
    void goToSong(int song);

    AudioOutputFactory m_factory;
    QThread *m_thread = nullptr;
    // Lives on the thread, for calls that need no worker.
    QObject *m_threadContext = nullptr;
    PlayerWorker *m_worker = nullptr;
    // Every request the window makes gets a new number; what the worker says about older ones is dropped.
    int m_request = 0;
    QString m_path;
    NsfInfo m_info;
    int m_song = 0;
    int m_songCount = 0;
};
