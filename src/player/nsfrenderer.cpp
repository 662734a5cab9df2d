#include "player/nsfrenderer.h"

#include <gme/gme.h>

#include <algorithm>
#include <cstring>

namespace {

// libgme's reasons read "Wrong file type for this emulator"; inside our sentences they start small.
QString reason(const char *text)
{
    QString r = QString::fromUtf8(text).trimmed();
    while (r.endsWith(QLatin1Char('.')))
        r.chop(1);
    if (r.size() > 1 && r.at(0).isUpper() && !r.at(1).isUpper())
        r[0] = r.at(0).toLower();
    return r;
}

quint32 le32(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// The starting song as the file stores it, from 0; -1 when it says none. An NSF header holds it
// at 0x07 counted from 1; an NSFe file in the tenth byte of its INFO chunk, counted from 0.
int storedStartingSong(const QByteArray &bytes)
{
    if (bytes.startsWith("NESM\x1A"))
        return bytes.size() > 7 ? int(quint8(bytes.at(7))) - 1 : -1;
    qsizetype at = 4;
    while (at + 8 <= bytes.size()) {
        const quint32 size = le32(bytes.constData() + at);
        const char *id = bytes.constData() + at + 4;
        at += 8;
        if (size > quint32(bytes.size() - at))
            return -1;
        if (std::memcmp(id, "INFO", 4) == 0)
            return size >= 10 ? int(quint8(bytes.at(at + 9))) : -1;
        if (std::memcmp(id, "NEND", 4) == 0)
            return -1;
        at += size;
    }
    return -1;
}

} // namespace

std::unique_ptr<NsfRenderer> NsfRenderer::open(const QByteArray &bytes, QString *error)
{
    // libgme also plays the music of other systems; only NES music is ours to play.
    const QByteArray magic = bytes.left(4);
    if (bytes.size() < 4 || (magic != "NESM" && magic != "NSFE")) {
        *error = QStringLiteral("It is not an NSF or NSFe file.");
        return nullptr;
    }
    Music_Emu *emu = nullptr;
    if (const gme_err_t err = gme_open_data(bytes.constData(), long(bytes.size()), &emu, SampleRate)) {
        *error = QStringLiteral("libgme cannot play it: %1.").arg(reason(err));
        return nullptr;
    }
    if (gme_track_count(emu) < 1) {
        gme_delete(emu);
        *error = QStringLiteral("It holds no songs.");
        return nullptr;
    }
    const int stored = storedStartingSong(bytes);
    const int starting = stored >= 0 && stored < gme_track_count(emu) ? stored + 1 : 1;
    return std::unique_ptr<NsfRenderer>(new NsfRenderer(emu, starting));
}

NsfRenderer::NsfRenderer(Music_Emu *emu, int startingSong) : m_emu(emu), m_startingSong(startingSong) {}

NsfRenderer::~NsfRenderer()
{
    gme_delete(m_emu);
}

int NsfRenderer::songCount() const
{
    return gme_track_count(m_emu);
}

int NsfRenderer::startingSong() const
{
    return m_startingSong;
}

bool NsfRenderer::startSong(int song, QString *error)
{
    m_ended = true;
    const int count = songCount();
    if (song < 1 || song > count) {
        *error = count == 1 ? QStringLiteral("There is no song %1: the file has one song.").arg(song)
                            : QStringLiteral("There is no song %1: the file has songs 1 to %2.").arg(song).arg(count);
        return false;
    }
    if (const gme_err_t err = gme_start_track(m_emu, song - 1)) {
        const char *warning = gme_warning(m_emu);
        *error =
            warning
                ? QStringLiteral("libgme cannot start song %1: %2 (%3).").arg(song).arg(reason(err), reason(warning))
                : QStringLiteral("libgme cannot start song %1: %2.").arg(song).arg(reason(err));
        return false;
    }
    m_framesLeft = qint64(LongestSongSeconds) * SampleRate;
    m_ended = false;
    return true;
}

int NsfRenderer::render(qint16 *samples, int frames)
{
    if (m_ended || frames <= 0)
        return 0;
    // libgme goes on with silence after the end it noticed; the call after it returns nothing.
    if (m_framesLeft == 0 || gme_track_ended(m_emu)) {
        m_ended = true;
        return 0;
    }
    const int n = int(std::min<qint64>(frames, m_framesLeft));
    if (gme_play(m_emu, n * 2, samples)) {
        m_ended = true;
        return 0;
    }
    m_framesLeft -= n;
    return n;
}
