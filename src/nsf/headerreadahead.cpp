#include "nsf/headerreadahead.h"

#include "nsf/nsfheader.h"
#include "util/nativefs.h"
#include "util/nativepath.h"

#include <QElapsedTimer>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(QUORVIN_HAVE_IO_URING)
#include <liburing.h>
#endif

namespace {

// A header read from the page cache takes a few microseconds; one that waits for a disk, tens. A
// read that was slow only because the program lost its core for a moment must not start it, so
// it takes three slow reads among the last four (two, on a busy machine, came by now and then in
// a run of thousands of cached files, and reading ahead costs a cached file more than it saves);
// nor do the first reads of a process, which meet its own code and the folder for the first time.
constexpr qint64 SlowReadNs = 40000;
constexpr int ReadsBeforeJudging = 8;

static_assert(HeaderReadAhead::Window <= HeaderReadAhead::RingWindow, "one slot a file opened ahead");

} // namespace

#if defined(QUORVIN_HAVE_IO_URING)

namespace {

// QUORVIN_NO_IO_URING=1: for tests, and for users whose system misbehaves with it.
bool ringRefused()
{
    const QByteArray no = qgetenv("QUORVIN_NO_IO_URING");
    return !no.isEmpty() && no != "0";
}

} // namespace

// The kernel's side: for each file, a lookup (statx), then the open, then the read of its first
// page, each sent once the one before answered, so that nothing but an ordinary file is ever
// opened and the read has its descriptor. Linking the three in one go would open whatever the
// name holds, pipes and devices too; an open into the ring's own descriptor table would leave no
// descriptor to compare and read at the file's turn.
class HeaderReadAhead::Ring
{
public:
    explicit Ring(HeaderReadAhead &owner) : m_owner(owner) {}

    ~Ring()
    {
        // The kernel may still write into our buffers and open files for us: wait for every
        // answer, and close what was opened for files no one reads any more.
        while (m_inFlight > 0 && !m_lost)
            collect(true);
        if (m_initialised)
            io_uring_queue_exit(&m_ring);
    }

    Ring(const Ring &) = delete;
    Ring &operator=(const Ring &) = delete;

    // False where the system gives no ring (an old kernel, io_uring_disabled, a seccomp filter)
    // or one without the three requests.
    bool init()
    {
        if (io_uring_queue_init(RingWindow, &m_ring, 0) < 0)
            return false;
        m_initialised = true;
        io_uring_probe *probe = io_uring_get_probe_ring(&m_ring);
        const bool offered = probe && io_uring_opcode_supported(probe, IORING_OP_STATX) &&
                             io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                             io_uring_opcode_supported(probe, IORING_OP_READ);
        if (probe)
            io_uring_free_probe(probe);
        if (!offered)
            return false;
        m_names.resize(RingWindow);
        m_looks.resize(RingWindow);
        return true;
    }

    // Sends the lookup of the file at index; false for a path the plain read looks up
    // differently (a NUL, no name) or refuses at once (a hidden name), left to that read.
    bool look(qsizetype index)
    {
        const QString &path = m_owner.m_paths.at(index);
        const qsizetype name = path.lastIndexOf(QLatin1Char('/')) + 1;
        if (name >= path.size() || path.at(name) == QLatin1Char('.') || path.contains(QChar(0)))
            return false;
        const int slot = int(index % RingWindow);
        io_uring_sqe *sqe = request(slot);
        if (!sqe)
            return false;
        m_names[size_t(slot)] = NativePath(path);
        io_uring_prep_statx(sqe, AT_FDCWD, m_names[size_t(slot)].c_str(), 0, STATX_TYPE, &m_looks[size_t(slot)]);
        m_owner.m_slots[size_t(slot)].stage = Stage::Looking;
        return true;
    }

    // Sends what was asked for and takes the answers that are in: with wait, at least one.
    void collect(bool wait)
    {
        submit(wait);
        bool took = take();
        while (wait && !took && m_inFlight > 0 && !m_lost) {
            io_uring_cqe *cqe;
            const int waited = io_uring_wait_cqe(&m_ring, &cqe);
            if (waited < 0 && waited != -EINTR)
                lose();
            took = take();
        }
        // The next steps of the files that answered.
        submit(false);
    }

private:
    io_uring_sqe *request(int slot)
    {
        if (m_broken)
            return nullptr;
        io_uring_sqe *sqe = io_uring_get_sqe(&m_ring);
        if (!sqe) {
            submit(false);
            sqe = m_broken ? nullptr : io_uring_get_sqe(&m_ring);
        }
        if (!sqe)
            return nullptr;
        io_uring_sqe_set_data64(sqe, quint64(slot));
        m_queued.push_back(slot);
        ++m_inFlight;
        return sqe;
    }

