#pragma once

#include <QString>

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
