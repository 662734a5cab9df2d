#include "util/filereplace.h"

#include "util/nativepath.h"
#include "util/ordinaryfile.h"
#include "util/paths.h"

#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFile>
#endif

std::optional<FileSnapshot> ReadFileSnapshot(const QString &path)
{
    if (!OrdinaryFileName(path))
        return std::nullopt;
    FileSnapshot snapshot;
#ifdef Q_OS_UNIX
    // Opened without waiting, as every read here: a pipe that took the file's place cannot block.
    int fd;
    do {
        fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        snapshot.Device = quint64(st.st_dev);
        snapshot.Inode = quint64(st.st_ino);
        snapshot.Bytes.reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            snapshot.Bytes.append(buffer, qsizetype(got));
        }
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    snapshot.Bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
#endif
    // A file read whole is never a null array, so that an empty file compares as read.
    if (snapshot.Bytes.isNull())
        snapshot.Bytes = QByteArray("", 0);
    return snapshot;
}

namespace {

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool ReplaceFileContents(const QString &path, const FileSnapshot &read, const QByteArray &contents, QString *why)
{
    const std::optional<QString> storedName = OrdinaryFileName(path);
    if (!storedName)
        return fail(why, QStringLiteral("the file is gone, or no longer an ordinary file"));
    if (*storedName != FileNameOf(path))
        return fail(why, QStringLiteral("the file on disk is named '") + *storedName + QStringLiteral("'"));

    // Until commit() the new file is a temporary one; leaving without commit() removes it.
    QSaveFile file(path);
    // Never the fall-back that writes into the old file when no new one can be made: a failure
    // part way would leave it half written.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(why, QStringLiteral("no new file can be made beside it: ") + file.errorString());
    if (file.write(contents) != contents.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return fail(why, QStringLiteral("the new contents cannot be written: ") + error);
    }

    const std::optional<FileSnapshot> now = ReadFileSnapshot(path);
    if (!now || now->Device != read.Device || now->Inode != read.Inode || now->Bytes != read.Bytes) {
        file.cancelWriting();
        return fail(why, QStringLiteral("the file changed since it was read"));
    }
    if (!file.commit())
        return fail(why, QStringLiteral("the new contents cannot be put in its place: ") + file.errorString());
    return true;
}
