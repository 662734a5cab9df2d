#include "player/player.h"

#include "nsf/nsfheader.h"
#include "player/playerworker.h"
#include "player/qtaudiooutput.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace {

// How long closing waits for the thread: a chunk renders in far less. A song being started (libgme
// may look for the first sound through many seconds of silence) is not waited for.
constexpr int ThreadWaitMs = 100;

} // namespace

Player::Player(QObject *parent) : QObject(parent) {}

Player::~Player()
{
    endSession();
    // Never started: nothing played.
    if (!m_thread)
        return;
    QThread *thread = m_thread;
    // The context goes with the thread's last events; the thread object with the thread itself.
    QMetaObject::invokeMethod(m_threadContext, [context = m_threadContext] {
        context->deleteLater();
        QThread::currentThread()->quit();
    });
    if (thread->wait(QDeadlineTimer(ThreadWaitMs)))
        delete thread;
    else
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

bool Player::play(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("It cannot be read: %1.").arg(file.errorString());
        return false;
    }
    // At most one byte past the limit, which tells a file too large to play; the size the file
    // claims keeps the buffer of a small one small.
    const QByteArray bytes = file.read(std::min(file.size(), LargestFile) + 1);
    const bool readFailed = file.error() != QFileDevice::NoError;
    const QString readError = file.errorString();
    file.close();
    if (readFailed) {
        *error = QStringLiteral("It cannot be read: %1.").arg(readError);
        return false;
    }
    if (bytes.size() > LargestFile) {
        *error = QStringLiteral("It is too large to play: a file can have at most 16 MiB.");
        return false;
    }
    std::unique_ptr<NsfRenderer> renderer = NsfRenderer::open(bytes, error);
    if (!renderer)
        return false;

    endSession();
    m_path = path;
    m_info = NsfInfo();
    m_info.Path = path;
    if (!FillNsfInfo(m_info, bytes.constData(), std::min<qint64>(bytes.size(), NsfHeader::ReadSize)))
        ClearNsfInfo(m_info);
    m_song = renderer->startingSong();
    m_songCount = renderer->songCount();

    // The thread starts with the first file played, so that a window that plays nothing costs nothing.
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("Player"));
        m_threadContext = new QObject;
        m_threadContext->moveToThread(m_thread);
        m_thread->start();
    }
    std::unique_ptr<AudioOutput> output = m_factory ? m_factory() : std::make_unique<QtAudioOutput>();
    m_worker = new PlayerWorker(++m_request, std::move(renderer), std::move(output));
    m_worker->moveToThread(m_thread);
    connect(m_worker, &PlayerWorker::songChanged, this, [this](int request, int song) {
        if (request != m_request)
            return;
        m_song = song;
        emit songChanged(m_song, m_songCount);
    });
    connect(m_worker, &PlayerWorker::timePlayed, this, [this](int request, int seconds) {
        if (request == m_request)
            emit timePlayed(seconds);
    });
    connect(m_worker, &PlayerWorker::ended, this, [this](int request) {
        if (request != m_request)
            return;
        endSession();
        emit stopped();
    });
    connect(m_worker, &PlayerWorker::failed, this, [this](int request, const QString &text) {
        if (request != m_request)
            return;
        // Stopped first, so that the window is as it was while the message shows.
        endSession();
        emit stopped();
        emit failed(text);
    });
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, song = m_song] { worker->begin(song); });
    return true;
}

void Player::stop()
{
    if (!m_worker)
        return;
    endSession();
    emit stopped();
}

void Player::nextSong()
{
    if (m_worker && m_song < m_songCount)
        goToSong(m_song + 1);
}

void Player::previousSong()
{
    if (m_worker && m_song > 1)
        goToSong(m_song - 1);
}

void Player::goToSong(int song)
{
    m_song = song;
    const int request = ++m_request;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, song, request] { worker->goToSong(song, request); });
    emit songChanged(m_song, m_songCount);
    emit timePlayed(0);
}

void Player::endSession()
{
    ++m_request;
    m_path.clear();
    m_song = m_songCount = 0;
    if (!m_worker)
        return;
    PlayerWorker *worker = std::exchange(m_worker, nullptr);
    worker->requestStop();
    QMetaObject::invokeMethod(worker, [worker] { worker->finish(); });
}
