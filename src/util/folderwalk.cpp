#include "util/folderwalk.h"

#include "rename/namebuilder.h"
#include "util/nativefs.h"
#include "util/nativepath.h"

#include <algorithm>
#include <string>
#include <vector>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDir>
#include <QFileInfo>
#endif

namespace {

QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

#if defined(Q_OS_UNIX)

// A folder read once: its file names and subfolder names, each sorted by their bytes.
struct Listing
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// Reads the folder through a copy of its descriptor, which the listing closes; dirFd stays open.
bool list(int dirFd, Listing &listing)
{
    const int listFd = ::dup(dirFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        const int failure = errno;
        if (listFd >= 0)
            ::close(listFd);
        errno = failure;
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const char *name = entry->d_name;
        if (NativeFs::FirstCharacterHides(name[0]))
            continue;
        unsigned char type = entry->d_type;
        // Links are followed to see what they lead to; a link to a folder is passed over.
        bool link = type == DT_LNK;
        if (type == DT_UNKNOWN || link) {
            struct stat st;
            if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            link = S_ISLNK(st.st_mode);
            if (link && ::fstatat(dirFd, name, &st, 0) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR && !link)
            listing.folders.emplace_back(name);
        else if (type == DT_REG && HasNsfExtension(QString::fromUtf8(name, qsizetype(std::strlen(name)))))
            listing.files.emplace_back(name);
    }
    const int failure = errno;
    ::closedir(dir);
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    errno = failure;
    return failure == 0;
}

// The folder given by the user is followed if it is a link; the ones below it never are.
void walkFolder(int parentFd, const std::string &name, const QString &path, bool followLink, const FolderWalk &walk)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    int fd;
    do {
        fd = ::openat(parentFd, name.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    Listing listing;
    if (fd < 0 || !list(fd, listing)) {
        if (walk.unreadable)
            walk.unreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return;
    }
    for (const std::string &file : listing.files)
        walk.file(joined(path, QString::fromStdString(file)));
    for (const std::string &folder : listing.folders)
        walkFolder(fd, folder, joined(path, QString::fromStdString(folder)), false, walk);
    ::close(fd);
}

#else

void walkFolder(const QString &path, const FolderWalk &walk)
{
    const QDir dir(path);
    if (!dir.exists() || !dir.isReadable()) {
        if (walk.unreadable)
            walk.unreadable(path, QStringLiteral("cannot be read"));
        return;
    }
    QStringList files;
    QStringList folders;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            if (!entry.isSymLink())
                folders.append(entry.fileName());
        } else if (entry.isFile() && HasNsfExtension(entry.fileName())) {
            files.append(entry.fileName());
        }
    }
    // Byte order of the names as the system stores them.
    const auto byBytes = [](const QString &a, const QString &b) { return NativePath(a) < NativePath(b); };
    std::sort(files.begin(), files.end(), byBytes);
    std::sort(folders.begin(), folders.end(), byBytes);
    for (const QString &file : std::as_const(files))
        walk.file(joined(path, file));
    for (const QString &folder : std::as_const(folders))
        walkFolder(joined(path, folder), walk);
}

#endif

} // namespace

void WalkNsfFiles(const QString &folder, const FolderWalk &walk)
{
#if defined(Q_OS_UNIX)
    walkFolder(AT_FDCWD, NativePath(folder), folder, true, walk);
#else
    walkFolder(folder, walk);
#endif
}
