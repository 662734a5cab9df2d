/*
 * Splits '/' paths into folder and name after dropping one trailing separator, and checks .nsf and
 * .nsfe extensions without regard to ASCII case.
 */
#include "util/paths.h"

namespace {

QString withoutTrailingSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

bool isLetter(QChar c, char16_t lower)
{
    // Subtracting 32 gives the ASCII capital, so 'n' (0x6E) also matches 'N' (0x4E).
    return c.unicode() == lower || c.unicode() == lower - 32;
}

bool endsInNsf(QStringView name)
{
    if (name.size() < 4)
        return false;
    const QStringView extension = name.right(4);
    return extension[0] == QLatin1Char('.') && isLetter(extension[1], u'n') && isLetter(extension[2], u's') &&
           isLetter(extension[3], u'f');
}

} // namespace

QString DirectoryOf(const QString &path)
{
    const QString p = withoutTrailingSeparator(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // No slash gives an empty folder; "a/b/" gives "a/", with the slash kept.
    return slash < 0 ? QString() : p.left(slash + 1);
}

QString FileNameOf(const QString &path)
{
    const QString p = withoutTrailingSeparator(path);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

bool HasNsfExtension(const QString &name)
{
    return endsInNsf(name);
}

bool HasNsfeExtension(const QString &name)
{
    // Checks the final 'e', then requires .nsf just before it, so "x.NSFe" passes.
    return !name.isEmpty() && isLetter(name.back(), u'e') && endsInNsf(QStringView(name).chopped(1));
}
