#pragma once

#include "nsf/nsfinfo.h"

#include <QStringList>

#include <vector>

// Reads the headers of a known run of files, asking the system for the next ones' first pages
// while the program handles the current one, so that a cold disk (after a start, on a USB drive
// or a network share) works on many at once instead of one after another. Each file is still
// looked up before it is opened, and opened without waiting; the answers are ReadNsfInfo's as
// at the file's turn.
// It starts asking ahead only once reads show that the disk is slow, so a warm cache costs
// nothing extra.
class HeaderReadAhead
{
public:
    enum class Start { WhenSlow, AtOnce };
    // The files about to be read, in the order they will be.
    explicit HeaderReadAhead(QStringList paths, Start start = Start::WhenSlow);
    ~HeaderReadAhead();
    HeaderReadAhead(const HeaderReadAhead &) = delete;
    HeaderReadAhead &operator=(const HeaderReadAhead &) = delete;

    // ReadNsfInfo for info.Path, which file was read, and the details. A path that is not among
    // the next few expected is read as ReadNsfInfo reads it; expected paths passed over are
    // dropped. A file opened ahead is read only while its path still leads to it: one that was
    // replaced, moved or deleted since is read again from its path, as it is now.
    bool read(NsfInfo &info, NativeFs::FileIdentity *identity = nullptr, NsfDetails *details = nullptr);

    // How many files may be opened ahead of the one read.
    static constexpr int Window = 32;

private:
    bool readTimed(NsfInfo &info, NativeFs::FileIdentity *identity, NsfDetails *details);
    void openAhead();
    void drop(qsizetype index);

    QStringList m_paths;
    // The reads that are not ahead: folder by folder, a name looked up at a time.
    NsfReader m_reader;
    qsizetype m_next = 0;   // the next path expected
    qsizetype m_opened = 0; // paths before this index have been looked up and opened ahead
    // By index modulo Window: the file opened ahead, or -1 when it is no ordinary file.
    std::vector<int> m_ahead;
    int m_reads = 0;
    quint8 m_recentReads = 0; // one bit a read, the newest lowest: set when it was slow
    bool m_active = false;
};
