#pragma once

#include "nsf/nsfinfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Why a file is unreadable. After a version-1 program, where old rippers left junk at 0x7D,
// chunks that do not read as chunks are passed over and the header's texts stand.
enum class NsfChunkError {
    None,
    NotNsf,               // neither an NSF header nor "NSFE", or cut short before its first fields
    ChunkPastEnd,         // a chunk, or its length and name, runs past the end of the file
    ShortInfo,            // INFO shorter than 9 bytes
    NoInfo,               // an NSFe file without INFO
    NoData,               // an NSFe file without DATA
    UnknownRequiredChunk, // a chunk whose name starts with a capital letter, unknown here
    ChunkNotAfterProgram, // INFO, DATA, BANK or NSF2 among the chunks after an NSF2 program
};

// In plain words, to follow the file's path: "a chunk runs past the end of the file".
QString NsfChunkErrorText(NsfChunkError error);

// What a file's header or chunks say, as players show it.
struct NsfChunkInfo
{
    NsfForm Form = NsfForm::Nsf;
    // Title, Artist, Copyright, SongCount and ChipFlags; Path is left empty. Texts come from auth
    // when the file has one (a text it does not reach is "<?>"), else from the header; an NSFe
    // file without auth has "<?>" for all three.
    NsfInfo Info;
    int StartingSong = 0;   // counted from 0
    QStringList SongTitles; // tlbl's labels in song order; empty without tlbl
    bool HasAuth = false;
    qint64 ChunksOffset = -1; // where the chunk list starts; -1 when none was read
};

// Reads a file's form and texts from few of its bytes: start() with its first bytes (4 KiB suit
// most files) and its size; while that answers NeedBytes, read at least wantedSize() bytes at
// wantedOffset() and pass them to more() (fewer: the file ended early, as a chunk past its end).
// One reader serves file after file, and keeps no pointer to the bytes passed.
class NsfChunkReader
{
public:
    enum class Step { Done, Refused, NeedBytes };

    Step start(const char *data, qint64 size, qint64 fileSize);
    Step more(const char *data, qint64 size);
    // Whether tlbl is read into SongTitles (it is, unless set otherwise): a label costs as much
    // as a text of auth, and lists of thousands of files show none.
    void setSongTitlesWanted(bool wanted) { m_titlesWanted = wanted; }

    qint64 wantedOffset() const { return m_wantedOffset; }
    qint64 wantedSize() const { return m_wantedSize; }
    // Complete after Done.
    const NsfChunkInfo &info() const { return m_info; }
    NsfChunkInfo &info() { return m_info; }
    NsfChunkError error() const { return m_error; }

private:
    Step readHeader();
    Step walk();
    Step finish();
    Step need(qint64 offset, qint64 size);
    Step refuse(NsfChunkError error);
    bool have(qint64 offset, qint64 size) const;
    const char *at(qint64 offset) const { return m_data + (offset - m_dataOffset); }

    NsfChunkInfo m_info;
    NsfChunkError m_error = NsfChunkError::None;
    // The bytes of the current call.
    const char *m_data = nullptr;
    qint64 m_dataOffset = 0;
    qint64 m_dataSize = 0;

    qint64 m_fileSize = 0;
    qint64 m_pos = -1; // the next chunk's offset; -1 before the header is read
    qint64 m_wantedOffset = 0;
    qint64 m_wantedSize = 0;
    bool m_afterProgram = false; // chunks after an NSF program rather than an NSFe file's
    bool m_strict = true;        // false: version 1, whose 0x7D-0x7F may be old junk
    bool m_haveInfo = false;
    bool m_haveData = false;
    bool m_haveTitles = false;
    bool m_titlesWanted = true;
    int m_authCount = 0;
    QString m_auth[3];
};

// The whole file at once: the answer of start() given every byte.
NsfChunkError ReadNsfChunks(const QByteArray &file, NsfChunkInfo &info);

// Why the file at path does not read, as ReadNsfInfo reads it now: None when it reads, NotNsf
// also when it cannot be opened.
NsfChunkError NsfChunkErrorOf(const QString &path);
