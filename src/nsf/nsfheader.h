#pragma once

#include <QtGlobal>

// Byte offsets of the NES Sound Format (version 1) header, shared by the reader and the writer.
namespace NsfHeader {
constexpr qint64 SongCountOffset = 0x06;
constexpr qint64 TitleOffset = 0x0E;
constexpr qint64 ArtistOffset = 0x2E;
constexpr qint64 CopyrightOffset = 0x4E;
constexpr qint64 TextFieldSize = 32;
constexpr qint64 TextFieldsEnd = 0x6E;
constexpr qint64 ChipFlagsOffset = 0x7B;
constexpr qint64 ReadSize = ChipFlagsOffset + 1;
// The whole header, up to where the program starts.
constexpr qint64 HeaderSize = 0x80;
constexpr char Signature[5] = {'N', 'E', 'S', 'M', 0x1A};
// A file's first read: the header, and the chunks of most NSFe files, in one system call.
constexpr qint64 FirstReadSize = 4096;

bool HasSignature(const char *bytes, qint64 size);
// True when a file's first bytes (got of them) may start one whose form or texts only its chunks
// tell: "NSFE", or an NSF header of version 2 or with a program length at 0x7D. Any other NSF
// file is its header alone, and reads from its first 124 bytes as it always did.
bool MayHoldChunks(const char *first, qint64 got);
} // namespace NsfHeader

struct NsfInfo;
struct NsfDetails;
enum class NsfChunkError;

// Fills info (whose texts and numbers were cleared) from the first bytes of a file; false when
// fewer than ReadSize bytes were read or the signature is wrong.
bool FillNsfInfo(NsfInfo &info, const char *header, qint64 got);
// What ReadNsfInfo sets first, whatever the outcome.
void ClearNsfInfo(NsfInfo &info);

// An open file, for the reads beyond its first bytes that some chunks need.
class NsfFileAccess
{
public:
    virtual ~NsfFileAccess() = default;
    // The file's size, or -1.
    virtual qint64 size() = 0;
    // Bytes read at offset (fewer at the end of the file), or -1.
    virtual qint64 readAt(qint64 offset, char *data, qint64 size) = 0;
};

// The answer of ReadNsfInfo for an open file whose first bytes are given (got of them, at most
// FirstReadSize, from one read; -1 for a failed read): info's texts and numbers, details, and why
// it was refused in error. file is asked only for a file that may hold chunks, or when those
// bytes do not hold the header.
bool ReadNsfFile(NsfInfo &info, NsfDetails *details, const char *first, qint64 got, NsfFileAccess &file,
                 NsfChunkError *error = nullptr);
#ifdef Q_OS_UNIX
// The same for an open descriptor, its first bytes read here.
bool ReadNsfFile(int fd, NsfInfo &info, NsfDetails *details);
#endif
