#pragma once

// What both systems' branches of the native file layer share: a path's folder and bare name, and
// a temporary name beside a file. Internal to nativefs*.cpp.

#include "util/nativefs.h"

namespace NativeFs {
namespace Detail {

#ifdef _WIN32
constexpr bool isSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}
#else
constexpr bool isSeparator(char c)
{
    return c == '/';
}
#endif

// Where the bare name starts: after the last separator, or 0.
size_t nameStart(const Path &path);
// The folder part, separator included, or empty; and the bare name.
Path folderOf(const Path &path);
Path nameOf(const Path &path);
// Not empty, no NUL, and a bare name at the end.
bool usable(const Path &path);
// A name in the file's own folder that nothing else uses; hidden on Unix, should a crash leave it
// behind.
Path temporaryNameBeside(const Path &path);

} // namespace Detail
} // namespace NativeFs
