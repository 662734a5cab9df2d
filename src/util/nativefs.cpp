/*
 * Splits a native path at its last separator into folder and bare name, checks that a path ends in
 * a name, and builds a random temporary name in the same folder.
 */
#include "util/nativefs_p.h"

#include <random>

namespace NativeFs {
namespace Detail {

size_t nameStart(const Path &path)
{
    // Scans back from the end: "a/b.nsf" gives 2, "dir/" gives 4, which is its length.
    for (size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1]))
            return i;
    }
    return 0;
}

Path folderOf(const Path &path)
{
    return path.substr(0, nameStart(path));
}

Path nameOf(const Path &path)
{
    return path.substr(nameStart(path));
}

bool usable(const Path &path)
{
    // nameStart below the size rejects a path ending in a separator, such as "dir/".
    return !path.empty() && path.find(Path::value_type(0)) == Path::npos && nameStart(path) < path.size();
}

Path temporaryNameBeside(const Path &path)
{
    static const char Hex[] = "0123456789abcdef";
    std::random_device seed;
    // Two draws of the device fill the 64-bit seed.
    std::mt19937_64 random((uint64_t(seed()) << 32) ^ seed());
    Path name = folderOf(path);
    for (const char c : {'.', 'q', 'u', 'o', 'r', 'v', 'i', 'n', '-'})
        name += Path::value_type(c);
    // Sixteen hex digits each take four random bits, 128 bits in all.
    for (int i = 0; i < 32; ++i)
        name += Path::value_type(Hex[random() & 15]);
    return name;
}

} // namespace Detail
} // namespace NativeFs
