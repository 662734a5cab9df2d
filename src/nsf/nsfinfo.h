#pragma once

#include "util/nativefs.h"

#include <QString>

#include <memory>

// What one NSF header holds; filled in place by ReadNsfInfo from the file at Path.
struct NsfInfo
{
    QString Path, Title, Artist, Copyright;
    qint16 SongCount = 0;
    qint16 ChipFlags = 0;
};

// Reads at most the first 124 bytes of info.Path. False when the path names no ordinary file,
// the signature is wrong, or the header is cut short; never throws, never leaves the file open.
bool ReadNsfInfo(NsfInfo &info);
// The same, and which file was read: whoever acts on the file later checks that the path still
// leads to that one.
bool ReadNsfInfo(NsfInfo &info, NativeFs::FileIdentity *identity);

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

    // As ReadNsfInfo(info, identity); the texts are written into info's own strings, so that an
    // NsfInfo passed for file after file needs no new ones.
    bool read(NsfInfo &info, NativeFs::FileIdentity *identity = nullptr);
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