    // Sent when the caller waits anyway, or once half a window has gathered: each submission is a
    // system call and a kick of the disk's queue (on a virtual disk, an exit to the host), and the
    // reads of one submission go to the disk together.
    void submit(bool wait)
    {
        if (m_broken || m_queued.empty() || (!wait && m_queued.size() < size_t(RingWindow / 2)))
            return;
        int sent;
        do {
            sent = wait ? io_uring_submit_and_wait(&m_ring, 1) : io_uring_submit(&m_ring);
        } while (sent == -EINTR);
        if (sent >= 0) {
            // A request the kernel refuses at once answers in the queue; those after it wait
            // there for the next submission.
            m_queued.erase(m_queued.begin(), m_queued.begin() + std::min(size_t(sent), m_queued.size()));
            return;
        }
        // Nothing more goes to the kernel: the files asked for are read the plain way, the rest
        // read ahead without the ring.
        m_broken = true;
        fallBack();
        for (const int slot : m_queued) {
            --m_inFlight;
            Slot &s = m_owner.m_slots[size_t(slot)];
            closeFile(s);
            s.stage = s.dropped ? Stage::Idle : Stage::Failed;
            s.dropped = false;
        }
        m_queued.clear();
    }

    bool take()
    {
        bool took = false;
        io_uring_cqe *cqe;
        while (io_uring_peek_cqe(&m_ring, &cqe) == 0) {
            const int slot = int(io_uring_cqe_get_data64(cqe));
            const int result = cqe->res;
            io_uring_cqe_seen(&m_ring, cqe);
            --m_inFlight;
            answered(slot, result);
            took = true;
        }
        return took;
    }

