#include "util/paths.h"

namespace {

QString withoutTrailingSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

} // namespace

QString DirectoryOf(const QString &path)
{
    const QString p = withoutTrailingSeparator(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : p.left(slash + 1);
}

QString FileNameOf(const QString &path)
{
    const QString p = withoutTrailingSeparator(path);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}
