#include "util/folderwalk.h"

#include "util/filenames.h"
#include "util/nativefs.h"
#include "util/nativepath.h"
#include "util/paths.h"

#include <algorithm>
#include <string>
#include <string_view>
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

#if defined(Q_OS_UNIX)

// A folder read once: its file names and subfolder names, each sorted by their bytes. The names
// share one buffer: a string of its own for each of a hundred thousand names costs more than
// reading the folder.
struct Listing
{
    struct Name
    {
        // The first 32 bytes as big-endian numbers, zero-padded (names hold no zero byte), so
        // that most comparisons in the sort need not reach the names themselves.
        quint64 key[4];
        size_t offset;
        size_t length;
    };
    std::string text;
    std::vector<Name> files;
    std::vector<Name> folders;

    std::string_view at(const Name &name) const { return std::string_view(text).substr(name.offset, name.length); }
    void add(std::vector<Name> &to, const char *name, size_t length)
    {
        Name entry{{0, 0, 0, 0}, text.size(), length};
        for (size_t i = 0; i < 32 && i < length; ++i)
            entry.key[i / 8] |= quint64(static_cast<unsigned char>(name[i])) << (56 - 8 * (i % 8));
        to.push_back(entry);
        text.append(name, length);
    }
    void sort(std::vector<Name> &names) const
    {
        std::sort(names.begin(), names.end(), [this](const Name &a, const Name &b) {
            for (int k = 0; k < 4; ++k) {
                if (a.key[k] != b.key[k])
                    return a.key[k] < b.key[k];
            }
            return at(a) < at(b);
        });
    }
};

// As HasNsfExtension or HasNsfeExtension on the decoded name: the characters are ASCII, and in
// UTF-8 an ASCII byte is always that character.
bool hasNsfExtension(const char *name, size_t length)
{
    if (length >= 5 && (name[length - 1] | 0x20) == 'e')
        --length;
    if (length < 4)
        return false;
    const char *e = name + length - 4;
    return e[0] == '.' && (e[1] | 0x20) == 'n' && (e[2] | 0x20) == 's' && (e[3] | 0x20) == 'f';
}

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
        const size_t length = std::strlen(name);
        if (type == DT_DIR && !link)
            listing.add(listing.folders, name, length);
        else if (type == DT_REG && hasNsfExtension(name, length))
            listing.add(listing.files, name, length);
    }
    const int failure = errno;
    ::closedir(dir);
    listing.sort(listing.files);
    listing.sort(listing.folders);
    errno = failure;
    return failure == 0;
}

// The folder's path with a separator at the end, and each name joined to it in one allocation.
class PathJoiner
{
public:
    explicit PathJoiner(const QString &folder)
        : m_prefix(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))
    {
    }

    QString operator()(std::string_view name) const
    {
        QString path(m_prefix.size() + qsizetype(name.size()), Qt::Uninitialized);
        QChar *out = path.data();
        std::copy(m_prefix.cbegin(), m_prefix.cend(), out);
        out += m_prefix.size();
        for (const char c : name) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return m_prefix + DecodeFileName(name.data(), qsizetype(name.size()));
            *out++ = QLatin1Char(c);
        }
        return path;
    }

private:
    QString m_prefix;
};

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
    const PathJoiner join(path);
    for (const Listing::Name &file : listing.files)
        walk.file(join(listing.at(file)));
    for (const Listing::Name &folder : listing.folders) {
        const std::string_view name = listing.at(folder);
        const QString below = join(name);
        // Its files' paths would not lead back to them.
        if (HoldsUndecodableBytes(below)) {
            if (walk.unreadable)
                walk.unreadable(below, UndecodableNameText());
            continue;
        }
        walkFolder(fd, std::string(name), below, false, walk);
    }
    ::close(fd);
}

#else

QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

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
        } else if ((HasNsfExtension(entry.fileName()) || HasNsfeExtension(entry.fileName())) &&
                   NativeFs::IsOrdinaryFile(NativePath(entry.filePath()))) {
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