    void answered(int slot, int result)
    {
        Slot &s = m_owner.m_slots[size_t(slot)];
        const Request kind = s.stage == Stage::Looking   ? Request::Look
                             : s.stage == Stage::Opening ? Request::Open
                                                         : Request::Read;
        // What the kernel opened is ours to close, whatever a test makes of the answer.
        if (kind == Request::Open && result >= 0)
            s.fd = result;
        if (m_owner.m_answers)
            result = m_owner.m_answers(kind, result);
        // What old kernels answer for a request they do not know, or a file system for one it
        // does not offer: not the file's answer, and the next files would get it too.
        const bool refused = result == -EINVAL || result == -EOPNOTSUPP || result == -ENOSYS;
        if (refused)
            fallBack();
        if (s.dropped || refused) {
            closeFile(s);
            s.stage = s.dropped ? Stage::Idle : Stage::Failed;
            s.dropped = false;
            return;
        }
        switch (kind) {
        case Request::Look: {
            io_uring_sqe *sqe = result == 0 && S_ISREG(m_looks[size_t(slot)].stx_mode) ? request(slot) : nullptr;
            if (!sqe) {
                s.stage = Stage::Failed;
                return;
            }
            // The flags of the file layer's own open for reading: a pipe that took the file's
            // place meanwhile never blocks, a terminal never becomes ours.
            io_uring_prep_openat(sqe, AT_FDCWD, m_names[size_t(slot)].c_str(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
            s.stage = Stage::Opening;
            return;
        }
        case Request::Open: {
            io_uring_sqe *sqe = result >= 0 ? request(slot) : nullptr;
            if (!sqe) {
                s.stage = result >= 0 ? Stage::Ready : Stage::Failed;
                return;
            }
            io_uring_prep_read(sqe, s.fd, m_page, unsigned(NsfHeader::FirstReadSize), 0);
            s.stage = Stage::Reading;
            return;
        }
        case Request::Read:
            // A file system that cannot wait for the page in the kernel's hands with a file opened
            // without waiting says so; it can still be asked to fetch it.
#if defined(POSIX_FADV_WILLNEED)
            if (result == -EAGAIN)
                ::posix_fadvise(s.fd, 0, NsfHeader::FirstReadSize, POSIX_FADV_WILLNEED);
#endif
            // The page is in the cache now (or its error will be again): the bytes themselves are
            // read at the file's turn, as they are then.
            s.stage = Stage::Ready;
            return;
        }
    }

    void closeFile(Slot &s)
    {
        if (s.fd >= 0)
            ::close(s.fd);
        s.fd = -1;
    }

    void fallBack()
    {
        if (m_owner.m_kind == Reader::Ring)
            m_owner.m_kind = Reader::ReadAhead;
    }

    // The ring no longer answers (it never should): what it held is given up, read the plain way.
    void lose()
    {
        m_lost = true;
        m_broken = true;
        fallBack();
        for (Slot &s : m_owner.m_slots) {
            if (InKernel(s.stage)) {
                if (s.stage == Stage::Reading)
                    closeFile(s);
                s.stage = s.dropped ? Stage::Idle : Stage::Failed;
                s.dropped = false;
            }
        }
        m_inFlight = 0;
    }

    HeaderReadAhead &m_owner;
    io_uring m_ring{};
    bool m_initialised = false;
    bool m_broken = false; // submissions failed: only answers already due are taken
    bool m_lost = false;
    int m_inFlight = 0;
    // By slot, alive until the kernel answered: the name looked up and opened, and the lookup's
    // answer.
    std::vector<NativeFs::Path> m_names;
    std::vector<struct statx> m_looks;
    // Where every read ahead puts its bytes, all at once: they are read only to bring the page
    // into the cache, and read again at the file's turn, as the file is then.
    char m_page[NsfHeader::FirstReadSize];
    // Slots whose request is in the queue but not yet with the kernel.
    std::vector<int> m_queued;
};

#else

class HeaderReadAhead::Ring
{
public:
    bool look(qsizetype) { return false; }
    void collect(bool) {}
};

#endif

HeaderReadAhead::HeaderReadAhead(QStringList paths, Start start, Answers answers)
    : m_paths(std::move(paths)), m_slots(RingWindow), m_answers(std::move(answers)), m_active(start == Start::AtOnce)
{
    if (m_active)
        openAhead();
}

HeaderReadAhead::~HeaderReadAhead()
{
    for (qsizetype i = m_next; i < m_opened; ++i)
        drop(i);
    m_ring.reset();
}

const char *HeaderReadAhead::readerName() const
{
    switch (m_kind) {
    case Reader::Plain:
        break;
    case Reader::ReadAhead:
        return "read-ahead";
    case Reader::Ring:
        return "io_uring";
    }
    return "plain";
}

void HeaderReadAhead::drop(qsizetype index)
{
#if defined(Q_OS_UNIX)
    Slot &slot = slotOf(index);
    if (InKernel(slot.stage)) {
        // The kernel still works on it: the ring closes the file when it answers.
        slot.dropped = true;
        return;
    }
    if (slot.fd >= 0)
        ::close(slot.fd);
    slot = Slot();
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
    if (slow >= 3)
        m_active = true;
    return ok;
}

bool HeaderReadAhead::read(NsfInfo &info, NativeFs::FileIdentity *identity, NsfDetails *details)
{
    qsizetype at = -1;
    const qsizetype end = std::min(m_paths.size(), m_next + window());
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
    Slot *slot = at < m_opened ? &slotOf(at) : nullptr;
    while (slot && m_ring && InKernel(slot->stage))
        m_ring->collect(true);
    int fd = slot && slot->stage == Stage::Ready ? slot->fd : -1;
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
    if (slot)
        drop(at);
    if (m_active)
        openAhead();
#else
    ok = readTimed(info, identity, details);
#endif
    return ok;
}

void HeaderReadAhead::chooseReader()
{
#if defined(QUORVIN_HAVE_IO_URING)
    if (!ringRefused()) {
        auto ring = std::make_unique<Ring>(*this);
        if (ring->init()) {
            m_ring = std::move(ring);
            m_kind = Reader::Ring;
            return;
        }
    }
#endif
    m_kind = Reader::ReadAhead;
}

void HeaderReadAhead::openAhead()
{
#if defined(Q_OS_UNIX)
    if (m_kind == Reader::Plain)
        chooseReader();
    if (m_opened < m_next)
        m_opened = m_next;
    const qsizetype end = std::min(m_paths.size(), m_next + window());
    for (; m_opened < end; ++m_opened) {
        Slot &slot = slotOf(m_opened);
        // A file passed over a window ago that the kernel still works on holds the slot.
        while (m_ring && InKernel(slot.stage))
            m_ring->collect(true);
        if (m_kind == Reader::Ring) {
            if (!m_ring->look(m_opened))
                slot.stage = Stage::Failed;
            continue;
        }
        // Looked up before it is opened, as every header read does: no folder or device is opened.
        slot.fd = m_reader.open(m_paths.at(m_opened));
        slot.stage = slot.fd >= 0 ? Stage::Ready : Stage::Failed;
#if defined(POSIX_FADV_WILLNEED)
        if (slot.fd >= 0)
            ::posix_fadvise(slot.fd, 0, NsfHeader::FirstReadSize, POSIX_FADV_WILLNEED);
#endif
    }
    if (m_ring)
        m_ring->collect(false);
#endif
}
