#include "util/ordinaryfile.h"

#include "util/paths.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef Q_OS_MACOS
#include <sys/attr.h>
#include <unistd.h>
#endif
#endif

#ifdef Q_OS_WIN

namespace {

std::optional<QString> findEntry(const QString &path)
{
    const QString name = FileNameOf(path);
    if (name.isEmpty() || path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?')))
        return std::nullopt;
    WIN32_FIND_DATAW data;
    const QString native = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
    HANDLE h = FindFirstFileExW(reinterpret_cast<const wchar_t *>(native.utf16()), FindExInfoBasic, &data,
                                FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FindClose(h);
    const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    if (data.dwFileAttributes & skip)
        return std::nullopt;
    return QString::fromWCharArray(data.cFileName);
}

} // namespace

bool IsOrdinaryFile(const QString &path)
{
    return findEntry(path).has_value();
}

std::optional<QString> OrdinaryFileName(const QString &path)
{
    return findEntry(path);
}

#else

namespace {

bool statOrdinary(const QByteArray &encoded, const QString &name, struct stat *st)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    if (::stat(encoded.constData(), st) != 0 || !S_ISREG(st->st_mode))
        return false;
#ifdef Q_OS_MACOS
    if (st->st_flags & UF_HIDDEN)
        return false;
#endif
    return true;
}

QString flippedCase(const QString &name)
{
    QString flipped = name;
    for (QChar &c : flipped)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return flipped;
}

#ifndef Q_OS_MACOS
// Only reached on a case-insensitive file system: a search of the folder gives the stored name.
std::optional<QString> searchFolder(const QString &path, const QString &name, const struct stat &file)
{
    QString dir = DirectoryOf(path);
    if (dir.isEmpty())
        dir = QStringLiteral("./");
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return std::nullopt;
    std::optional<QString> found;
    while (const dirent *e = ::readdir(d)) {
        const QString entry = QFile::decodeName(e->d_name);
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        struct stat st;
        const QByteArray entryPath = QFile::encodeName(dir + entry);
        if (::stat(entryPath.constData(), &st) != 0 || st.st_ino != file.st_ino || st.st_dev != file.st_dev)
            continue;
        // Hard links that differ only in case: the asked name wins when it is one of them.
        if (entry == name || !found)
            found = entry;
        if (entry == name)
            break;
    }
    ::closedir(d);
    return found;
}
#endif

} // namespace

bool IsOrdinaryFile(const QString &path)
{
    struct stat st;
    return statOrdinary(QFile::encodeName(path), FileNameOf(path), &st);
}

std::optional<QString> OrdinaryFileName(const QString &path)
{
    const QString name = FileNameOf(path);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    if (!statOrdinary(encoded, name, &st))
        return std::nullopt;
#ifdef Q_OS_MACOS
    struct attrlist request = {};
    request.bitmapcount = ATTR_BIT_MAP_COUNT;
    request.commonattr = ATTR_CMN_NAME;
    struct alignas(4)
    {
        u_int32_t length;
        attrreference_t name;
        char text[NAME_MAX * 3 + 1];
    } answer = {};
    if (::getattrlist(encoded.constData(), &request, &answer, sizeof answer, FSOPT_NOFOLLOW) != 0)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(&answer.name) + answer.name.attr_dataoffset);
#else
    // On a case-sensitive folder the name asked for is the stored one. Asking for the name
    // with its letter case flipped tells the two kinds of folder apart without reading it.
    const QString flipped = flippedCase(name);
    if (flipped == name)
        return name;
    struct stat other;
    const QByteArray flippedPath = QFile::encodeName(DirectoryOf(path) + flipped);
    if (::stat(flippedPath.constData(), &other) != 0 || other.st_ino != st.st_ino || other.st_dev != st.st_dev)
        return name;
    return searchFolder(path, name, st);
#endif
}

#endif
