#pragma once

// The tests' own FUSE file system (tests/fuse/quorvin_testfs) mounted for as long as the object
// lives: a backing folder and a mount point, both in one temporary folder, with the program's
// options (--case-insensitive, --no-noreplace, --no-link). error() says why there is no mount
// (no /dev/fuse, the program not built or not found, the mount refused), for the test's QSKIP;
// it starts with "no FUSE mount here: ", which ctest takes for a skip.
// QUORVIN_TESTFS in the environment names another program to mount with. Linux only.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

class FuseMount
{
public:
    explicit FuseMount(const QStringList &options)
    {
        const QString program = qEnvironmentVariable("QUORVIN_TESTFS", builtProgram());
        if (program.isEmpty()) {
            fail(QStringLiteral("quorvin_testfs was not built (libfuse3 was not found when configuring)"));
            return;
        }
        if (!QFileInfo(program).isExecutable()) {
            fail(QStringLiteral("no program at ") + program);
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            fail(QStringLiteral("/dev/fuse: ") + QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (!m_root.isValid() || !QDir(m_root.path()).mkdir(QStringLiteral("backing")) ||
            !QDir(m_root.path()).mkdir(QStringLiteral("mount"))) {
            fail(QStringLiteral("no temporary folder for the mount"));
            return;
        }
        // Should the test die, the file system ends too, and unmounts on its way out.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(program, QStringList(options) << backingPath() << mountPath());
        if (!m_process.waitForStarted(10000)) {
            fail(program + QStringLiteral(": ") + m_process.errorString());
            return;
        }
        const QDeadlineTimer deadline(10000);
        while (!isMountPoint()) {
            // Waiting for the end doubles as the pause between looks.
            if (m_process.waitForFinished(20)) {
                fail(QStringLiteral("the mount failed: ") + errorOutput());
                return;
            }
            if (deadline.hasExpired()) {
                m_process.kill();
                m_process.waitForFinished(10000);
                fail(QStringLiteral("no mount after 10 s: ") + errorOutput());
                return;
            }
        }
        m_mounted = true;
    }

    ~FuseMount()
    {
        if (m_mounted && !run(QStringLiteral("fusermount3"), {QStringLiteral("-u"), mountPath()}))
            run(QStringLiteral("umount"), {QStringLiteral("-l"), mountPath()});
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    FuseMount(const FuseMount &) = delete;
    FuseMount &operator=(const FuseMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString backingPath() const { return m_root.filePath(QStringLiteral("backing")); }
    QString mountPath() const { return m_root.filePath(QStringLiteral("mount")); }
    QString backing(const QString &name) const { return backingPath() + QLatin1Char('/') + name; }
    QString mounted(const QString &name) const { return mountPath() + QLatin1Char('/') + name; }

private:
    static QString builtProgram()
    {
#ifdef QUORVIN_TESTFS_PATH
        return QStringLiteral(QUORVIN_TESTFS_PATH);
#else
        return QString();
#endif
    }

    // A mount shows as a device of its own.
    bool isMountPoint() const
    {
        struct stat mount;
        struct stat parent;
        return ::stat(QFile::encodeName(mountPath()).constData(), &mount) == 0 &&
               ::stat(QFile::encodeName(m_root.path()).constData(), &parent) == 0 && mount.st_dev != parent.st_dev;
    }

    void fail(const QString &reason)
    {
        m_error = QStringLiteral("no FUSE mount here: ") + reason;
    }

    QString errorOutput()
    {
        const QString text = QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
        return text.isEmpty() ? QStringLiteral("(it said nothing)") : text;
    }

    static bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir m_root;
    QProcess m_process;
    QString m_error;
    bool m_mounted = false;
};
