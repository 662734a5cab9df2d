/*
 * Looks up an ordinary file through the native layer and returns its stored name; a path holding a
 * NUL is rejected before conversion.
 */
#include "util/ordinaryfile.h"

#include "util/nativepath.h"

std::optional<QString> OrdinaryFileName(const QString &path)
{
    if (path.contains(QChar(0)))
        return std::nullopt;
    const std::optional<NativeFs::Path> name = NativeFs::OrdinaryFileName(NativePath(path));
    if (!name)
        return std::nullopt;
    return FromNativePath(*name);
}
