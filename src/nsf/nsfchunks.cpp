/*
 * Reads an NSF, NSF2 or NSFe file's form, texts, song count, chips, starting song and song titles
 * from as few bytes as the caller supplies, pausing to ask for more. start() resets all state and
 * hands the first bytes to more(). more() parses the header once (readHeader) and then walks the
 * chunks (walk) until finish() applies the NSFe and auth rules. When a range is missing, need()
 * records it; the caller reads it and calls more() again, which resumes at m_pos. refuse() either
 * fails or, for version 1, falls back to the header's own values, and ReadNsfChunks drives the
 * same reader over a whole file held in memory.
 */
#include "nsf/nsfchunks.h"

#include "nsf/nsfheader.h"
#include "util/codepage.h"

#include <QStringDecoder>

#include <cstring>

namespace {

constexpr char NsfeSignature[4] = {'N', 'S', 'F', 'E'};
constexpr qint64 VersionOffset = 0x05;
constexpr qint64 StartingSongOffset = 0x07;
constexpr qint64 ProgramLengthOffset = 0x7D;
// Each chunk starts with a 4-byte little-endian body length and then a 4-byte name, so a chunk at
// offset p with length 10 has its body at p+8 and ends at p+18.
constexpr qint64 ChunkHeadSize = 8;
// INFO: load, init and play addresses, PAL/NTSC, chips, song count, then the starting song.
constexpr qint64 InfoChipsOffset = 7;
constexpr qint64 InfoSongCountOffset = 8;
constexpr qint64 InfoStartingSongOffset = 9;
// INFO must reach the chip flags at 7 and the song count at 8, so nine bytes; the starting song at
// 9 is optional.
constexpr qint64 ShortestInfo = 9;

const QString UnknownText = QStringLiteral("<?>");

// Assembles four bytes least significant first through unsigned char, so a byte above 0x7F never
// sign-extends; bytes 10 00 00 00 give 16.
quint32 le32(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// Compares only the first four characters; the fifth element of name is the literal's terminating
// NUL.
bool isName(const char *p, const char (&name)[5])
{
    return std::memcmp(p, name, 4) == 0;
}

// UTF-8 when the bytes are valid UTF-8; otherwise the header's code page, as some rippers wrote.
QString chunkText(const char *bytes, qsizetype size)
{
    // Stateless decoding with ConvertInitialBom drops a leading byte-order mark, and any invalid
    // sequence sets hasError, sending the whole text to the code-page decoder.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(QByteArrayView(bytes, size));
    if (utf8.hasError())
        return DecodeHeaderText(bytes, size);
    return text;
}

// NUL-separated texts, as players split them: a NUL at the very end closes the last text
// rather than starting an empty one. Calls take(text, size) for each; stops when it says no.
template <typename Take> void splitTexts(const char *bytes, qint64 size, Take take)
{
    qint64 i = 0;
    while (i < size) {
        // memchr scans only the remaining size - i bytes, so texts need no terminator: "ab\0cd"
        // (size 5) gives "ab" then "cd", while "ab\0\0" gives "ab" then one empty text.
        const void *nul = std::memchr(bytes + i, 0, size_t(size - i));
        const qint64 end = nul ? static_cast<const char *>(nul) - bytes : size;
        if (!take(bytes + i, end - i))
            return;
        i = end + 1;
    }
}

} // namespace

// Returns an empty string for None and for any value outside the listed cases.
QString NsfChunkErrorText(NsfChunkError error)
{
    switch (error) {
    case NsfChunkError::None:
        return QString();
    case NsfChunkError::NotNsf:
        return QStringLiteral("not an NSF file (no complete NSF header)");
    case NsfChunkError::ChunkPastEnd:
        return QStringLiteral("a chunk runs past the end of the file");
    case NsfChunkError::ShortInfo:
        return QStringLiteral("its INFO chunk is shorter than 9 bytes");
    case NsfChunkError::NoInfo:
        return QStringLiteral("an NSFe file without an INFO chunk");
    case NsfChunkError::NoData:
        return QStringLiteral("an NSFe file without a DATA chunk");
    case NsfChunkError::UnknownRequiredChunk:
        return QStringLiteral("it holds a chunk that a player must understand, of a kind unknown here");
    case NsfChunkError::ChunkNotAfterProgram:
        return QStringLiteral("an INFO, DATA, BANK or NSF2 chunk follows the program, where none may be");
    }
    return QString();
}

bool NsfChunkReader::have(qint64 offset, qint64 size) const
{
    // True only when the whole range [offset, offset+size) lies inside the bytes of the current
    // call, which begin at m_dataOffset in the file.
    return offset >= m_dataOffset && offset + size <= m_dataOffset + m_dataSize;
}

NsfChunkReader::Step NsfChunkReader::need(qint64 offset, qint64 size)
{
    // more() will take its next bytes as starting at this offset.
    m_wantedOffset = offset;
    m_wantedSize = size;
    return Step::NeedBytes;
}

NsfChunkReader::Step NsfChunkReader::refuse(NsfChunkError error)
{
    // Version 1 never promised anything at 0x7D: chunks there that make no sense were never
    // chunks, and the file reads as it always did.
    if (!m_strict) {
        // Lenient result: the file reads as a plain NSF from the header already filled, with the
        // titles, auth flag and chunk offset found so far dropped.
        m_info.Form = NsfForm::Nsf;
        m_info.SongTitles.clear();
        m_info.HasAuth = false;
        m_info.ChunksOffset = -1;
        return Step::Done;
    }
    // Strict readers (NSFe files and version-2 headers) stop here with the error.
    m_error = error;
    return Step::Refused;
}

NsfChunkReader::Step NsfChunkReader::start(const char *data, qint64 size, qint64 fileSize)
{
    // Every field that depends on the previous file is reset, which lets one reader serve file
    // after file; m_titlesWanted alone carries over.
    ClearNsfInfo(m_info.Info);
    m_info.Form = NsfForm::Nsf;
    m_info.StartingSong = 0;
    m_info.SongTitles.clear();
    m_info.HasAuth = false;
    m_info.ChunksOffset = -1;
    m_error = NsfChunkError::None;
    m_fileSize = fileSize;
    m_pos = -1;
    m_afterProgram = false;
    m_strict = true;
    m_haveInfo = false;
    m_haveData = false;
    m_haveTitles = false;
    m_authCount = 0;
    m_wantedOffset = 0;
    m_wantedSize = 0;
    return more(data, size);
}

NsfChunkReader::Step NsfChunkReader::more(const char *data, qint64 size)
{
    m_data = data;
    // The bytes are taken to start where need() last asked, or at 0 on the first call; clamping to
    // the file's end makes a 4096-byte read of a 100-byte file count as 100.
    m_dataOffset = m_wantedOffset;
    m_dataSize = qMax<qint64>(0, qMin(size, m_fileSize - m_dataOffset));
    // Asking again for what a read could not give would never end: the file got shorter.
    if (m_dataSize < m_wantedSize) {
        m_data = nullptr;
        m_dataSize = 0;
        // Before the header is read there is no lenient fallback, so a short read there is always
        // NotNsf.
        if (m_pos < 0) {
            m_error = NsfChunkError::NotNsf;
            return Step::Refused;
        }
        return refuse(NsfChunkError::ChunkPastEnd);
    }
    // m_pos of -1 means the header is still unread; otherwise walk resumes at the chunk it stopped
    // on.
    const Step step = m_pos < 0 ? readHeader() : walk();
    // The pointer is dropped on every return, so the reader never holds the caller's buffer.
    m_data = nullptr;
    m_dataSize = 0;
    return step;
}

NsfChunkReader::Step NsfChunkReader::readHeader()
{
    // A file shorter than 0x80 bytes is read whole; FillNsfInfo then rejects anything under 124
    // bytes.
    const qint64 headerSize = qMin(m_fileSize, NsfHeader::HeaderSize);
    if (!have(0, headerSize))
        return need(0, headerSize);

    // An "NSFE" file has no NSF header: its chunks start right after the four signature bytes, and
    // m_strict stays true.
    if (headerSize >= qint64(sizeof NsfeSignature) && std::memcmp(at(0), NsfeSignature, sizeof NsfeSignature) == 0) {
        m_info.Form = NsfForm::Nsfe;
        m_info.ChunksOffset = m_pos = sizeof NsfeSignature;
        return walk();
    }

    if (!FillNsfInfo(m_info.Info, at(0), qMin(headerSize, NsfHeader::ReadSize))) {
        ClearNsfInfo(m_info.Info);
        m_error = NsfChunkError::NotNsf;
        return Step::Refused;
    }
    const auto byte = [this](qint64 offset) { return int(static_cast<unsigned char>(*at(offset))); };
    // The header counts songs from 1; a stored 0 is clamped to 0 rather than becoming -1.
    m_info.StartingSong = qMax(0, byte(StartingSongOffset) - 1);
    const int version = byte(VersionOffset);
    if (version == 2)
        m_info.Form = NsfForm::Nsf2;
    // A file of 124 to 127 bytes reads as it always did: its program length is missing, so zero.
    qint64 programLength = 0;
    if (headerSize == NsfHeader::HeaderSize) {
        // Three bytes, little-endian: 00 10 00 at 0x7D gives 4096, so the chunks start at 0x80 +
        // 4096 = 4224.
        programLength = qint64(byte(ProgramLengthOffset)) | qint64(byte(ProgramLengthOffset + 1)) << 8 |
                        qint64(byte(ProgramLengthOffset + 2)) << 16;
    }
    // Only version 2 makes chunk errors fatal; version 1 falls back through refuse().
    m_strict = version == 2;
    // A program length past the end, or a flag for chunks that do not follow, leaves the header
    // alone to read, as it always was read: players play such files, and they were listed before.
    const qint64 chunks = NsfHeader::HeaderSize + programLength;
    if (programLength == 0 || chunks >= m_fileSize)
        return Step::Done;
    m_afterProgram = true;
    m_info.ChunksOffset = m_pos = chunks;
    return walk();
}

NsfChunkReader::Step NsfChunkReader::walk()
{
    while (m_pos < m_fileSize) {
        // A head that cannot fit before the file's end is broken however many bytes this call
        // holds, so this is checked before asking for more.
        if (m_pos + ChunkHeadSize > m_fileSize)
            return refuse(NsfChunkError::ChunkPastEnd);
        if (!have(m_pos, ChunkHeadSize))
            return need(m_pos, ChunkHeadSize);
        // le32 can give up to 4 GiB; the end check below catches any length running past the file.
        const qint64 length = le32(at(m_pos));
        const char *name = at(m_pos + 4);
        const qint64 body = m_pos + ChunkHeadSize;
        const qint64 end = body + length;
        if (end > m_fileSize)
            return refuse(NsfChunkError::ChunkPastEnd);

        if (isName(name, "NEND"))
            break;
        // These belong only to an NSFe file's own list and are refused after an NSF program; BANK
        // and NSF2 are otherwise passed over.
        if (isName(name, "INFO") || isName(name, "DATA") || isName(name, "BANK") || isName(name, "NSF2")) {
            if (m_afterProgram)
                return refuse(NsfChunkError::ChunkNotAfterProgram);
            if (isName(name, "INFO")) {
                if (length < ShortestInfo)
                    return refuse(NsfChunkError::ShortInfo);
                if (!m_haveInfo) {
                    // used is 9 or 10, since shorter INFO was refused, and with 9 the starting
                    // song is 0. The range asked for starts at the chunk head so that the resumed
                    // walk reads its length and name again.
                    const qint64 used = qMin<qint64>(length, InfoStartingSongOffset + 1);
                    if (!have(body, used))
                        return need(m_pos, ChunkHeadSize + used);
                    const auto *info = reinterpret_cast<const unsigned char *>(at(body));
                    m_info.Info.ChipFlags = info[InfoChipsOffset];
                    m_info.Info.SongCount = info[InfoSongCountOffset];
                    m_info.StartingSong = used > InfoStartingSongOffset ? info[InfoStartingSongOffset] : 0;
                    m_haveInfo = true;
                }
            } else if (isName(name, "DATA")) {
                m_haveData = true;
            }
        } else if (isName(name, "auth")) {
            // The first auth counts; a rewrite leaves only that one.
            if (!m_info.HasAuth) {
                if (!have(body, length))
                    return need(m_pos, ChunkHeadSize + length);
                // Stops after the third text, which fills m_auth; an empty body yields none, and
                // finish() then shows "<?>" for all three.
                splitTexts(at(body), length, [this](const char *text, qint64 size) {
                    m_auth[m_authCount++] = chunkText(text, size);
                    return m_authCount < 3;
                });
                m_info.HasAuth = true;
            }
        } else if (isName(name, "tlbl")) {
            if (m_titlesWanted && !m_haveTitles) {
                if (!have(body, length))
                    return need(m_pos, ChunkHeadSize + length);
                // Set before splitting, so any later tlbl is passed over.
                m_haveTitles = true;
                splitTexts(at(body), length, [this](const char *text, qint64 size) {
                    m_info.SongTitles.append(chunkText(text, size));
                    return true;
                });
            }
        } else if (!isName(name, "RATE") && !isName(name, "VRC7") && name[0] >= 'A' && name[0] <= 'Z') {
            return refuse(NsfChunkError::UnknownRequiredChunk);
        }
        // Advancing before the next pass is what makes a resumed call skip the chunks already
        // handled.
        m_pos = end;
    }
    return finish();
}

NsfChunkReader::Step NsfChunkReader::finish()
{
    // An NSFe file needs both INFO and DATA; a file whose chunks follow an NSF program and get
    // this far is reported as NSF2, even at version 1.
    if (m_info.Form == NsfForm::Nsfe) {
        if (!m_haveInfo)
            return refuse(NsfChunkError::NoInfo);
        if (!m_haveData)
            return refuse(NsfChunkError::NoData);
    } else {
        m_info.Form = NsfForm::Nsf2;
    }
    // Players show auth's texts in place of the header's.
    if (m_info.HasAuth || m_info.Form == NsfForm::Nsfe) {
        QString *texts[3] = {&m_info.Info.Title, &m_info.Info.Artist, &m_info.Info.Copyright};
        for (int i = 0; i < 3; ++i)
            *texts[i] = i < m_authCount ? m_auth[i] : UnknownText;
    }
    return Step::Done;
}

NsfChunkError ReadNsfChunks(const QByteArray &file, NsfChunkInfo &info)
{
    NsfChunkReader reader;
    // The data size equals the file size, so every range lies in the buffer and NeedBytes cannot
    // occur.
    const NsfChunkReader::Step step = reader.start(file.constData(), file.size(), file.size());
    Q_ASSERT(step != NsfChunkReader::Step::NeedBytes);
    info = reader.info();
    // A lenient fallback also returns Done, and its error stays None.
    return step == NsfChunkReader::Step::Done ? NsfChunkError::None : reader.error();
}
