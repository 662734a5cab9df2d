#include "nsf/headerreadahead.h"

#include "nsf/nsfheader.h"
#include "util/nativefs.h"

#include <QElapsedTimer>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A header read from the page cache takes a few microseconds; one that waits for a disk, tens. A
// read that was slow only because the program lost its core for a moment must not start it, so
// it takes two slow reads among the last four; nor do the first reads of a process, which meet
// its own code and the folder for the first time.
constexpr qint64 SlowReadNs = 40000;
constexpr int ReadsBeforeJudging = 8;

} // namespace

HeaderReadAhead::HeaderReadAhead(QStringList paths, Start start)
    : m_paths(std::move(paths)), m_ahead(Window, -1), m_active(start == Start::AtOnce)
{
    if (m_active)
        openAhead();
}

HeaderReadAhead::~HeaderReadAhead()
{
    for (qsizetype i = m_next; i < m_opened; ++i)
        drop(i);
}

void HeaderReadAhead::drop(qsizetype index)
{
#if defined(Q_OS_UNIX)
    int &fd = m_ahead[size_t(index % Window)];
    if (fd >= 0)
        ::close(fd);
    fd = -1;
#else
    Q_UNUSED(index);
#endif
}

bool HeaderReadAhead::readTimed(NsfInfo &info, NativeFs::FileIdentity *identity, NsfDetails *details)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = m_reader.read(info, identity, details);
    if (++m_reads <= ReadsBeforeJudging)
        return ok;
    m_recentReads = quint8((m_recentReads << 1) | (timer.nsecsElapsed() >= SlowReadNs ? 1 : 0));
    const int slow =
        (m_recentReads & 1) + (m_recentReads >> 1 & 1) + (m_recentReads >> 2 & 1) + (m_recentReads >> 3 & 1);
    if (slow >= 2)
        m_active = true;
    return ok;
}

bool HeaderReadAhead::read(NsfInfo &info, NativeFs::FileIdentity *identity, NsfDetails *details)
{
    qsizetype at = -1;
    const qsizetype end = std::min(m_paths.size(), m_next + Window);
    for (qsizetype i = m_next; i < end; ++i) {
        if (m_paths.at(i) == info.Path) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return readTimed(info, identity, details);
    for (; m_next < at; ++m_next) {
        if (m_next < m_opened)
            drop(m_next);
    }
    m_next = at + 1;

    bool ok;
#if defined(Q_OS_UNIX)
    int fd = at < m_opened ? m_ahead[size_t(at % Window)] : -1;
    NativeFs::FileIdentity opened;
    if (fd >= 0) {
        opened = NativeFs::IdentityOf(fd);
        // Opened a while ago: the path must still lead to that very file.
        if (!opened.known() || m_reader.identityAt(info.Path) != opened)
            fd = -1;
    }
    if (fd >= 0) {
        ok = ReadNsfFile(fd, info, details);
        if (identity)
            *identity = ok ? opened : NativeFs::FileIdentity();
    } else {
        ok = readTimed(info, identity, details);
    }
    if (at < m_opened)
        drop(at);
    if (m_active)
        openAhead();
#else
    ok = readTimed(info, identity, details);
#endif
    return ok;
}

void HeaderReadAhead::openAhead()
{
#if defined(Q_OS_UNIX)
    if (m_opened < m_next)
        m_opened = m_next;
    const qsizetype end = std::min(m_paths.size(), m_next + Window);
    for (; m_opened < end; ++m_opened) {
        int &fd = m_ahead[size_t(m_opened % Window)];
        // Looked up before it is opened, as every header read does: no folder or device is opened.
        fd = m_reader.open(m_paths.at(m_opened));
#if defined(POSIX_FADV_WILLNEED)
        if (fd >= 0)
            ::posix_fadvise(fd, 0, NsfHeader::FirstReadSize, POSIX_FADV_WILLNEED);
#endif
    }
#endif
}
