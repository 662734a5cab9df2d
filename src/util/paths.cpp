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

bool HasNsfExtension(const QString &name)
{
    if (name.size() < 4)
        return false;
    const QStringView extension = QStringView(name).right(4);
    const auto is = [](QChar c, char16_t lower) { return c.unicode() == lower || c.unicode() == lower - 32; };
    return extension[0] == QLatin1Char('.') && is(extension[1], u'n') && is(extension[2], u's') &&
           is(extension[3], u'f');
}
