#pragma once

// File-system faults for the safety suites: a folder tree read back entry by entry with raw
// names (names that are not valid UTF-8 included, links not followed), a small tmpfs mounted
// for one test, and root made to obey permission bits for a while. Unix only.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace FsFaults {

// One entry of a folder tree: what it is and what it holds.
struct Node
{
    char kind = '-'; // 'f' regular file, 'd' folder, 'l' symbolic link, 'o' device, pipe or socket, '-' nothing
    QByteArray data; // a file's bytes or a link's target

    bool operator==(const Node &other) const { return kind == other.kind && data == other.data; }
    bool operator!=(const Node &other) const { return !(*this == other); }
};

// Raw paths relative to the scanned folder, '/' between the parts.
using Tree = QMap<QByteArray, Node>;

inline Node ReadNode(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return Node();
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        return Node{'l', n < 0 ? QByteArray("?") : QByteArray(target, int(n))};
    }
    if (S_ISDIR(st.st_mode))
        return Node{'d', QByteArray()};
    if (!S_ISREG(st.st_mode))
        return Node{'o', QByteArray()};
    Node node{'f', QByteArray("")};
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Node{'f', QByteArray("unreadable")};
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        node.data.append(buffer, int(n));
    ::close(fd);
    return node;
}

inline void ScanInto(Tree &tree, const QByteArray &root, const QByteArray &prefix)
{
    DIR *dir = ::opendir(QByteArray(root + '/' + prefix).constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray relative = prefix + name;
        const Node node = ReadNode(root + '/' + relative);
        tree.insert(relative, node);
        if (node.kind == 'd')
            ScanInto(tree, root, relative + '/');
    }
    ::closedir(dir);
}

inline Tree Scan(const QByteArray &root)
{
    Tree tree;
    ScanInto(tree, root, QByteArray());
    return tree;
}

inline QString Describe(const Node &node)
{
    switch (node.kind) {
    case 'f':
        return QStringLiteral("a file of %1 bytes (%2...)")
            .arg(node.data.size())
            .arg(QString::fromLatin1(node.data.left(12).toHex()));
    case 'd':
        return QStringLiteral("a folder");
    case 'l':
        return QStringLiteral("a link to ") + QString::fromUtf8(node.data);
    case 'o':
        return QStringLiteral("a device, pipe or socket");
    default:
        return QStringLiteral("nothing");
    }
}

inline QString Printable(const QByteArray &raw)
{
    return QString::fromLatin1(raw.toPercentEncoding("/ ()'.-_"));
}

// Every difference between two trees, one line each; empty when they are the same.
inline QStringList Differences(const Tree &before, const Tree &after)
{
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const Node now = after.value(it.key());
        if (now != it.value())
            lines << Printable(it.key()) + QStringLiteral(": was ") + Describe(it.value()) + QStringLiteral(", is ") +
                         Describe(now);
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            lines << Printable(it.key()) + QStringLiteral(": new, ") + Describe(it.value());
    }
    return lines;
}

// A tmpfs on a folder for as long as the object lives. Mounting needs root and a system that
// lets it mount; error() says why it did not work.
class ScratchMount
{
public:
    ScratchMount(const QString &folder, const QString &options) : m_folder(folder)
    {
        m_mounted = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                  options, QStringLiteral("quorvin-scratch"), folder});
    }
    ~ScratchMount()
    {
        if (m_mounted && !run(QStringLiteral("umount"), {m_folder}))
            run(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    // Root writes anywhere on a writable file system; a read-only one refuses root too.
    bool remountReadOnly()
    {
        return run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_folder});
    }

private:
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000)) {
            m_error = program + QStringLiteral(": ") + process.errorString();
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            m_error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
            return false;
        }
        return true;
    }

    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

// Root passes every permission check. While this lives, the calling thread gives up that power
// (capabilities are per thread on Linux), so read-only files and folders refuse it as they
// refuse anyone else. works() is false where that cannot be done.
class ObeyPermissionBits
{
public:
    ObeyPermissionBits()
    {
        if (::geteuid() != 0) {
            m_works = true;
            return;
        }
#ifdef Q_OS_LINUX
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        m_dropped = m_works = ::syscall(SYS_capset, &m_header, reduced) == 0;
#endif
    }
    ~ObeyPermissionBits()
    {
#ifdef Q_OS_LINUX
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
#endif
    }
    ObeyPermissionBits(const ObeyPermissionBits &) = delete;
    ObeyPermissionBits &operator=(const ObeyPermissionBits &) = delete;

    bool works() const
    {
        return m_works;
    }

private:
#ifdef Q_OS_LINUX
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
#endif
    bool m_works = false;
    bool m_dropped = false;
};

} // namespace FsFaults
