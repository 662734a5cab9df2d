#pragma once

#include "nsf/nsfinfo.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Reads the headers of a known run of files, getting the next ones ready while the program
// handles the current one, so that a cold disk (after a start, on a USB drive or a network share)
// works on many at once instead of one after another. On Linux the kernel looks up, opens and
// reads the next files itself through io_uring, in parallel and without threads of ours; where
// that is missing or refused the next files are looked up and opened here and the system is
// asked for their first pages (posix_fadvise). Each file is still looked up before it is opened,
// and opened without waiting; the answers are ReadNsfInfo's as at the file's turn.
// It starts getting files ready only once reads show that the disk is slow, so a warm cache
// costs nothing extra.
class HeaderReadAhead
{
public:
    enum class Start { WhenSlow, AtOnce };
    // The kernel's steps for one file read ahead through io_uring.
    enum class Request { Look, Open, Read };
    // Tests stand in for a kernel that refuses a request half-way through a run: given each
    // request's kind and the kernel's result (a value, or -errno), it returns the result the
    // reader acts on.
    using Answers = std::function<int(Request request, int result)>;

    // The files about to be read, in the order they will be.
    explicit HeaderReadAhead(QStringList paths, Start start = Start::WhenSlow, Answers answers = {});
    ~HeaderReadAhead();
    HeaderReadAhead(const HeaderReadAhead &) = delete;
    HeaderReadAhead &operator=(const HeaderReadAhead &) = delete;

    // ReadNsfInfo for info.Path, which file was read, and the details. A path that is not among
    // the next few expected is read as ReadNsfInfo reads it; expected paths passed over are
    // dropped. A file opened ahead is read only while its path still leads to it: one that was
    // replaced, moved or deleted since is read again from its path, as it is now.
    bool read(NsfInfo &info, NativeFs::FileIdentity *identity = nullptr, NsfDetails *details = nullptr);

    // Which reader gets the next files ready: "io_uring", "read-ahead" (opened here, their pages
    // asked for), or "plain" while none does (reads have not shown a slow disk yet, or the system
    // has neither). Chosen once, when reading ahead starts; a request the kernel refuses turns
    // "io_uring" into "read-ahead" for the rest of the run. QUORVIN_NO_IO_URING=1 in the
    // environment keeps io_uring out.
    const char *readerName() const;

    // How many files may be opened ahead of the one read: by this thread, and in the kernel's
    // hands through io_uring, where a lookup costs this thread nothing and more at once keep a
    // slow disk busier.
    static constexpr int Window = 32;
    static constexpr int RingWindow = 128;

private:
    enum class Reader : quint8 { Plain, ReadAhead, Ring };
    // Where one file opened ahead stands: the kernel's three steps, then settled, with a
    // descriptor (Ready) or without one (Failed: read the plain way at its turn).
    enum class Stage : quint8 { Idle, Looking, Opening, Reading, Ready, Failed };
    struct Slot
    {
        int fd = -1;
        Stage stage = Stage::Idle;
        bool dropped = false; // passed over while the kernel still works on it
    };
    class Ring;
    static constexpr bool InKernel(Stage stage)
    {
        return stage == Stage::Looking || stage == Stage::Opening || stage == Stage::Reading;
    }

    bool readTimed(NsfInfo &info, NativeFs::FileIdentity *identity, NsfDetails *details);
    void chooseReader();
    void openAhead();
    void drop(qsizetype index);
    Slot &slotOf(qsizetype index) { return m_slots[size_t(index % RingWindow)]; }
    int window() const { return m_kind == Reader::Ring ? RingWindow : Window; }

    QStringList m_paths;
    // The reads that are not ahead: folder by folder, a name looked up at a time.
    NsfReader m_reader;
    qsizetype m_next = 0;   // the next path expected
    qsizetype m_opened = 0; // paths before this index have been looked up and opened ahead
    // By index modulo RingWindow: the file opened ahead.
    std::vector<Slot> m_slots;
    std::unique_ptr<Ring> m_ring;
    Answers m_answers;
    int m_reads = 0;
    quint8 m_recentReads = 0; // one bit a read, the newest lowest: set when it was slow
    bool m_active = false;
    Reader m_kind = Reader::Plain;
};
