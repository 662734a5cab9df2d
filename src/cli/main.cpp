#include "cli/cliapp.h"
#include "util/filenames.h"

#include <QCoreApplication>

#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

int main(int argc, char *argv[])
{
    CliEnvironment environment;
#ifdef Q_OS_UNIX
    // A reader that went away is an error the program says in its own words, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // A standard stream that was closed must stay unused: the next file opened would take its
    // number, and what is printed would go into that file.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
        if (fd == 1)
            environment.outClosed = true;
    }
#endif
    QCoreApplication app(argc, argv);
#ifdef Q_OS_UNIX
    // Qt decodes arguments with replacement characters; a path given as bytes that are not UTF-8
    // must stay recognisable, never become another file's name.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(DecodeFileName(argv[i], qsizetype(std::strlen(argv[i]))));
#else
    const QStringList arguments = QCoreApplication::arguments();
#endif
    return RunCli(arguments, environment);
}
