#pragma once

#include "util/nativefs.h"

#include <QString>
#include <QStringList>

#include <memory>

// What one NSF header holds; filled in place by ReadNsfInfo from the file at Path.
struct NsfInfo
{
    QString Path, Title, Artist, Copyright;
    qint16 SongCount = 0;
    qint16 ChipFlags = 0;
};

// The three forms of NES music file: an NSF header and its program; an NSF header whose program
// is followed by chunks (version 2, or version 1 with a program length at 0x7D); and NSFe, a
// list of chunks of its own.
enum class NsfForm { Nsf, Nsf2, Nsfe };

// What a read finds beside the texts and numbers of NsfInfo.
struct NsfDetails
{
    NsfForm Form = NsfForm::Nsf;
    // The texts are an auth chunk's (always for NSFe): an edit writes them there, with that
    // chunk's limits, rather than into the header's 32-byte fields alone.
    bool TextsInChunks = false;
    // tlbl's labels in song order; empty without tlbl. Read only when SongTitlesWanted is set
    // before the read: a label costs as much as a text of auth, and lists of thousands of files
    // show none.
    QStringList SongTitles;
    bool SongTitlesWanted = false;
};

// The name of a form as the programs show it: "NSF", "NSF2" or "NSFe".
QString NsfFormName(NsfForm form);

// Reads the file at info.Path: an NSF header (its first 124 bytes), or, for an NSFe file and
// for chunks after an NSF program, the chunks that hold what players show, from a first read
// of 4 KiB and further reads only where the chunks lie beyond it. False when the path names no
// ordinary file, or the file is no NSF or NSFe file, cut short, or its chunks are broken; never
// throws, never leaves the file open.
bool ReadNsfInfo(NsfInfo &info);
// The same, and which file was read: whoever acts on the file later checks that the path still
// leads to that one.
bool ReadNsfInfo(NsfInfo &info, NativeFs::FileIdentity *identity);
// The same, and the file's form and song titles into details, when given.
bool ReadNsfInfo(NsfInfo &info, NativeFs::FileIdentity *identity, NsfDetails *details);

// Reads many headers with the answers of ReadNsfInfo, for files that come folder by folder: each
// folder is opened once and each file looked up by its bare name, which spares the system the
// walk down the whole path twice a file.
class NsfReader
{
public:
    NsfReader();
    ~NsfReader();
    NsfReader(const NsfReader &) = delete;
    NsfReader &operator=(const NsfReader &) = delete;

    // As ReadNsfInfo(info, identity, details); the texts are written into info's own strings, so
    // that an NsfInfo passed for file after file needs no new ones.
    bool read(NsfInfo &info, NativeFs::FileIdentity *identity = nullptr, NsfDetails *details = nullptr);
#ifdef Q_OS_UNIX
    // The file at path, looked up as an ordinary file and opened for reading without waiting,
    // for a read that comes later; -1 when that cannot be done.
    int open(const QString &path);
    // The regular file the path leads to now, looked up in its folder; unknown when none.
    NativeFs::FileIdentity identityAt(const QString &path);
#endif

private:
    // The folder of the path, opened once for the files that follow in it; nullptr for a path
    // that the bare look-up would read differently (no name, a NUL).
    NativeFs::Folder *folderOf(QStringView path, QStringView *name);

    QString m_folderPath;
    std::unique_ptr<NativeFs::Folder> m_folder;
};
