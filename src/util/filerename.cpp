#include "util/filerename.h"

#include "util/paths.h"

#include <QFile>
#include <QUuid>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/syscall.h>
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#endif
#endif

namespace {

#ifdef Q_OS_WIN

bool renameOnce(const QString &from, const QString &to)
{
    const QString nativeFrom = QString(from).replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString nativeTo = QString(to).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return MoveFileExW(reinterpret_cast<const wchar_t *>(nativeFrom.utf16()),
                       reinterpret_cast<const wchar_t *>(nativeTo.utf16()), 0);
}

bool sameFile(const QString &, const QString &)
{
    // MoveFileEx renames a file onto its own name in another case without help.
    return false;
}

#else

bool renameOnce(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
#if defined(Q_OS_LINUX)
    if (::syscall(SYS_renameat2, AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#elif defined(Q_OS_MACOS)
    if (::renamex_np(f.constData(), t.constData(), RENAME_EXCL) == 0)
        return true;
    if (errno != ENOTSUP)
        return false;
#endif
    // The file system cannot rename without replacing: a hard link fails when the name is taken.
    if (::link(f.constData(), t.constData()) != 0)
        return false;
    if (::unlink(f.constData()) != 0) {
        ::unlink(t.constData());
        return false;
    }
    return true;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

#endif

} // namespace

bool RenameWithoutReplace(const QString &from, const QString &to)
{
    // Encoded names end at a NUL: such a name would rename to something else.
    if (from.isEmpty() || to.isEmpty() || from.contains(QChar(0)) || to.contains(QChar(0)))
        return false;
    if (renameOnce(from, to))
        return true;
    // On a case-insensitive file system the new name "exists": it is the file itself.
    if (from == to || from.compare(to, Qt::CaseInsensitive) != 0 || !sameFile(from, to))
        return false;
    const QString temporary =
        DirectoryOf(from) + QStringLiteral(".quorvin-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!renameOnce(from, temporary))
        return false;
    if (renameOnce(temporary, to))
        return true;
    renameOnce(temporary, from);
    return false;
}
