// The floors: the bare system calls each row is set against, and a bare window for startup.

#include "bench.h"

#include <QFile>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Read by no one; storing into it keeps the compiler from dropping the floor's reads.
volatile unsigned checksum = 0;

} // namespace

// What any header read must do per file, in plain POSIX.
Span floorPass(const std::vector<std::string> &paths, size_t readSize)
{
    char buf[4096];
    readSize = std::min(readSize, sizeof buf);
    unsigned sum = 0;
    const Stopwatch watch;
    for (const std::string &p : paths) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0)
            continue;
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::pread(fd, buf, readSize, 0) > 6)
            sum += static_cast<unsigned char>(buf[6]);
        ::close(fd);
    }
    const Span s = watch.elapsed();
    checksum = checksum + sum;
    return s;
}

Span editFloorPass(const std::vector<std::string> &paths, char fill)
{
    char field[32];
    std::memset(field, fill, sizeof field);
    const Stopwatch watch;
    for (const std::string &p : paths) {
        const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::pwrite(fd, field, sizeof field, 0x2E) != ssize_t(sizeof field))
            checksum = checksum + 1;
        ::close(fd);
    }
    return watch.elapsed();
}

Span parallelFloorPass(const std::vector<std::string> &paths)
{
    std::atomic<unsigned> sum{0};
    const Stopwatch watch;
    std::vector<std::thread> threads;
    for (int t = 0; t < ParallelFloorThreads; ++t) {
        threads.emplace_back([&paths, &sum, t] {
            char buf[128];
            unsigned own = 0;
            for (size_t i = size_t(t); i < paths.size(); i += ParallelFloorThreads) {
                struct stat st;
                if (::stat(paths[i].c_str(), &st) != 0)
                    continue;
                const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    continue;
                if (::pread(fd, buf, sizeof buf, 0) > 6)
                    own += static_cast<unsigned char>(buf[6]);
                ::close(fd);
            }
            sum += own;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The process's CPU time counts every thread's.
    const Span s = watch.elapsed();
    checksum = checksum + sum;
    return s;
}

// The command-line rows' floor: the folder read once, then what floorPass does for each file.
Span floorWalk(const QString &folder)
{
    std::string path = QFile::encodeName(folder).toStdString() + '/';
    const size_t base = path.size();
    char buf[124];
    unsigned sum = 0;
    const Stopwatch watch;
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return watch.elapsed();
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        path.resize(base);
        path += entry->d_name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::pread(fd, buf, sizeof buf, 0) == ssize_t(sizeof buf))
            sum += static_cast<unsigned char>(buf[6]);
        ::close(fd);
    }
    ::closedir(dir);
    const Span s = watch.elapsed();
    checksum = checksum + sum;
    return s;
}

// Both ways timed; *back gets the way from the renamed names to the original ones alone.
Span renameFloorPass(const Collection &c, Span *back)
{
    const Stopwatch watch;
    for (size_t i = 0; i < c.nativePaths.size(); ++i)
        ::rename(c.nativePaths[i].c_str(), c.nativeRenamed[i].c_str());
    const Stopwatch backWatch;
    for (size_t i = 0; i < c.nativePaths.size(); ++i)
        ::rename(c.nativeRenamed[i].c_str(), c.nativePaths[i].c_str());
    if (back)
        *back = backWatch.elapsed();
    return watch.elapsed();
}

// Empties the page cache, the dentries and the inodes, as after a reboot; root only.
bool dropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return ok;
}

// Out of line, so that a profiler can single it out (valgrind --toggle-collect).
Q_NEVER_INLINE QWidget *bareWindow()
{
    auto *w = new QMainWindow;
    w->addToolBar(new QToolBar(w));
    w->setCentralWidget(new QTreeView(w));
    w->setStatusBar(new QStatusBar(w));
    w->resize(333, 267);
    w->show();
    waitExposed(w);
    QCoreApplication::processEvents();
    return w;
}
