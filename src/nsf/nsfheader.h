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
constexpr char Signature[5] = {'N', 'E', 'S', 'M', 0x1A};

bool HasSignature(const char *bytes, qint64 size);
} // namespace NsfHeader

struct NsfInfo;
// Fills info (whose texts and numbers were cleared) from the first bytes of a file; false when
// fewer than ReadSize bytes were read or the signature is wrong.
bool FillNsfInfo(NsfInfo &info, const char *header, qint64 got);
// What ReadNsfInfo sets first, whatever the outcome.
void ClearNsfInfo(NsfInfo &info);
