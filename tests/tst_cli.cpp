/*
 * Runs the command-line program as a child process against a private temporary folder tree and
 * judges its standard output, standard error, exit status and the files on disk afterwards. Before
 * each test function and each data row, init makes a fresh root holding a files folder (the
 * working folder), a home and a config folder; cleanup removes it all again. run starts the
 * program through QProcess, and runRaw forks and execs it with byte arguments, a chosen kind of
 * standard output and optionally a terminal for standard error. makeScene builds a folder tree
 * from short text entries and records each file's bytes in m_origins; snapshot and diskState read
 * the tree back, so a case can show that nothing changed or which file ended where. Most tests
 * pair a _data slot, which fills a table, with a slot of the same name that QTest runs once per
 * row.
 */
#include "nsf/nsfinfo.h"
#include "nsffixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, which runRaw copies into the child's environment before replacing HOME
// and XDG_CONFIG_HOME and passing the result to execve.
extern char **environ;

// quorvin-cli run as a user's shell or script runs it: a process in a folder of its own, with a
// home and a settings file of its own, judged by its output, its exit status and the disk.
class tst_Cli : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before, and cleanup after, every test function and every row of a
    // data-driven one, so no row sees files, settings or origins left by another.
    void init();
    void cleanup();

    // Each _data slot declares columns and adds rows; QTest then calls the slot of the same name
    // once per row, and that slot reads the row's values with QFETCH.
    void usage_data();
    void usage();
    void collectsFiles_data();
    void collectsFiles();
    void relativePathsStayInTheStartFolder();
    void format_data();
    void format();
    void renameRun_data();
    void renameRun();
    void renameRefusesANameTakenAfterTheDryRun();
    void info();
    void jsonIsEscaped();
    void setWrites_data();
    void setWrites();
    void setRefuses_data();
    void setRefuses();
    void setOnSeveralFiles_data();
    void setOnSeveralFiles();
    void fill_data();
    void fill();
    void optionsAreNeverWritten();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void textOutputKeepsOneFileALine();
    void everyControlCharacterIsEscapedInJson_data();
    void everyControlCharacterIsEscapedInJson();
    void reasonsSayWhatTheSystemSaid_data();
    void reasonsSayWhatTheSystemSaid();
    void progressOnlyOnATerminal();
    void chunkedFiles();
    void setTakesWhatTheFileTakes_data();
    void setTakesWhatTheFileTakes();

private:
    // One finished run of the program: its exit status and the raw bytes of both streams, kept
    // undecoded so tests can compare them byte for byte.
    struct Run
    {
        // Only a normal exit replaces the -1, so a crash or a hang fails every comparison against
        // a status of 0, 1 or 2.
        int status = -1; // -1: crashed or hung
        QByteArray out;
        QByteArray err;
        // Both decode the bytes as UTF-8 before splitting, so a compared line holds escapes such
        // as "\t" exactly as the program printed them.
        QStringList outLines() const { return lines(out); }
        QStringList errLines() const { return lines(err); }
        static QStringList lines(const QByteArray &bytes)
        {
            // Splitting output that ends in a newline leaves one empty last piece: "a\nb\n" gives
            // "a", "b" and "".
            QStringList list = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
            // Dropping that empty piece makes "a\nb\n" two lines, and makes empty output an empty
            // list, which then equals a QStringList() of expected lines.
            if (!list.isEmpty() && list.last().isEmpty())
                list.removeLast();
            return list;
        }
    };

    // Arguments are QStrings that QProcess encodes; an empty workingFolder starts the program in
    // the files folder, so relative paths are resolved there.
    Run run(const QStringList &arguments, const QString &workingFolder = QString()) const;
    // Where standard output goes in runRaw.
    enum class Out { Pipe, DevFull, Closed, PipeWithoutReader };
    // The program started with arguments of raw bytes, as a shell passes them, its standard output
    // sent where asked, and optionally through a wrapper (setpriv) that starts it.
    Run runRaw(const QList<QByteArray> &arguments, Out out = Out::Pipe,
               const QList<QByteArray> &wrapper = QList<QByteArray>(), bool errTerminal = false) const;
    // The name may hold slashes, so "d/a.nsf" is a file inside the subfolder d.
    QString file(const QString &name) const { return m_files + QLatin1Char('/') + name; }
    // Writes the given INI text as the settings file under the config folder, making its parent
    // folder first.
    void writeSettings(const QByteArray &ini) const;
    void makeScene(const QStringList &entries);
    // Keyed by path relative to the files folder; each value records the entry's kind and its
    // contents.
    QMap<QString, QByteArray> snapshot() const;
    // Turns the snapshot into sorted "name=origin" lines, so a test can see which file's bytes
    // went to which name.
    QStringList diskState() const;
    // Empties the files folder and forgets its origins, for tests that build the same scene again
    // in one run.
    void freshFiles();
    // Builds the folder used by fill: NSF files whose names match or fail the pattern, a broken
    // one, a read-only one and a folder that takes no new file.
    void makeFillScene();
    // Runs a command as a user for whom a file without write permission cannot be written: as
    // nobody when the tests run as root, whom no permission stops. The way to the files is opened.
    QList<QByteArray> asUserWhomPermissionsStop();

    // Owned through a pointer so that cleanup can destroy the folder and init can make a new one
    // for the next row.
    std::unique_ptr<QTemporaryDir> m_root;
    // The working folder of every run and the root of every snapshot.
    QString m_files;
    // Passed as HOME to the program.
    QString m_home;
    // Passed as XDG_CONFIG_HOME; it lies inside the home, so optionsAreNeverWritten's walk of the
    // home sees every settings file.
    QString m_config;
    // Each file's bytes and the scene name it was made under.
    QMap<QByteArray, QString> m_origins;
};

namespace {

// Every line of standard output as a JSON object; a line that is anything else fails the test.
QList<QJsonObject> jsonLines(const QByteArray &out)
{
    // Stays empty when any line fails to parse, so every comparison the caller makes against the
    // result fails too.
    QList<QJsonObject> objects;
    // Output ending in a newline splits into the lines and one empty last piece.
    const QList<QByteArray> lines = out.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only that final empty piece is skipped; an empty line anywhere else fails to parse and
        // so fails the test.
        if (i == lines.size() - 1 && lines.at(i).isEmpty())
            break;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(lines.at(i), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            // qFail records the failure at this helper's location; the early return gives the
            // caller an empty list.
            QTest::qFail(qPrintable(QStringLiteral("not a JSON object: ") + QString::fromUtf8(lines.at(i))), __FILE__,
                         __LINE__);
            return {};
        }
        objects.append(doc.object());
    }
    return objects;
}

// Sorted, so that a comparison against an alphabetical list checks exactly which members an object
// has, whatever order they arrive in.
QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// A JSON null becomes "-", the mark renameRun's table uses for "no new path"; any other value is
// read as a string.
QString jsonText(const QJsonValue &value)
{
    return value.isNull() ? QStringLiteral("-") : value.toString();
}

} // namespace

void tst_Cli::cleanup()
{
    // Names that are not UTF-8 are beyond QDir's removal; rm takes them as bytes. Folders a case
    // made unsearchable go too.
    if (m_root) {
        // The chmod comes first: without search permission on a folder, such as the one
        // reasonsSayWhatTheSystemSaid locks or the one the fill makes read-only, rm could not
        // descend into it.
        QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+rwx"), m_root->path()});
        // rm takes the path as bytes from the file system itself, so names that are not valid
        // UTF-8 go too.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), m_root->path()});
    }
    // Destroys the temporary folder object, and lets init see a null root if it runs again.
    m_root.reset();
}

void tst_Cli::init()
{
    // A new uniquely named folder for each test function and data row.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_files = m_root->filePath(QStringLiteral("files"));
    m_home = m_root->filePath(QStringLiteral("home"));
    // The config folder sits inside the home, so a walk of the home covers it.
    m_config = m_home + QStringLiteral("/config");
    // mkpath makes any missing parents too; a failure here stops the test before any run.
    QVERIFY(QDir().mkpath(m_files));
    QVERIFY(QDir().mkpath(m_config));
    // The bytes-to-name map describes the previous row's files, so it is emptied here.
    m_origins.clear();
}

tst_Cli::Run tst_Cli::run(const QStringList &arguments, const QString &workingFolder) const
{
    QProcess process;
    // Starts from the test's own environment and replaces only the two variables that point the
    // program at its settings, so it reads the test home's settings alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
    process.setProcessEnvironment(environment);
    // Relative path arguments are resolved against the files folder unless a case asks for another
    // start folder.
    process.setWorkingDirectory(workingFolder.isEmpty() ? m_files : workingFolder);
    // QUORVIN_CLI_PATH is a macro holding the path of the program under test.
    process.start(QStringLiteral(QUORVIN_CLI_PATH), arguments);
    Run result;
    // Waits up to 120000 ms; a timeout or a crash returns the Run with status -1 and empty output.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    // The exit code means something only after a normal exit, which the check above has already
    // made sure of.
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

tst_Cli::Run tst_Cli::runRaw(const QList<QByteArray> &arguments, Out out, const QList<QByteArray> &wrapper,
                             bool errTerminal) const
{
    // A wrapper's words come first, so argv[0] is then the wrapper, which starts the program with
    // the words after it.
    QList<QByteArray> all = wrapper;
    all << QByteArray(QUORVIN_CLI_PATH) << arguments;
    std::vector<char *> argv;
    // The argv pointers point into the byte arrays of all; data() detaches each one, and all lives
    // in this frame until after execve.
    for (QByteArray &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QList<QByteArray> env;
    // Copies every variable but HOME and XDG_CONFIG_HOME, so that the values appended below are
    // the only ones the child sees.
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("HOME=") && !entry.startsWith("XDG_CONFIG_HOME="))
            env.append(entry);
    }
    // encodeName gives the paths in the file system's byte encoding, as the kernel expects them.
    env << "HOME=" + QFile::encodeName(m_home) << "XDG_CONFIG_HOME=" + QFile::encodeName(m_config);
    // Added only for the terminal run, the one whose standard error progressOnlyOnATerminal reads
    // for a progress line.
    if (errTerminal)
        env << "QUORVIN_TEST_PROGRESS_AT_ONCE=1";
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Encoded before the fork, because the child may only make calls that are safe between fork
    // and exec, and encodeName allocates.
    const QByteArray folder = QFile::encodeName(m_files);

    // For each pipe, [0] is the parent's read end and [1] is the child's write end.
    int outPipe[2], errPipe[2];
    Run result;
    // O_CLOEXEC closes the pipe ends in the started program; the copies dup2 makes on descriptors
    // 1 and 2 lose that flag, so only those survive exec.
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    // Standard error a terminal of its own: what the program writes there is read from the other
    // end, as a terminal window would show it.
    if (errTerminal ? ::openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0
                    : ::pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    // If the fork fails (-1), the parent path still runs: the reads end at once and the status
    // stays -1.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec.
        if (::chdir(folder.constData()) != 0)
            ::_exit(126);
        ::dup2(errPipe[1], 2);
        // Outside Out::Pipe, the output pipe's write end is closed at exec, so the parent reads
        // end-of-file on it right away.
        switch (out) {
        case Out::Pipe:
            ::dup2(outPipe[1], 1);
            break;
        // Every write to /dev/full fails with "no space left on device".
        case Out::DevFull: {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, 1);
            break;
        }
        // With descriptor 1 closed, every write to standard output fails.
        case Out::Closed:
            ::close(1);
            break;
        // A pipe whose read end is closed before the program starts: writes to it fail with EPIPE,
        // and raise SIGPIPE unless the program blocks or ignores it.
        case Out::PipeWithoutReader: {
            int gone[2];
            if (::pipe(gone) != 0)
                ::_exit(126);
            ::close(gone[0]);
            ::dup2(gone[1], 1);
            break;
        }
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Both streams are read together, so a child filling one pipe while the parent waits on the
    // other cannot stall the run.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // into[i] is the buffer for fds[i]: standard output first, standard error second.
    QByteArray *into[2] = {&result.out, &result.err};
    // The number of streams not yet at their end; the loop stops at zero.
    int open = 2;
    // Also stops when poll reports nothing for 120000 ms or fails, for example on an interrupting
    // signal.
    while (open > 0 && ::poll(fds, 2, 120000) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A closed stream has fd -1, which poll leaves alone; POLLHUP is taken too, since a
            // hung-up pipe with no data left reports only that, and the read then returns 0.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            // A terminal's other end says EIO once the program has gone.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // Any read of zero or less ends that stream: end-of-file on a pipe, or the EIO a
            // terminal gives.
            if (n > 0) {
                into[i]->append(buffer, n);
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Closes a stream left open when the loop ended on a timeout or an error.
    for (const pollfd &f : fds) {
        if (f.fd >= 0)
            ::close(f.fd);
    }
    int status = 0;
    // Waits for the child in every case; a child killed by a signal leaves the status at -1, as
    // run does for a crash.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

void tst_Cli::writeSettings(const QByteArray &ini) const
{
    // The folder and file named here are the settings file that optionsAreNeverWritten also
    // watches for changes.
    QVERIFY(QDir().mkpath(m_config + QStringLiteral("/Tamsel")));
    QVERIFY(NsfFixture::WriteBytes(m_config + QStringLiteral("/Tamsel/Brisko.conf"), ini));
}

// "name=title" an NSF file with that song name, "name:bytes" a file of those bytes, "name/" a
// folder, "name->target" a symbolic link, "name=>target" a hard link.
void tst_Cli::makeScene(const QStringList &entries)
{
    // Entries are handled in order, so a folder must be listed before the entries inside it, as in
    // "d/", "d/a.nsf=A".
    for (const QString &entry : entries) {
        // A trailing slash is checked first: "Alpha.nsf/" makes a folder, which the rename cases
        // use to hold a name.
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(file(entry)));
        } else if (entry.contains(QStringLiteral("->"))) {
            // The target is stored as written, relative to the link's own folder:
            // "d/l.nsf->../a.nsf" leads to a.nsf in the files folder.
            const QStringList link = entry.split(QStringLiteral("->"));
            QVERIFY(QFile::link(link.at(1), file(link.at(0))));
        } else if (entry.contains(QStringLiteral("=>"))) {
            const QStringList link = entry.split(QStringLiteral("=>"));
            // Both names pass through file(), so the hard link's target is relative to the files
            // folder, not to the link; ::link returns 0 on success.
            QCOMPARE(::link(QFile::encodeName(file(link.at(1))).constData(),
                            QFile::encodeName(file(link.at(0))).constData()),
                     0);
        } else {
            // Whichever of '=' and ':' comes first decides: "a.nsf=Alpha" is an NSF file, while
            // "text.nsf:just text, long enough to hold a header? no." holds no '=' and so is raw
            // bytes.
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            const qsizetype colon = entry.indexOf(QLatin1Char(':'));
            const bool nsf = eq >= 0 && (colon < 0 || eq < colon);
            const qsizetype split = nsf ? eq : colon;
            // A separator at index 0 would give an empty name; the entry is printed when the check
            // fails.
            QVERIFY2(split > 0, qPrintable(entry));
            const QString name = entry.left(split);
            // Latin-1 turns each character into one byte, for the header texts and the raw
            // contents alike.
            const QByteArray text = entry.mid(split + 1).toLatin1();
            NsfFixture::Header header;
            header.title = text;
            // The artist tells otherwise equal files apart.
            header.artist = name.toLatin1();
            // A colon entry's text is the whole file, so "bad.nsf:NESM" makes a four-byte file.
            const QByteArray bytes = nsf ? NsfFixture::HeaderBytes(header) : text;
            QVERIFY(NsfFixture::WriteBytes(file(name), bytes));
            // A later file with the same bytes replaces the earlier name in this map.
            m_origins.insert(bytes, name);
        }
    }
}

void tst_Cli::freshFiles()
{
    // The fill's folder that takes no new file, opened again so that its files can go.
    ::chmod(QFile::encodeName(m_files + QStringLiteral("/ro")).constData(), 0755);
    // Removing the folder's contents needs write permission on each folder, which the chmod above
    // gives back.
    QVERIFY(QDir(m_files).removeRecursively());
    QVERIFY(QDir().mkpath(m_files));
    // The recorded bytes belong to files that are now gone.
    m_origins.clear();
}

// Every entry below the files folder, hidden ones too, with its bytes or its link target.
QMap<QString, QByteArray> tst_Cli::snapshot() const
{
    QMap<QString, QByteArray> entries;
    // The base for relative names, so that keys read "d/a.nsf" rather than absolute paths.
    const QDir root(m_files);
    // Hidden and System add dot files and entries other than plain files and folders, so that the
    // program's changes to any of them show in a comparison.
    QDirIterator it(m_files, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = root.relativeFilePath(entry.filePath());
        // The link test comes first, since isDir follows a link and would report a link to a
        // folder as a folder.
        if (entry.isSymLink())
            entries.insert(name, "link " + QFile::encodeName(entry.symLinkTarget()));
        else if (entry.isDir())
            entries.insert(name, "folder");
        else
            entries.insert(name, "file " + NsfFixture::ReadBytes(entry.filePath()));
    }
    // Two snapshots compare equal only when both hold the same names, with the same kinds, bytes
    // and link targets.
    return entries;
}

// What the files folder holds, each file shown with the scene name its bytes were made under:
// "new name=old name", sorted.
QStringList tst_Cli::diskState() const
{
    QStringList state;
    const QMap<QString, QByteArray> entries = snapshot();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // Values start with "folder", "link " (5 bytes) or "file " (5 bytes); mid(5) removes
        // either prefix.
        if (it.value() == "folder")
            state.append(it.key() + QLatin1Char('/'));
        else if (it.value().startsWith("link "))
            state.append(it.key() + QStringLiteral("->") + QString::fromUtf8(it.value().mid(5)));
        else
            state.append(it.key() + QLatin1Char('=') + m_origins.value(it.value().mid(5), QStringLiteral("?")));
    }
    // Sorted, so a test lists the expected lines in plain string order, whatever order the map
    // held them in.
    state.sort();
    return state;
}

void tst_Cli::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Status 0 rows expect an empty error stream; the other rows give the first line the program
    // must print on standard error.
    QTest::addColumn<QString>("firstErrorLine"); // empty: nothing on standard error

    // An empty QString, so a help or version row expects nothing on standard error.
    const QString usage; // help and version: output only
    // clang-format off
    QTest::newRow("help") << QStringList{"--help"} << 0 << usage;
    QTest::newRow("short help") << QStringList{"-h"} << 0 << usage;
    QTest::newRow("help of a command") << QStringList{"rename", "--help"} << 0 << usage;
    QTest::newRow("version") << QStringList{"--version"} << 0 << usage;
    // Usage mistakes exit with 2, set apart from 1, which the other tests use for files that could
    // not be handled.
    QTest::newRow("nothing") << QStringList{} << 2 << "quorvin-cli: no command given";
    QTest::newRow("unknown command") << QStringList{"move", "a.nsf"} << 2 << "quorvin-cli: unknown command 'move'";
    // The command must come first: a known option put before it is refused as unknown.
    QTest::newRow("option before the command") << QStringList{"--json", "preview", "a.nsf"} << 2
        << "quorvin-cli: unknown option '--json' (the command comes first)";
    QTest::newRow("unknown option") << QStringList{"preview", "--bogus", "a.nsf"} << 2
        << "quorvin-cli: unknown option '--bogus'";
    QTest::newRow("unknown option with a value") << QStringList{"preview", "--bogus=1", "a.nsf"} << 2
        << "quorvin-cli: unknown option '--bogus'";
    // Known short options can be grouped, and the message names only the letter that is not known:
    // "-rx" gives "-x".
    QTest::newRow("unknown short option among known ones") << QStringList{"preview", "-rx", "a.nsf"} << 2
        << "quorvin-cli: unknown option '-x'";
    QTest::newRow("a value for an option that takes none") << QStringList{"preview", "--json=yes", "a.nsf"} << 2
        << "quorvin-cli: option '--json' takes no value";
    QTest::newRow("another command's option") << QStringList{"info", "-r", "a.nsf"} << 2
        << "quorvin-cli: unknown option '-r'";
    QTest::newRow("dry run is the rename's") << QStringList{"preview", "--dry-run", "a.nsf"} << 2
        << "quorvin-cli: unknown option '--dry-run'";
    QTest::newRow("set has no json") << QStringList{"set", "--json", "--title", "T", "a.nsf"} << 2
        << "quorvin-cli: unknown option '--json'";
    // An option that needs a value but ends the command line is refused, not read as taking its
    // value from nowhere.
    QTest::newRow("format without its value") << QStringList{"preview", "a.nsf", "--format"} << 2
        << "quorvin-cli: option '--format' needs a value";
    QTest::newRow("preview without PATH") << QStringList{"preview", "-r"} << 2 << "quorvin-cli: preview: no PATH given";
    QTest::newRow("rename without PATH") << QStringList{"rename", "--json"} << 2 << "quorvin-cli: rename: no PATH given";
    QTest::newRow("info without PATH") << QStringList{"info"} << 2 << "quorvin-cli: info: no PATH given";
    QTest::newRow("set without FILE") << QStringList{"set", "--title", "T"} << 2 << "quorvin-cli: set: no FILE given";
    QTest::newRow("set without a text") << QStringList{"set", "a.nsf"} << 2
        << "quorvin-cli: set: give --title, --artist or --copyright";
    QTest::newRow("fill without PATH") << QStringList{"fill", "--pattern", "%T"} << 2
        << "quorvin-cli: fill: no PATH given";
    QTest::newRow("fill without a pattern") << QStringList{"fill", "--json", "a.nsf"} << 2
        << "quorvin-cli: fill: give --pattern";
    QTest::newRow("fill has no format") << QStringList{"fill", "--format", "%T", "--pattern", "%T", "a.nsf"} << 2
        << "quorvin-cli: unknown option '--format'";
    QTest::newRow("a pattern without a token") << QStringList{"fill", "--pattern", "Alpha 100%%", "a.nsf"} << 2
        << "quorvin-cli: fill: the pattern names no field: give %T, %A or %C";
    QTest::newRow("an empty pattern") << QStringList{"fill", "--pattern", "", "a.nsf"} << 2
        << "quorvin-cli: fill: the pattern names no field: give %T, %A or %C";
    // The expected message counts "%t" and "%T" as the same field, so one field appearing twice in
    // any case is refused.
    QTest::newRow("a token twice") << QStringList{"fill", "--pattern", "%t - %T", "a.nsf"} << 2
        << "quorvin-cli: fill: %T appears twice; each field may appear once";
    QTest::newRow("an unknown token") << QStringList{"fill", "--dry-run", "--pattern", "%A (%S)", "a.nsf"} << 2
        << "quorvin-cli: fill: unknown token '%S' (the tokens are %T title, %A artist, %C copyright, and %% for a "
           "percent sign)";
    // Two files are named, so the lone-percent check is shown to refuse the run before any file is
    // looked at.
    QTest::newRow("a lone percent sign") << QStringList{"fill", "--pattern", "%T %", "a.nsf", "b.nsf"} << 2
        << "quorvin-cli: fill: the pattern ends in a lone '%' (write %% for a percent sign)";
    // clang-format on
}

void tst_Cli::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, firstErrorLine);
    // Real files stand under the names the arguments use, so a command that touched them would
    // show up in the snapshot.
    makeScene({"a.nsf=Alpha", "b.nsf=Beta"});
    const QMap<QString, QByteArray> before = snapshot();

    const Run r = run(arguments);
    QCOMPARE(r.status, status);
    // No row, a help row included, may change anything in the files folder.
    QCOMPARE(snapshot(), before);
    if (status == 0) {
        QCOMPARE(r.err, QByteArray());
        if (arguments.contains(QStringLiteral("--version")))
            QCOMPARE(r.out, QByteArray("quorvin-cli " QUORVIN_VERSION_TEXT "\n"));
        else
            QVERIFY2(r.out.startsWith("usage: quorvin-cli preview [--format F] [-r] [--json] PATH...\n"),
                     r.out.constData());
        return;
    }
    // Nothing for scripts on standard output; the problem, then a short usage, on standard error.
    QCOMPARE(r.out, QByteArray());
    // errLines drops the final empty piece, so a message plus a usage of two lines counts three.
    const QStringList lines = r.errLines();
    // At least the problem, the usage line and one line more.
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.first(), firstErrorLine);
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("usage: quorvin-cli ")), r.err.constData());
    // Fewer than 10 lines: the short usage, not the whole help text.
    QVERIFY(lines.size() < 10);
}

void tst_Cli::collectsFiles_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("arguments");
    // Files are matched by the path part of each output line, in the order the program handles
    // them.
    QTest::addColumn<QStringList>("paths");  // as printed, in run order
    QTest::addColumn<QStringList>("errors"); // standard error lines
    QTest::addColumn<int>("status");

    const QStringList none;
    // clang-format off
    QTest::newRow("files before folders, each in byte order")
        << QStringList{"b/", "b/z.nsf=Z", "a/", "a/y.nsf=Y", "c.nsf=C", "B.nsf=Bb", "a.nsf=A"} << QStringList{"-r", "."}
        << QStringList{"./B.nsf", "./a.nsf", "./c.nsf", "./a/y.nsf", "./b/z.nsf"} << none << 0;
    // Only f.nsf and real/r.nsf remain: .h.nsf and .hid/ are hidden, zlink leads to a folder, and
    // l.nsf sorts after f.nsf and leads to that same file.
    QTest::newRow("hidden entries and links to folders passed over, a link to a listed file taken once")
        << QStringList{".h.nsf=H", ".hid/", ".hid/x.nsf=X", "real/", "real/r.nsf=R", "zlink->real", "f.nsf=F",
                       "l.nsf->f.nsf"}
        << QStringList{"-r", "."} << QStringList{"./f.nsf", "./real/r.nsf"} << none << 0;
    // A walk matches the .nsf and .nsfe endings in any case, and passes over .txt and .nsfx; y.txt
    // is taken because it is named directly.
    QTest::newRow("a folder walk takes NSF and NSFe names only, a named file is taken whatever its name")
        << QStringList{"x.NSF=X", "y.txt=Y", "d/", "d/z.Nsf=Z", "d/w.nsfe=W", "d/v.nsfx=V"}
        << QStringList{"y.txt", "-r", "."} << QStringList{"y.txt", "./x.NSF", "./d/w.nsfe", "./d/z.Nsf"} << none << 0;
    // d/b.nsf named first keeps its place; the walk of d adds only a.nsf, and the later mentions
    // of both add nothing.
    QTest::newRow("a file reached twice is taken once")
        << QStringList{"d/", "d/a.nsf=A", "d/b.nsf=B"} << QStringList{"d/b.nsf", "-r", "d", "d/a.nsf", "d/b.nsf"}
        << QStringList{"d/b.nsf", "d/a.nsf"} << none << 0;
    QTest::newRow("a file named by two path texts is one file, at its first mention")
        << QStringList{"d/", "d/a.nsf=A"} << QStringList{"d/a.nsf", "./d/a.nsf"}
        << QStringList{"d/a.nsf"} << none << 0;
    QTest::newRow("exactly two paths of one file")
        << QStringList{"a.nsf=A"} << QStringList{"a.nsf", "./a.nsf"} << QStringList{"a.nsf"} << none << 0;
    // The link is named first and is printed under its own name; a.nsf, the same file, is then
    // dropped.
    QTest::newRow("a link given beside the file it leads to")
        << QStringList{"a.nsf=A", "l.nsf->a.nsf", "b.nsf=B"} << QStringList{"l.nsf", "b.nsf", "a.nsf"}
        << QStringList{"l.nsf", "b.nsf"} << none << 0;
    // The link inside the walked folder leads outside it, and it is taken under its own path.
    QTest::newRow("a link to a file outside the folder walked is a file of its own")
        << QStringList{"d/", "d/l.nsf->../a.nsf", "a.nsf=A"} << QStringList{"-r", "d"}
        << QStringList{"d/l.nsf"} << none << 0;
    QTest::newRow("the folder as given, a trailing slash once")
        << QStringList{"d/", "d/a.nsf=A"} << QStringList{"-r", "d/"} << QStringList{"d/a.nsf"} << none << 0;
    // A link given directly as a folder is walked, unlike a link met inside a walk, and its files
    // are printed under the link's path.
    QTest::newRow("a link given as the folder is walked")
        << QStringList{"real/", "real/r.nsf=R", "link->real"} << QStringList{"--recursive", "link"}
        << QStringList{"link/r.nsf"} << none << 0;
    // The error for d sets status 1, but b.nsf is still handled and printed.
    QTest::newRow("a folder without -r is an error for it alone")
        << QStringList{"d/", "d/a.nsf=A", "b.nsf=B"} << QStringList{"d", "b.nsf"} << QStringList{"b.nsf"}
        << QStringList{"quorvin-cli: d: is a folder (add -r to take the NSF files in it)"} << 1;
    // Each failing path gets one line on standard error, in argument order, and only the two good
    // files reach standard output.
    QTest::newRow("missing, unreadable and hidden files")
        << QStringList{"a.nsf=A", "bad.nsf:NESM", "text.nsf:just text, long enough to hold a header? no.", ".h.nsf=H",
                       "c.nsf=C", "dead.nsf->nowhere.nsf"}
        << QStringList{"a.nsf", "gone.nsf", "bad.nsf", "text.nsf", ".h.nsf", "dead.nsf", "c.nsf"}
        << QStringList{"a.nsf", "c.nsf"}
        << QStringList{"quorvin-cli: gone.nsf: no such file or folder",
                       "quorvin-cli: bad.nsf: not an NSF file (no complete NSF header)",
                       "quorvin-cli: text.nsf: not an NSF file (no complete NSF header)",
                       "quorvin-cli: .h.nsf: a hidden file (left alone, as the window does)",
                       "quorvin-cli: dead.nsf: a link that leads nowhere"} << 1;
    // An empty folder gives no output, no error and status 0.
    QTest::newRow("an empty folder is no error") << QStringList{"e/"} << QStringList{"-r", "e"} << none << none << 0;
    // clang-format on
}

// Which files a command takes and in what order: the same for every command that takes folders.
void tst_Cli::collectsFiles()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, errors);
    QFETCH(int, status);
    makeScene(entries);
    const QMap<QString, QByteArray> before = snapshot();

    // A text preview line reads "path -> new name"; the part before " -> " is the path.
    const Run text = run(QStringList{QStringLiteral("preview")} + arguments);
    QCOMPARE(text.status, status);
    QStringList printed;
    for (const QString &line : text.outLines())
        printed.append(line.section(QStringLiteral(" -> "), 0, 0));
    // The printed paths must match the expected ones in content and in order.
    QCOMPARE(printed, paths);
    QCOMPARE(text.errLines(), errors);

    // The JSON preview must take the same files and report the same errors.
    const Run json = run(QStringList{QStringLiteral("preview"), QStringLiteral("--json")} + arguments);
    QCOMPARE(json.status, status);
    QStringList jsonPaths;
    for (const QJsonObject &object : jsonLines(json.out))
        jsonPaths.append(object.value(QStringLiteral("path")).toString());
    QCOMPARE(jsonPaths, paths);
    QCOMPARE(json.errLines(), errors);

    // A dry run takes the same files in the same order.
    const Run dry =
        run(QStringList{QStringLiteral("rename"), QStringLiteral("--dry-run"), QStringLiteral("--json")} + arguments);
    QStringList dryPaths;
    for (const QJsonObject &object : jsonLines(dry.out)) {
        if (object.value(QStringLiteral("result")).toString() != QLatin1String("unreadable"))
            dryPaths.append(object.value(QStringLiteral("path")).toString());
    }
    QCOMPARE(dryPaths, paths);
    // After three runs, the dry run among them, the files folder is byte for byte as before.
    QCOMPARE(snapshot(), before);
}

void tst_Cli::relativePathsStayInTheStartFolder()
{
    // The window's stored folder, holding files of the same names: a program that went there
    // would show and rename those instead.
    const QString decoy = m_root->filePath(QStringLiteral("decoy"));
    // The decoy folder holds files with the same relative names as the real start folder.
    QVERIFY(QDir().mkpath(decoy + QStringLiteral("/sub")));
    QVERIFY(NsfFixture::WriteNsf(decoy + QStringLiteral("/sub/a.nsf"), {"Decoy"}));
    QVERIFY(NsfFixture::WriteNsf(decoy + QStringLiteral("/b.nsf"), {"Decoy B"}));
    // LastDir in the settings points at the decoy's sub folder, while the runs start in the real
    // one.
    writeSettings("[General]\nFormat=%T.nsf\nLastDir=" + QFile::encodeName(decoy + QStringLiteral("/sub")) + "\n");
    makeScene({"sub/", "sub/a.nsf=Alpha", "b.nsf=Beta", "sub/deeper/", "sub/deeper/c.nsf=Gamma"});
    // The working folder for both runs, so "a.nsf", "../b.nsf" and "deeper" resolve inside the
    // files folder.
    const QString start = file(QStringLiteral("sub"));

    const Run preview = run({QStringLiteral("preview"), QStringLiteral("a.nsf"), QStringLiteral("../b.nsf"),
                             QStringLiteral("-r"), QStringLiteral("deeper")},
                            start);
    QCOMPARE(preview.status, 0);
    // A preview prints only the new name, without the path's folder part.
    QCOMPARE(preview.outLines(),
             (QStringList{"a.nsf -> Alpha.nsf", "../b.nsf -> Beta.nsf", "deeper/c.nsf -> Gamma.nsf"}));

    const Run rename = run({QStringLiteral("rename"), QStringLiteral("a.nsf"), QStringLiteral("../b.nsf"),
                            QStringLiteral("-r"), QStringLiteral("deeper")},
                           start);
    QCOMPARE(rename.status, 0);
    // A rename prints the new path in the same form as the path given: "../b.nsf" becomes
    // "../Beta.nsf".
    QCOMPARE(rename.outLines(),
             (QStringList{"a.nsf -> Alpha.nsf", "../b.nsf -> ../Beta.nsf", "deeper/c.nsf -> deeper/Gamma.nsf"}));
    QCOMPARE(rename.err, QByteArray());
    // Each file is renamed in its own folder, and its bytes show where it came from:
    // "Beta.nsf=b.nsf".
    QCOMPARE(diskState(), (QStringList{"Beta.nsf=b.nsf", "sub/", "sub/Alpha.nsf=sub/a.nsf", "sub/deeper/",
                                       "sub/deeper/Gamma.nsf=sub/deeper/c.nsf"}));
    // The decoy files are still there, so nothing was renamed in the stored folder.
    QVERIFY(QFileInfo::exists(decoy + QStringLiteral("/sub/a.nsf")));
    QVERIFY(QFileInfo::exists(decoy + QStringLiteral("/b.nsf")));
}

void tst_Cli::format_data()
{
    // An empty value writes no settings file, so the program's built-in defaults apply.
    QTest::addColumn<QByteArray>("settings"); // empty: no settings file
    QTest::addColumn<QStringList>("options");
    // The header's chip-flag byte; the expected names show how it is rendered.
    QTest::addColumn<int>("chips");
    QTest::addColumn<QByteArray>("artist"); // the copyright too
    QTest::addColumn<QString>("preview");

    // clang-format off
    QTest::newRow("no settings file: the first run's format") << QByteArray() << QStringList{} << 0x01
        << QByteArray("Someone") << "Title - (Konami VRCVI).nsf";
    QTest::newRow("the stored format") << QByteArray("[General]\nFormat=%A - %T.nsf\n") << QStringList{} << 0
        << QByteArray("Someone") << "Someone - Title.nsf";
    // A key with no [General] section before it still counts; %S shows as 3 with the fixture's
    // header.
    QTest::newRow("keys at the top level without a section") << QByteArray("Format=%S %T.nsf\n") << QStringList{}
        << 0 << QByteArray("Someone") << "3 Title.nsf";
    QTest::newRow("--format instead of the stored one") << QByteArray("[General]\nFormat=%A - %T.nsf\n")
        << QStringList{"--format", "%T (%S).nsf"} << 0 << QByteArray("Someone") << "Title (3).nsf";
    QTest::newRow("--format=F") << QByteArray("[General]\nFormat=%A - %T.nsf\n") << QStringList{"--format=%T!"} << 0
        << QByteArray("Someone") << "Title!.nsf";
    // The stored replacement texts are still used when --format replaces the stored format: "<?>"
    // becomes "Nobody", and each chip flag adds its stored suffix.
    QTest::newRow("the stored replacement texts with --format")
        << QByteArray("[General]\nFormat=%T.nsf\nUNKNOWN_ARTIST=Nobody\nVRCVI=+Six\nFDS=+Disk\n")
        << QStringList{"--format", "%A %T%F.nsf"} << 0x05 << QByteArray("<?>") << "Nobody Title+Six+Disk.nsf";
    QTest::newRow("the stored unknown copyright, under its key with a blank")
        << QByteArray("[General]\nUNKNOWN%20COPYRIGHT=No Owner\n") << QStringList{"--format", "%C.nsf"} << 0
        << QByteArray("?") << "No Owner.nsf";
    // clang-format on
}

void tst_Cli::format()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, options);
    QFETCH(int, chips);
    QFETCH(QByteArray, artist);
    QFETCH(QString, preview);
    // With no settings file written, the row tests the program's defaults.
    if (!settings.isEmpty())
        writeSettings(settings);
    NsfFixture::Header header;
    header.artist = artist;
    header.copyright = artist;
    header.chipFlags = chips;
    QVERIFY(NsfFixture::WriteNsf(file(QStringLiteral("a.nsf")), header));

    const Run text = run(QStringList{QStringLiteral("preview")} + options + QStringList{QStringLiteral("a.nsf")});
    QCOMPARE(text.status, 0);
    // The preview shows exactly the one name the rename then uses.
    QCOMPARE(text.outLines(), QStringList{QStringLiteral("a.nsf -> ") + preview});
    const Run rename = run(QStringList{QStringLiteral("rename")} + options + QStringList{QStringLiteral("a.nsf")});
    QCOMPARE(rename.status, 0);
    QCOMPARE(rename.outLines(), QStringList{QStringLiteral("a.nsf -> ") + preview});
    // The file now exists under the name the preview showed.
    QVERIFY(QFileInfo::exists(file(preview)));
}

void tst_Cli::renameRun_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("arguments");
    // Per file in run order: "path|preview|issue|result|new path"; preview and issue empty for
    // an unreadable file, new path "-" when there is none.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("after");

    // 250 characters plus "Alpha.nsf" make a 259-byte name, longer than the 255 bytes a name may
    // have on common Linux file systems.
    const QString tooLong = QString(250, QLatin1Char('x'));
    // clang-format off
    QTest::newRow("renamed, and already so named")
        << QStringList{"a.nsf=Alpha", "Beta.nsf=Beta", "c.txt:text"} << QStringList{"-r", "."}
        << QStringList{"./Beta.nsf|Beta.nsf|unchanged|unchanged|-", "./a.nsf|Alpha.nsf|none|renamed|./Alpha.nsf"}
        << 0 << QStringList{"Alpha.nsf=a.nsf", "Beta.nsf=Beta.nsf", "c.txt=c.txt"};
    // Both files want Same.nsf; a.nsf comes first and gets it, and b.nsf is marked shared_preview
    // in the preview and taken in the run.
    QTest::newRow("an earlier file of the run takes the name first")
        << QStringList{"a.nsf=Same", "b.nsf=Same"} << QStringList{"a.nsf", "b.nsf"}
        << QStringList{"a.nsf|Same.nsf|none|renamed|Same.nsf", "b.nsf|Same.nsf|shared_preview|taken|-"}
        << 1 << QStringList{"Same.nsf=a.nsf", "b.nsf=b.nsf"};
    // A file that is not part of the run holds Alpha.nsf, so a.nsf is left alone and the holder's
    // bytes are unchanged.
    QTest::newRow("an unlisted file holds the name")
        << QStringList{"a.nsf=Alpha", "Alpha.nsf:not an NSF file"} << QStringList{"a.nsf"}
        << QStringList{"a.nsf|Alpha.nsf|name_taken|taken|-"}
        << 1 << QStringList{"Alpha.nsf=Alpha.nsf", "a.nsf=a.nsf"};
    QTest::newRow("a folder holds the name")
        << QStringList{"a.nsf=Alpha", "Alpha.nsf/"} << QStringList{"-r", "."}
        << QStringList{"./a.nsf|Alpha.nsf|name_taken|taken|-"}
        << 1 << QStringList{"Alpha.nsf/", "a.nsf=a.nsf"};
    // B.nsf comes first in byte order and moves to Cee.nsf, which frees B.nsf for a.nsf.
    QTest::newRow("a file above is renamed away first")
        << QStringList{"B.nsf=Cee", "a.nsf=B"} << QStringList{"-r", "."}
        << QStringList{"./B.nsf|Cee.nsf|none|renamed|./Cee.nsf", "./a.nsf|B.nsf|none|renamed|./B.nsf"}
        << 0 << QStringList{"B.nsf=a.nsf", "Cee.nsf=B.nsf"};
    // a.nsf is handled first, while b.nsf still exists, so its new name is taken; b.nsf then
    // renames.
    QTest::newRow("a file below still has the name when its turn comes")
        << QStringList{"a.nsf=b", "b.nsf=Cee"} << QStringList{"a.nsf", "b.nsf"}
        << QStringList{"a.nsf|b.nsf|name_taken|taken|-", "b.nsf|Cee.nsf|none|renamed|Cee.nsf"}
        << 1 << QStringList{"Cee.nsf=b.nsf", "a.nsf=a.nsf"};
    // A swap is never done: each wants a name the other holds, and both stay.
    QTest::newRow("two files that want each other's names")
        << QStringList{"a.nsf=b", "b.nsf=a"} << QStringList{"a.nsf", "b.nsf"}
        << QStringList{"a.nsf|b.nsf|name_taken|taken|-", "b.nsf|a.nsf|name_taken|taken|-"}
        << 1 << QStringList{"a.nsf=a.nsf", "b.nsf=b.nsf"};
    // Alpha.nsf already has its name, so b.nsf may not take it from it.
    QTest::newRow("a file that stays keeps its name from the files below")
        << QStringList{"Alpha.nsf=Alpha", "b.nsf=Alpha"} << QStringList{"Alpha.nsf", "b.nsf"}
        << QStringList{"Alpha.nsf|Alpha.nsf|unchanged|unchanged|-", "b.nsf|Alpha.nsf|name_taken|taken|-"}
        << 1 << QStringList{"Alpha.nsf=Alpha.nsf", "b.nsf=b.nsf"};
    // A title starting with a dot would make a hidden file; that file fails, and the next file is
    // still renamed.
    QTest::newRow("a name that would hide the file")
        << QStringList{"a.nsf=.secret", "b.nsf=Beta"} << QStringList{"a.nsf", "b.nsf"}
        << QStringList{"a.nsf|.secret.nsf|hidden_name|failed|-", "b.nsf|Beta.nsf|none|renamed|Beta.nsf"}
        << 1 << QStringList{"Beta.nsf=b.nsf", "a.nsf=a.nsf"};
    // The name's length is checked first; the file is left alone with too_long.
    QTest::newRow("a name too long for the file system")
        << QStringList{"a.nsf=Alpha"} << QStringList{"--format", tooLong + "%T.nsf", "a.nsf"}
        << QStringList{"a.nsf|" + tooLong + "Alpha.nsf|too_long|failed|-"}
        << 1 << QStringList{"a.nsf=a.nsf"};
    // Unreadable and missing files have no preview or issue; the run still renames b.nsf and exits
    // with 1.
    QTest::newRow("unreadable and missing files, the others still done")
        << QStringList{"a.nsf:garbage", "b.nsf=Beta"} << QStringList{"a.nsf", "gone.nsf", "b.nsf"}
        << QStringList{"a.nsf|||unreadable|-", "gone.nsf|||unreadable|-", "b.nsf|Beta.nsf|none|renamed|Beta.nsf"}
        << 1 << QStringList{"Beta.nsf=b.nsf", "a.nsf=a.nsf"};
    // "./b.nsf" and "a.nsf" name files in the same folder, so the name b.nsf is freed before a.nsf
    // needs it.
    QTest::newRow("a file above, named in another form, is renamed away first")
        << QStringList{"b.nsf=c", "a.nsf=b"} << QStringList{"./b.nsf", "a.nsf"}
        << QStringList{"./b.nsf|c.nsf|none|renamed|./c.nsf", "a.nsf|b.nsf|none|renamed|b.nsf"}
        << 0 << QStringList{"b.nsf=a.nsf", "c.nsf=b.nsf"};
    // "./Same.nsf" and "Same.nsf" are one name, so the second file is refused as shared_preview.
    QTest::newRow("one new name in two forms")
        << QStringList{"a.nsf=Same", "b.nsf=Same"} << QStringList{"./a.nsf", "b.nsf"}
        << QStringList{"./a.nsf|Same.nsf|none|renamed|./Same.nsf", "b.nsf|Same.nsf|shared_preview|taken|-"}
        << 1 << QStringList{"Same.nsf=a.nsf", "b.nsf=b.nsf"};
    // A.nsf is a hard link to a.nsf under the name a.nsf wants; it is reported as name_taken and
    // both names stay.
    QTest::newRow("a hard link of the file at its name in another case")
        << QStringList{"a.nsf=A", "A.nsf=>a.nsf"} << QStringList{"a.nsf"}
        << QStringList{"a.nsf|A.nsf|name_taken|taken|-"} << 1 << QStringList{"A.nsf=a.nsf", "a.nsf=a.nsf"};
    // The same new name in two folders causes no clash.
    QTest::newRow("folders below, each renamed in its own folder")
        << QStringList{"d/", "d/x.nsf=Same", "e/", "e/y.nsf=Same"} << QStringList{"-r", "."}
        << QStringList{"./d/x.nsf|Same.nsf|none|renamed|./d/Same.nsf", "./e/y.nsf|Same.nsf|none|renamed|./e/Same.nsf"}
        << 0 << QStringList{"d/", "d/Same.nsf=d/x.nsf", "e/", "e/Same.nsf=e/y.nsf"};
    // clang-format on
}

// The preview's issues, the dry run and the real run over the same folder: the dry run prints
// what the real run then prints, byte for byte, and changes nothing.
void tst_Cli::renameRun()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QFETCH(int, status);
    QFETCH(QStringList, after);
    // The format %T.nsf makes each preview the title followed by ".nsf".
    writeSettings("[General]\nFormat=%T.nsf\n");

    QStringList expectedIssues;
    QStringList expectedResults;
    QStringList expectedText;
    QStringList failedPaths;
    // A row "b.nsf|Same.nsf|shared_preview|taken|-" expects the issue
    // "b.nsf|Same.nsf|shared_preview", the result "b.nsf|-|taken", no text line and one error line
    // for b.nsf.
    for (const QString &f : files) {
        const QStringList parts = f.split(QLatin1Char('|'));
        // An unreadable file has an empty preview and no preview line, but it still gets a result
        // line.
        if (!parts.at(1).isEmpty())
            expectedIssues.append(parts.at(0) + QLatin1Char('|') + parts.at(1) + QLatin1Char('|') + parts.at(2));
        expectedResults.append(parts.at(0) + QLatin1Char('|') + parts.at(4) + QLatin1Char('|') + parts.at(3));
        if (parts.at(3) == QLatin1String("renamed"))
            expectedText.append(parts.at(0) + QStringLiteral(" -> ") + parts.at(4));
        else if (parts.at(3) != QLatin1String("unchanged"))
            failedPaths.append(parts.at(0));
    }

    // The text run and the JSON run each start from a fresh scene, because the first real run
    // changes the disk.
    for (const bool json : {false, true}) {
        const QString mode = json ? QStringLiteral("json") : QStringLiteral("text");
        freshFiles();
        makeScene(entries);
        const QMap<QString, QByteArray> before = snapshot();

        // The preview is always JSON, so issues can be read by key in both modes.
        const Run preview = run(QStringList{QStringLiteral("preview"), QStringLiteral("--json")} + arguments);
        QStringList issues;
        for (const QJsonObject &object : jsonLines(preview.out)) {
            QCOMPARE(keysOf(object), (QStringList{"issue", "path", "preview"}));
            issues.append(object.value(QStringLiteral("path")).toString() + QLatin1Char('|') +
                          object.value(QStringLiteral("preview")).toString() + QLatin1Char('|') +
                          object.value(QStringLiteral("issue")).toString());
        }
        QCOMPARE(issues, expectedIssues);
        // Issues are information: only unreadable files fail a preview.
        QCOMPARE(preview.status, expectedIssues.size() == files.size() ? 0 : 1);

        QStringList options{QStringLiteral("rename")};
        if (json)
            options.append(QStringLiteral("--json"));
        const Run dry = run(options + QStringList{QStringLiteral("--dry-run")} + arguments);
        // Checked before the real run; the mode name in the message tells which pass failed.
        QVERIFY2(snapshot() == before, qPrintable(mode));
        const Run real = run(options + arguments);

        QCOMPARE(real.status, status);
        QCOMPARE(dry.status, real.status);
        // The dry run must print byte for byte what the real run prints, and end with the same
        // status.
        QCOMPARE(dry.out, real.out);
        QCOMPARE(dry.err, real.err);
        // The disk after the real run, with each file named by its origin.
        QCOMPARE(diskState(), after);

        if (json) {
            QStringList results;
            for (const QJsonObject &object : jsonLines(real.out)) {
                QCOMPARE(keysOf(object), (QStringList{"new_path", "path", "result"}));
                results.append(object.value(QStringLiteral("path")).toString() + QLatin1Char('|') +
                               jsonText(object.value(QStringLiteral("new_path"))) + QLatin1Char('|') +
                               object.value(QStringLiteral("result")).toString());
            }
            QCOMPARE(results, expectedResults);
        } else {
            QCOMPARE(real.outLines(), expectedText);
        }
        // One line for each file not renamed and not already so named, in run order.
        const QStringList errors = real.errLines();
        QCOMPARE(errors.size(), failedPaths.size());
        for (qsizetype i = 0; i < errors.size(); ++i) {
            // Only the start of each line is fixed, the program's name and the path; some reason
            // must follow it.
            const QString prefix = QStringLiteral("quorvin-cli: ") + failedPaths.at(i) + QStringLiteral(": ");
            QVERIFY2(errors.at(i).startsWith(prefix) && errors.at(i).size() > prefix.size(), qPrintable(errors.at(i)));
        }
    }
}

void tst_Cli::renameRefusesANameTakenAfterTheDryRun()
{
    writeSettings("[General]\nFormat=%T.nsf\n");
    makeScene({"a.nsf=Alpha", "b.nsf=Beta"});
    const Run dry =
        run({QStringLiteral("rename"), QStringLiteral("--dry-run"), QStringLiteral("a.nsf"), QStringLiteral("b.nsf")});
    QCOMPARE(dry.status, 0);
    QCOMPARE(dry.outLines(), (QStringList{"a.nsf -> Alpha.nsf", "b.nsf -> Beta.nsf"}));

    // Someone else's file appears at the new name between the dry run and the run.
    const QByteArray theirs("written by another program");
    // Bytes no scene entry made, written at the name a.nsf wants.
    QVERIFY(NsfFixture::WriteBytes(file(QStringLiteral("Alpha.nsf")), theirs));
    // Recording these bytes lets diskState show this file as "theirs" rather than "?".
    m_origins.insert(theirs, QStringLiteral("theirs"));
    const Run real =
        run({QStringLiteral("rename"), QStringLiteral("--json"), QStringLiteral("a.nsf"), QStringLiteral("b.nsf")});
    // The later check finds the name taken: a.nsf is refused with status 1, while b.nsf is still
    // renamed.
    QCOMPARE(real.status, 1);
    const QList<QJsonObject> results = jsonLines(real.out);
    QCOMPARE(results.size(), 2);
    QCOMPARE(results.at(0).value(QStringLiteral("result")).toString(), QStringLiteral("taken"));
    // A refused file's new_path is JSON null, not a missing member.
    QVERIFY(results.at(0).value(QStringLiteral("new_path")).isNull());
    QCOMPARE(results.at(1).value(QStringLiteral("result")).toString(), QStringLiteral("renamed"));
    QCOMPARE(real.errLines(), QStringList{QStringLiteral(
                                  "quorvin-cli: a.nsf: cannot be renamed to 'Alpha.nsf': the name is already in use")});
    // The other file is untouched, and a.nsf keeps its name.
    QCOMPARE(diskState(), (QStringList{"Alpha.nsf=theirs", "Beta.nsf=b.nsf", "a.nsf=a.nsf"}));
}

void tst_Cli::info()
{
    NsfFixture::Header a;
    a.title = "Alpha";
    a.artist = "Composer";
    a.copyright = "1987 Kestrel";
    a.songCount = 12;
    // The expected output renders this value as two chip names, in the order of their bits.
    a.chipFlags = 0x05;
    QVERIFY(NsfFixture::WriteNsf(file(QStringLiteral("a.nsf")), a));
    // Four bytes, too short for a header: an unreadable file.
    QVERIFY(NsfFixture::WriteBytes(file(QStringLiteral("bad.nsf")), "NESM"));
    NsfFixture::Header b;
    b.title = "Beta";
    b.songCount = 255;
    b.chipFlags = 0xC0; // bits without a chip
    QVERIFY(NsfFixture::WriteNsf(file(QStringLiteral("b.nsf")), b));
    QVERIFY(QDir().mkpath(file(QStringLiteral("d"))));
    // The second a.nsf and ./b.nsf are dropped as repeats; d and bad.nsf each give one error line.
    const QStringList paths{"a.nsf", "bad.nsf", "d", "b.nsf", "a.nsf", "./b.nsf"};

    const Run text = run(QStringList{QStringLiteral("info")} + paths);
    QCOMPARE(text.status, 1);
    QCOMPARE(QString::fromUtf8(text.out), QStringLiteral("path:      a.nsf\n"
                                                         "title:     Alpha\n"
                                                         "artist:    Composer\n"
                                                         "copyright: 1987 Kestrel\n"
                                                         "songs:     12\n"
                                                         "chips:     Konami VRCVI, FDS Sound\n"
                                                         "\n"
                                                         "path:      b.nsf\n"
                                                         "title:     Beta\n"
                                                         "artist:    Artist\n"
                                                         "copyright: Copyright\n"
                                                         "songs:     255\n"
                                                         "chips:     none\n"));
    // The folder's error comes before bad.nsf's, although bad.nsf is named first.
    const QStringList errors{"quorvin-cli: d: is a folder",
                             "quorvin-cli: bad.nsf: not an NSF file (no complete NSF header)"};
    QCOMPARE(text.errLines(), errors);

    const Run json = run(QStringList{QStringLiteral("info"), QStringLiteral("--json")} + paths);
    QCOMPARE(json.status, 1);
    QCOMPARE(json.errLines(), errors);
    const QList<QJsonObject> objects = jsonLines(json.out);
    QCOMPARE(objects.size(), 2);
    const QJsonObject first = objects.at(0);
    QCOMPARE(keysOf(first), (QStringList{"artist", "chip_names", "chips", "copyright", "path", "songs", "title"}));
    QCOMPARE(first.value(QStringLiteral("path")).toString(), QStringLiteral("a.nsf"));
    QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("Alpha"));
    QCOMPARE(first.value(QStringLiteral("artist")).toString(), QStringLiteral("Composer"));
    QCOMPARE(first.value(QStringLiteral("copyright")).toString(), QStringLiteral("1987 Kestrel"));
    // songs and chips are JSON numbers, not strings.
    QCOMPARE(first.value(QStringLiteral("songs")), QJsonValue(12));
    QCOMPARE(first.value(QStringLiteral("chips")), QJsonValue(5));
    QCOMPARE(first.value(QStringLiteral("chip_names")).toArray(),
             (QJsonArray{QStringLiteral("Konami VRCVI"), QStringLiteral("FDS Sound")}));
    const QJsonObject second = objects.at(1);
    QCOMPARE(second.value(QStringLiteral("songs")), QJsonValue(255));
    // The raw flag value is kept even when no chip has a name.
    QCOMPARE(second.value(QStringLiteral("chips")), QJsonValue(0xC0));
    // With no chip names, chip_names is still an array, just an empty one.
    QVERIFY(second.value(QStringLiteral("chip_names")).isArray());
    QCOMPARE(second.value(QStringLiteral("chip_names")).toArray(), QJsonArray());

    // A run in which every file is read exits with 0 and writes nothing on standard error.
    const Run allRead = run({QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("b.nsf")});
    QCOMPARE(allRead.status, 0);
    QCOMPARE(allRead.err, QByteArray());
}

void tst_Cli::jsonIsEscaped()
{
    // Quote, backslash, control characters, DEL and the code page's upper half in a header text.
    const QByteArray raw("Q\"B\\S\x01\x1f\t\n\x7f\x80\xe9 end");
    QString title;
    // The expected title is built byte by byte through the fixture's code page table, just as the
    // program must read it.
    for (const char c : raw)
        title += NsfFixture::Cp1252Char(static_cast<unsigned char>(c));
    NsfFixture::Header header;
    header.title = raw;
    // A name with a quote, a backslash, a line break and letters beyond ASCII.
    const QString name = QStringLiteral("we\"ird\\na\nme \u00e9\u20ac\u65e5.nsf");
    QVERIFY(NsfFixture::WriteNsf(file(name), header));

    const Run info = run({QStringLiteral("info"), QStringLiteral("--json"), name});
    QCOMPARE(info.status, 0);
    // A single newline shows that the line break in both the name and the title was escaped inside
    // the JSON line.
    QCOMPARE(info.out.count('\n'), 1);
    const QList<QJsonObject> objects = jsonLines(info.out);
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.at(0).value(QStringLiteral("path")).toString(), name);
    QCOMPARE(objects.at(0).value(QStringLiteral("title")).toString(), title);

    // The walk finds the file by its .nsf ending; %T with no extension still gives a ".nsf"
    // preview.
    const Run preview = run({QStringLiteral("preview"), QStringLiteral("--json"), QStringLiteral("-r"),
                             QStringLiteral("."), QStringLiteral("--format"), QStringLiteral("%T")});
    QCOMPARE(preview.status, 0);
    QCOMPARE(preview.out.count('\n'), 1);
    const QList<QJsonObject> previews = jsonLines(preview.out);
    QCOMPARE(previews.size(), 1);
    // A walked file's path is the folder given, "./", followed by its name.
    QCOMPARE(previews.at(0).value(QStringLiteral("path")).toString(), QStringLiteral("./") + name);
    // The name keeps what a file name may hold: the quote and the backslash go.
    QString expected = title + QStringLiteral(".nsf");
    // Removing only these two characters from the title leaves the other characters, control bytes
    // included, in the expected name.
    expected.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    QCOMPARE(previews.at(0).value(QStringLiteral("preview")).toString(), expected);
}

void tst_Cli::setWrites_data()
{
    QTest::addColumn<QStringList>("options");
    // The bytes each field holds afterwards; null: the field is not touched.
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("artist");
    QTest::addColumn<QByteArray>("copyright");

    // A null array, which isNull tells apart from the empty text a row could give.
    const QByteArray kept;
    // 31 characters, the most a field takes while still leaving room for its NUL.
    const QString thirtyOne = QStringLiteral("abcdefghijklmnopqrstuvwxyz01234");
    // clang-format off
    QTest::newRow("title alone") << QStringList{"--title", "New Song"} << QByteArray("New Song") << kept << kept;
    QTest::newRow("artist alone") << QStringList{"--artist", "Someone Else"} << kept << QByteArray("Someone Else") << kept;
    QTest::newRow("copyright alone") << QStringList{"--copyright", "2001 Them"} << kept << kept << QByteArray("2001 Them");
    QTest::newRow("all three") << QStringList{"--copyright", "C", "--title", "T", "--artist", "A"}
        << QByteArray("T") << QByteArray("A") << QByteArray("C");
    // Blanks at the end are cut off, while blanks at the start are kept as given.
    QTest::newRow("trailing blanks go, leading ones stay") << QStringList{"--title", "  Tune   "}
        << QByteArray("  Tune") << kept << kept;
    // An empty text, blanks alone or a lone "?" are all written as "<?>".
    QTest::newRow("empty is the unknown mark") << QStringList{"--artist", ""} << kept << QByteArray("<?>") << kept;
    QTest::newRow("blanks alone are the unknown mark") << QStringList{"--artist", "   "} << kept << QByteArray("<?>") << kept;
    QTest::newRow("a lone question mark is the unknown mark") << QStringList{"--copyright", "?"} << kept << kept
        << QByteArray("<?>");
    QTest::newRow("31 characters and the field's NUL") << QStringList{"--title", thirtyOne} << thirtyOne.toLatin1()
        << kept << kept;
    // The trailing blanks are cut off first, so 31 characters plus blanks still fit.
    QTest::newRow("31 characters after the blanks go") << QStringList{"--title", thirtyOne + "    "}
        << thirtyOne.toLatin1() << kept << kept;
    // Each character maps to one code page byte, as the row spells them, and characters above
    // U+00FF fit too when the code page holds them.
    QTest::newRow("the code page's letters") << QStringList{"--title", "Caf\u00e9 \u20ac\u2122 \u0178"}
        << QByteArray("Caf\xe9 \x80\x99 \x9f") << kept << kept;
    // Given twice, the later value wins.
    QTest::newRow("the last one given") << QStringList{"--title", "First", "--title", "Second"}
        << QByteArray("Second") << kept << kept;
    // clang-format on
}

// A field not given keeps its bytes exactly, the junk after its first NUL too.
void tst_Cli::setWrites()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, artist);
    QFETCH(QByteArray, copyright);
    NsfFixture::Header header;
    // The explicit length of 14 keeps the bytes after the NUL, which must survive when the title
    // is not set.
    header.title = QByteArray("Old\0junk after", 14);
    // 13 bytes: the artist, its NUL and two stray bytes after it.
    header.artist = QByteArray("Old Artist\0\x01\x02", 13);
    header.copyright = "Old Copyright";
    // 300 bytes after the header show that the rest of the file is kept as it was.
    const QByteArray tail = NsfFixture::TuneData(300);
    const QString path = file(QStringLiteral("song.nsf"));
    QVERIFY(NsfFixture::WriteNsf(path, header, tail));
    // Built from the file as written, then changed only in the fields the row sets.
    QByteArray expected = NsfFixture::ReadBytes(path);
    const QByteArray *fields[3] = {&title, &artist, &copyright};
    const int offsets[3] = {NsfFixture::TitleOffset, NsfFixture::ArtistOffset, NsfFixture::CopyrightOffset};
    for (int i = 0; i < 3; ++i) {
        if (!fields[i]->isNull())
            expected.replace(offsets[i], NsfFixture::FieldSize, NsfFixture::Field(*fields[i]));
    }

    const Run set = run(QStringList{QStringLiteral("set")} + options + QStringList{QStringLiteral("song.nsf")});
    QCOMPARE(set.status, 0);
    // A successful set prints nothing at all.
    QCOMPARE(set.out, QByteArray());
    QCOMPARE(set.err, QByteArray());
    // Every byte of the file, header and tail alike, must be as expected.
    QCOMPARE(NsfFixture::ReadBytes(path), expected);

    // What info reads back is what was asked for.
    const Run info = run({QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("song.nsf")});
    QCOMPARE(info.status, 0);
    const QList<QJsonObject> objects = jsonLines(info.out);
    QCOMPARE(objects.size(), 1);
    const char *const keys[3] = {"title", "artist", "copyright"};
    for (int i = 0; i < 3; ++i) {
        if (fields[i]->isNull())
            continue;
        QString text;
        for (const char c : *fields[i])
            text += NsfFixture::Cp1252Char(static_cast<unsigned char>(c));
        QCOMPARE(objects.at(0).value(QLatin1String(keys[i])).toString(), text);
    }
}

void tst_Cli::setRefuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Used only when the status is 1; a status of 2 is a usage error.
    QTest::addColumn<QString>("reason"); // a part of the one error line, for a status of 1

    // 33 characters, two more than a field takes.
    const QString long33 = QString(33, QLatin1Char('L'));
    // clang-format off
    QTest::newRow("a title of 33 characters") << QStringList{"--title", long33, "song.nsf"} << 1
        << "the title has 33 characters; the header holds at most 31";
    // 32 characters would fill the field with no room for its NUL, so it is refused as well.
    QTest::newRow("a title of 32 characters, which would leave the field no NUL")
        << QStringList{"--title", QString(32, QLatin1Char('L')), "song.nsf"} << 1 << "the title has 32 characters";
    QTest::newRow("a tab") << QStringList{"--title", "A\tB", "song.nsf"} << 1 << "a control character (U+0009)";
    QTest::newRow("a line break") << QStringList{"--artist", "A\nB", "song.nsf"} << 1 << "a control character (U+000A)";
    QTest::newRow("DEL") << QStringList{"--copyright", "A\x7f", "song.nsf"} << 1 << "a control character (U+007F)";
    // Characters the code page cannot hold are named by their code point in the message.
    QTest::newRow("a character outside the code page") << QStringList{"--artist", "Snow \u2603", "song.nsf"} << 1
        << "U+2603";
    QTest::newRow("a character beyond the basic plane") << QStringList{"--copyright", "\U0001F3B5", "song.nsf"} << 1
        << "U+1F3B5";
    QTest::newRow("a good text beside a refused one writes neither")
        << QStringList{"--title", "Fine", "--copyright", long33 + "x", "song.nsf"} << 1 << "the copyright has 34";
    QTest::newRow("no such file") << QStringList{"--title", "T", "gone.nsf"} << 1 << "no such file or folder";
    QTest::newRow("not an NSF file") << QStringList{"--title", "T", "text.nsf"} << 1 << "not an NSF file";
    QTest::newRow("a folder") << QStringList{"--title", "T", "d"} << 1 << "is a folder";
    // With no field to set, the usage error exits with 2 and has no reason to check.
    QTest::newRow("no text to write") << QStringList{"song.nsf"} << 2 << QString();
    // clang-format on
}

void tst_Cli::setRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, reason);
    // A valid NSF file with 64 bytes of tune data after the header.
    QVERIFY(NsfFixture::WriteNsf(file(QStringLiteral("song.nsf")), NsfFixture::Header(), NsfFixture::TuneData(64)));
    // 200 bytes of 'x', long enough for a header but not an NSF one.
    QVERIFY(NsfFixture::WriteBytes(file(QStringLiteral("text.nsf")), QByteArray(200, 'x')));
    QVERIFY(QDir().mkpath(file(QStringLiteral("d"))));
    const QMap<QString, QByteArray> before = snapshot();

    const Run set = run(QStringList{QStringLiteral("set")} + arguments);
    QCOMPARE(set.status, status);
    QCOMPARE(set.out, QByteArray());
    // Every row, including the usage error, must leave all three entries exactly as they were.
    QCOMPARE(snapshot(), before);
    if (status == 1) {
        const QStringList errors = set.errLines();
        QCOMPARE(errors.size(), 1);
        // The error line names the file, the last argument, as given.
        QVERIFY2(errors.first().startsWith(QStringLiteral("quorvin-cli: ") + arguments.last() + QStringLiteral(": ")),
                 qPrintable(errors.first()));
        QVERIFY2(errors.first().contains(reason), qPrintable(errors.first()));
    }
}

void tst_Cli::setOnSeveralFiles_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("errors");  // standard error, line by line
    QTest::addColumn<QStringList>("written"); // the files that hold the title afterwards

    const QString long33(33, QLatin1Char('L'));
    // The reason each file gets when the text itself is refused, with the file's path put before
    // it.
    const QString refused33 =
        QStringLiteral(": the title has 33 characters; the header holds at most 31; nothing written");
    // clang-format off
    QTest::newRow("every file written") << QStringList{"a.nsf", "b.nsf"} << "New Song" << QStringList()
        << QStringList{"a.nsf", "b.nsf"};
    QTest::newRow("a file that is no NSF file among them") << QStringList{"a.nsf", "text.nsf", "b.nsf"} << "New Song"
        << QStringList{"quorvin-cli: text.nsf: not an NSF file (no complete NSF header)"} << QStringList{"a.nsf", "b.nsf"};
    QTest::newRow("a missing file and a folder among them") << QStringList{"gone.nsf", "a.nsf", "d"} << "New Song"
        << QStringList{"quorvin-cli: gone.nsf: no such file or folder", "quorvin-cli: d: is a folder"}
        << QStringList{"a.nsf"};
    // a.nsf and ./a.nsf are one file: it is written once and gives no error.
    QTest::newRow("one file named twice") << QStringList{"a.nsf", "./a.nsf", "b.nsf"} << "New Song" << QStringList()
        << QStringList{"a.nsf", "b.nsf"};
    QTest::newRow("a refused text is written into no file") << QStringList{"a.nsf", "b.nsf"} << long33
        << QStringList{"quorvin-cli: a.nsf" + refused33, "quorvin-cli: b.nsf" + refused33} << QStringList();
    // clang-format on
}

// The same change to each file; each file's outcome as for one file alone.
void tst_Cli::setOnSeveralFiles()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, title);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, written);
    QVERIFY(NsfFixture::WriteNsf(file(QStringLiteral("a.nsf")), NsfFixture::Header(), NsfFixture::TuneData(64)));
    // Different tune data, so a.nsf and b.nsf differ in bytes.
    QVERIFY(NsfFixture::WriteNsf(file(QStringLiteral("b.nsf")), NsfFixture::Header(), NsfFixture::TuneData(80, 1)));
    QVERIFY(NsfFixture::WriteBytes(file(QStringLiteral("text.nsf")), QByteArray(200, 'x')));
    QVERIFY(QDir().mkpath(file(QStringLiteral("d"))));
    const QMap<QString, QByteArray> before = snapshot();

    const Run set = run(QStringList{QStringLiteral("set"), QStringLiteral("--title"), title} + paths);
    QCOMPARE(set.errLines(), errors);
    // Status 1 exactly when some file gave an error line.
    QCOMPARE(set.status, errors.isEmpty() ? 0 : 1);
    QCOMPARE(set.out, QByteArray());
    QMap<QString, QByteArray> expected = before;
    for (const QString &name : written)
        expected[name].replace(5 + NsfFixture::TitleOffset, NsfFixture::FieldSize, NsfFixture::Field(title.toLatin1()));
    QCOMPARE(snapshot(), expected);
}

// The folder a fill works on: files whose names give texts, and files it passes over for each
// reason. Every header starts with the same texts, so that the bytes show what was written.
void tst_Cli::makeFillScene()
{
    NsfFixture::Header header;
    header.title = "Old Title";
    header.artist = "Old Artist";
    header.copyright = "Old Copyright";
    // 40 characters, more than the 31 a header field takes.
    const QString L40(40, QLatin1Char('L'));
    // Each name leads to one outcome of "%A - %T": a match, no " - " in the name, a text too long,
    // a control character, a character outside the code page, or a read-only file.
    const QStringList names{"A - " + L40 + ".nsf",
                            "Koji Kondo - Overworld.nsf",
                            "Nobody.nsf",
                            "Overworld (1986 Nintendo).nsf",
                            "Read - Only.nsf",
                            "Tab\there - Song.nsf",
                            "Zo\u00EB - Th\u00E8me.nsf",
                            "\u2603 - " + L40 + ".nsf",
                            "d/Boss (Konami).nsf",
                            "d/Other Artist - Boss.nsf"};
    QVERIFY(QDir().mkpath(file(QStringLiteral("d"))));
    for (const QString &name : names)
        QVERIFY(NsfFixture::WriteNsf(file(name), header, NsfFixture::TuneData(100)));
    // Starts like an NSF file but is too short to hold a header.
    QVERIFY(NsfFixture::WriteBytes(file(QStringLiteral("Broken - Header.nsf")), QByteArray("NESM\x1a short")));
    // An NSFe file is written whole, through a new file beside it: a folder that takes none stops it.
    QVERIFY(QDir().mkpath(file(QStringLiteral("ro"))));
    QVERIFY(NsfFixture::WriteBytes(file(QStringLiteral("ro/Ann - Tune.nsfe")),
                                   NsfFixture::PlayableNsfe({"Old Title", "Old Artist", "Old Copyright"})));
    // Read - Only.nsf gets 0444; when the tests run as root, the others are opened to every user,
    // because the fill then runs as another user.
    for (const QString &name : names + QStringList{"Broken - Header.nsf", "ro/Ann - Tune.nsfe"}) {
        const int mode = name.startsWith(QLatin1String("Read")) ? 0444 : NsfFixture::RunningAsRoot() ? 0666 : 0644;
        QVERIFY(::chmod(QFile::encodeName(file(name)).constData(), mode_t(mode)) == 0);
    }
    // 0555 lets the folder be read and searched but takes no new file.
    QVERIFY(::chmod(QFile::encodeName(file(QStringLiteral("ro"))).constData(), 0555) == 0);
}

QList<QByteArray> tst_Cli::asUserWhomPermissionsStop()
{
    // Not root: an empty wrapper, and the command runs as the test's own user.
    if (!NsfFixture::RunningAsRoot())
        return {};
    // The files and the settings must be reachable by the user the wrapper switches to.
    for (const QString &folder : {m_root->path(), m_files, m_home, m_config})
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    // runRaw puts these words before the program's path, so the wrapper starts it with the ids it
    // sets.
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

void tst_Cli::fill_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("text");    // standard output of the text run
    QTest::addColumn<QStringList>("errors");  // standard error of every run
    // Lines in JSON output order, each one "path=result".
    QTest::addColumn<QStringList>("results"); // "path=result", line by line of the JSON run
    QTest::addColumn<int>("status");

    // The same 40 characters that makeFillScene uses in its names.
    const QString L40(40, QLatin1Char('L'));
    const QString codePage = QStringLiteral("), which the header's code page (Windows-1252) cannot hold");
    const QString tooLong = QStringLiteral("the title has 40 characters; the header holds at most 31");
    // clang-format off
    QTest::newRow("every outcome, walked")
        << QStringList{"--pattern", "%A - %T", "-r", ".", "Koji Kondo - Overworld.nsf"}
        << QStringList{"./Koji Kondo - Overworld.nsf: title=Overworld, artist=Koji Kondo",
                       "./Zo\u00EB - Th\u00E8me.nsf: title=Th\u00E8me, artist=Zo\u00EB",
                       "./d/Other Artist - Boss.nsf: title=Boss, artist=Other Artist"}
        << QStringList{"quorvin-cli: ./A - " + L40 + ".nsf: " + tooLong + "; nothing written",
                       "quorvin-cli: ./Broken - Header.nsf: not an NSF file (no complete NSF header)",
                       "quorvin-cli: ./Nobody.nsf: the name does not match the pattern",
                       "quorvin-cli: ./Overworld (1986 Nintendo).nsf: the name does not match the pattern",
                       "quorvin-cli: ./Read - Only.nsf: access denied (the file is read-only or in use)",
                       "quorvin-cli: ./Tab\\there - Song.nsf: the artist holds a control character (U+0009), which "
                       "the header does not take; nothing written",
                       "quorvin-cli: ./\u2603 - " + L40 + ".nsf: " + tooLong + "; the artist holds '\u2603' (U+2603" +
                           codePage + "; nothing written",
                       "quorvin-cli: ./d/Boss (Konami).nsf: the name does not match the pattern",
                       "quorvin-cli: ./ro/Ann - Tune.nsfe: its folder takes no new file (read-only, or no "
                       "permission to write it)"}
        << QStringList{"./A - " + L40 + ".nsf=toolong", "./Broken - Header.nsf=unreadable",
                       "./Koji Kondo - Overworld.nsf=written", "./Nobody.nsf=nomatch",
                       "./Overworld (1986 Nintendo).nsf=nomatch", "./Read - Only.nsf=failed",
                       "./Tab\there - Song.nsf=codepage", "./Zo\u00EB - Th\u00E8me.nsf=written",
                       "./\u2603 - " + L40 + ".nsf=codepage", "./d/Boss (Konami).nsf=nomatch",
                       "./d/Other Artist - Boss.nsf=written", "./ro/Ann - Tune.nsfe=failed"}
        << 1;
    QTest::newRow("every file written, the fields in the header's order")
        << QStringList{"--pattern", "%T (%C)", "Overworld (1986 Nintendo).nsf", "d/Boss (Konami).nsf"}
        << QStringList{"Overworld (1986 Nintendo).nsf: title=Overworld, copyright=1986 Nintendo",
                       "d/Boss (Konami).nsf: title=Boss, copyright=Konami"}
        << QStringList()
        << QStringList{"Overworld (1986 Nintendo).nsf=written", "d/Boss (Konami).nsf=written"}
        << 0;
    // Unreadable and missing files are reported as unreadable, not as no match.
    QTest::newRow("an unreadable file that would not match either")
        << QStringList{"--pattern", "%T (%C)", "Broken - Header.nsf", "missing.nsf"}
        << QStringList()
        << QStringList{"quorvin-cli: Broken - Header.nsf: not an NSF file (no complete NSF header)",
                       "quorvin-cli: missing.nsf: no such file or folder"}
        << QStringList{"Broken - Header.nsf=unreadable", "missing.nsf=unreadable"}
        << 1;
    // A folder without -r is refused before anything is handled, so the JSON run prints no line.
    QTest::newRow("a folder without -r")
        << QStringList{"--pattern", "%T", "d"}
        << QStringList()
        << QStringList{"quorvin-cli: d: is a folder (add -r to take the NSF files in it)"}
        << QStringList()
        << 1;
    // clang-format on
}

// Text, JSON and dry runs of one fill agree byte for byte; the dry run leaves every byte of the
// folder as it was, and the real run writes exactly the texts it prints, and nothing else.
void tst_Cli::fill()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, text);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, results);
    QFETCH(int, status);

    // What each written file's line says it holds now.
    QMap<QString, QMap<QString, QString>> writes;
    // "./d/Other Artist - Boss.nsf: title=Boss, artist=Other Artist" becomes the key "d/Other
    // Artist - Boss.nsf" with title=Boss and artist=Other Artist; cleanPath drops "./" so the key
    // matches snapshot's names.
    for (const QString &line : text) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        QMap<QString, QString> &fields = writes[QDir::cleanPath(line.left(colon))];
        for (const QString &field : line.mid(colon + 2).split(QStringLiteral(", "))) {
            const qsizetype eq = field.indexOf(QLatin1Char('='));
            fields.insert(field.left(eq), field.mid(eq + 1));
        }
    }
    const QMap<QString, int> offsets{{"title", NsfFixture::TitleOffset},
                                     {"artist", NsfFixture::ArtistOffset},
                                     {"copyright", NsfFixture::CopyrightOffset}};

    // The text pass runs first and keeps its output here, for the JSON pass to compare against.
    QByteArray textOut;
    for (const bool json : {false, true}) {
        freshFiles();
        makeFillScene();
        // Taken after the scene is built, because for root it also opens the folders to the other
        // user.
        const QList<QByteArray> wrapper = asUserWhomPermissionsStop();
        const QMap<QString, QByteArray> before = snapshot();
        QList<QByteArray> command{"fill"};
        if (json)
            command.append("--json");
        // Arguments go to runRaw as UTF-8 bytes, so names like Zoë reach the program unchanged.
        for (const QString &a : arguments)
            command.append(a.toUtf8());

        // The same command with --dry-run put right after "fill".
        const Run dry = runRaw(QList<QByteArray>{"fill", "--dry-run"} + command.mid(1), Out::Pipe, wrapper);
        QCOMPARE(snapshot(), before);
        const Run real = runRaw(command, Out::Pipe, wrapper);
        QCOMPARE(dry.out, real.out);
        QCOMPARE(dry.err, real.err);
        QCOMPARE(dry.status, real.status);
        QCOMPARE(real.status, status);
        QCOMPARE(real.errLines(), errors);

        if (!json) {
            QCOMPARE(real.outLines(), text);
            textOut = real.out;
        } else {
            QStringList got;
            QStringList writtenLines;
            for (const QJsonObject &object : jsonLines(real.out)) {
                const QString path = object.value(QStringLiteral("path")).toString();
                const QString result = object.value(QStringLiteral("result")).toString();
                got.append(path + QLatin1Char('=') + result);
                QStringList keys{"path", "result"};
                // A file not written has exactly the path and result members.
                if (result != QLatin1String("written")) {
                    QCOMPARE(keysOf(object), keys);
                    continue;
                }
                // The fields the text line names, with the same values.
                QString line = path + QStringLiteral(": ");
                QStringList shown;
                for (const char *field : {"title", "artist", "copyright"}) {
                    if (!object.contains(QLatin1String(field)))
                        continue;
                    keys.append(QLatin1String(field));
                    shown.append(QLatin1String(field) + QLatin1Char('=') +
                                 object.value(QLatin1String(field)).toString());
                }
                keys.sort();
                QCOMPARE(keysOf(object), keys);
                writtenLines.append(line + shown.join(QStringLiteral(", ")));
            }
            QCOMPARE(got, results);
            // The text output escapes the tab in a path as "\t"; trimmed removes its final newline
            // before the comparison.
            QCOMPARE(writtenLines.join(QLatin1Char('\n')).replace(QLatin1Char('\t'), QStringLiteral("\\t")),
                     QString::fromUtf8(textOut).trimmed());
        }

        // Only the fields the text lines report are written, each at its header offset plus the
        // 5-byte snapshot prefix.
        QMap<QString, QByteArray> expected = before;
        for (auto it = writes.cbegin(); it != writes.cend(); ++it) {
            // Each reported path must be a file of the scene, otherwise replace would work on an
            // empty value.
            QVERIFY2(expected.contains(it.key()), qPrintable(it.key()));
            for (auto field = it->cbegin(); field != it->cend(); ++field)
                expected[it.key()].replace(5 + offsets.value(field.key()), NsfFixture::FieldSize,
                                           NsfFixture::Field(field.value().toLatin1()));
        }
        QCOMPARE(snapshot(), expected);
    }
}

// Every command reads the window's options and none writes them; nothing appears beside them.
void tst_Cli::optionsAreNeverWritten()
{
    makeScene({"a.nsf=Alpha", "d/", "d/b.nsf=Beta"});
    // Every command, and also help and a usage error.
    const QList<QStringList> commands{
        {"preview", "-r", "."},
        {"preview", "--json", "--format", "%A.nsf", "a.nsf"},
        {"rename", "--dry-run", "-r", "."},
        {"rename", "--json", "--format", "%T %S.nsf", "-r", "."},
        {"info", "--json", "d/b.nsf"},
        {"set", "--title", "Changed", "d/b.nsf"},
        {"fill", "--pattern", "%T", "-r", "."},
        {"--help"},
        {"rename", "--unknown", "."},
    };
    const QString settings = m_config + QStringLiteral("/Tamsel/Brisko.conf");
    // Every entry under the home, hidden ones too, sorted so that two walks can be compared.
    const auto configFiles = [this] {
        QStringList found;
        QDirIterator it(m_home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        found.sort();
        return found;
    };

    // Without a settings file none is made.
    for (const QStringList &command : commands)
        QVERIFY(run(command).status >= 0);
    // With no settings file, only the config folder that init made exists.
    QCOMPARE(configFiles(), QStringList{m_config});

    // Holds more keys than the program reads for renaming, so a rewrite would show up in the
    // bytes.
    writeSettings("[General]\nFormat=%T.nsf\nConfirmRename=True\nLastDir=/\nLeft=1500\n");
    QFile file(settings);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Dated three days back, so that any rewrite, even of the same bytes, changes the time.
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
    QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    file.close();
    const QByteArray bytes = NsfFixture::ReadBytes(settings);
    const QStringList files = configFiles();
    // Each run must exit on its own; a status of -1 would mean a crash or a hang.
    for (const QStringList &command : commands)
        QVERIFY(run(command).status >= 0);
    QCOMPARE(NsfFixture::ReadBytes(settings), bytes);
    // The time is compared in UTC, as it was set.
    QCOMPARE(QFileInfo(settings).lastModified().toUTC(), past);
    QCOMPARE(configFiles(), files);
}

namespace {

// Writes a file whose name is raw bytes, as no QString can name it.
bool writeRawNamed(const QString &folder, const QByteArray &name, const QByteArray &bytes)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    // O_EXCL fails if the name already exists, so each file is a new one.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // The descriptor is closed even after a failed write; success needs both.
    return ::close(fd) == 0 && ok;
}

// Reads a file by its raw byte name, so the check does not depend on how a QString would decode
// the name; a file that cannot be opened gives an empty array.
QByteArray rawBytes(const QString &folder, const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

} // namespace

void tst_Cli::namesThatAreNotUtf8_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    // With twin set, files whose names are what the bad names decode to sit beside them, holding
    // other titles.
    QTest::addColumn<bool>("twin"); // a file whose name is what the first one's decodes to
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("status");

    // 0xff can never appear in UTF-8, so this name does not decode.
    const QByteArray alpha("x\xff.nsf");
    // The message spells the bad byte as "\xff", keeping standard error valid text.
    const QByteArray refused("quorvin-cli: x\\xff.nsf: the name is not valid UTF-8 (rename it first)\n");
    for (const bool twin : {true, false}) {
        const char *with = twin ? "beside its twin" : "alone";
        QTest::addRow("set, %s", with) << QList<QByteArray>{"set", "--title", "WRITTEN", alpha} << twin << QByteArray()
                                       << refused << 1;
        QTest::addRow("info, %s", with) << QList<QByteArray>{"info", alpha} << twin << QByteArray() << refused << 1;
        QTest::addRow("info --json, %s", with)
            << QList<QByteArray>{"info", "--json", alpha} << twin << QByteArray() << refused << 1;
        QTest::addRow("preview, %s", with) << QList<QByteArray>{"preview", alpha} << twin << QByteArray() << refused
                                           << 1;
        QTest::addRow("preview --json, %s", with)
            << QList<QByteArray>{"preview", "--json", alpha} << twin << QByteArray() << refused << 1;
        QTest::addRow("rename, %s", with) << QList<QByteArray>{"rename", alpha} << twin << QByteArray() << refused
                                          << 1;
        // rename --json and fill --json also print the file as unreadable on standard output; the
        // other commands print nothing there.
        QTest::addRow("rename --json, %s", with)
            << QList<QByteArray>{"rename", "--json", alpha} << twin
            << QByteArray("{\"path\":\"x\\\\xff.nsf\",\"new_path\":null,\"result\":\"unreadable\"}\n") << refused
            << 1;
        QTest::addRow("fill, %s", with) << QList<QByteArray>{"fill", "--pattern", "%T", alpha} << twin << QByteArray()
                                        << refused << 1;
        QTest::addRow("fill --json, %s", with)
            << QList<QByteArray>{"fill", "--json", "--pattern", "%T", alpha} << twin
            << QByteArray("{\"path\":\"x\\\\xff.nsf\",\"result\":\"unreadable\"}\n") << refused << 1;
        QTest::addRow("a folder given by such a name, %s", with)
            << QList<QByteArray>{"preview", "-r", "d\xff"} << twin << QByteArray()
            << QByteArray("quorvin-cli: d\\xff: the name is not valid UTF-8 (rename it first)\n") << 1;
    }
    // Only the twins are valid UTF-8 names and get printed; the bad folder is reported, so
    // d\xff/c.nsf is never read.
    QTest::newRow("a walk")
        << QList<QByteArray>{"preview", "-r", "."} << true
        << QByteArray("./x\xef\xbf\xbd.nsf -> Bravo.nsf\n./d\xef\xbf\xbd/c.nsf -> Charlie.nsf\n")
        // The walk meets the folder before the files are read.
        << QByteArray("quorvin-cli: ./d\\xff: the name is not valid UTF-8 (rename it first)\n"
                      "quorvin-cli: ./x\\xff.nsf: the name is not valid UTF-8 (rename it first)\n")
        << 1;
}

// A name that is not UTF-8 ("x\xff.nsf") reads, decoded with replacement characters, as the name
// of another file ("x\xef\xbf\xbd.nsf"); it must never be acted on, and never lead to that twin.
void tst_Cli::namesThatAreNotUtf8()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(bool, twin);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(int, status);
    writeSettings("[General]\nFormat=%T.nsf\n");
    NsfFixture::Header alpha, bravo, charlie;
    alpha.title = "Alpha";
    bravo.title = "Bravo";
    charlie.title = "Charlie";
    QVERIFY(writeRawNamed(m_files, "x\xff.nsf", NsfFixture::HeaderBytes(alpha)));
    // Folders are made with raw names, since no QString path could give these bytes.
    QVERIFY(::mkdir(QByteArray(QFile::encodeName(m_files) + "/d\xff").constData(), 0755) == 0);
    // The bad folder holds a readable NSF file, which must not be reached.
    QVERIFY(writeRawNamed(m_files, "d\xff/c.nsf", NsfFixture::HeaderBytes(alpha)));
    if (twin) {
        // The twin's name holds the UTF-8 bytes of U+FFFD where the original holds 0xff.
        QVERIFY(writeRawNamed(m_files, "x\xef\xbf\xbd.nsf", NsfFixture::HeaderBytes(bravo)));
        QVERIFY(::mkdir(QByteArray(QFile::encodeName(m_files) + "/d\xef\xbf\xbd").constData(), 0755) == 0);
        QVERIFY(writeRawNamed(m_files, "d\xef\xbf\xbd/c.nsf", NsfFixture::HeaderBytes(charlie)));
    }
    // What the files folder held before the run, checked again afterwards.
    const QStringList before = diskState();

    const Run result = runRaw(arguments);
    QCOMPARE(result.err, err);
    QCOMPARE(result.out, out);
    QCOMPARE(result.status, status);
    QCOMPARE(diskState(), before);
    // The original's bytes are read by its raw name.
    QCOMPARE(rawBytes(m_files, "x\xff.nsf"), NsfFixture::HeaderBytes(alpha));
    if (twin)
        QCOMPARE(rawBytes(m_files, "x\xef\xbf\xbd.nsf"), NsfFixture::HeaderBytes(bravo));
}

void tst_Cli::outputThatCannotBeWritten_data()
{
    // The Out value is stored as an int and cast back in the test.
    QTest::addColumn<int>("out");
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QString>("reason");
    // Each way of breaking standard output, with the reason the program must give for it.
    const struct
    {
        Out out;
        const char *name;
        const char *reason;
    } outputs[] = {{Out::DevFull, "a full disk", "no space left on the device"},
                   {Out::Closed, "a closed standard output", "it is closed"},
                   {Out::PipeWithoutReader, "a pipe nobody reads", "broken pipe (the reader went away)"}};
    // Every command that prints on standard output, the dry runs and --version included.
    for (const auto &o : outputs) {
        QTest::addRow("preview, %s", o.name) << int(o.out) << QList<QByteArray>{"preview", "-r", "."} << o.reason;
        QTest::addRow("preview --json, %s", o.name)
            << int(o.out) << QList<QByteArray>{"preview", "--json", "-r", "."} << o.reason;
        QTest::addRow("info, %s", o.name) << int(o.out) << QList<QByteArray>{"info", "a.nsf", "b.nsf"} << o.reason;
        QTest::addRow("rename, %s", o.name) << int(o.out) << QList<QByteArray>{"rename", "-r", "."} << o.reason;
        QTest::addRow("rename --json, %s", o.name)
            << int(o.out) << QList<QByteArray>{"rename", "--json", "-r", "."} << o.reason;
        QTest::addRow("rename --dry-run, %s", o.name)
            << int(o.out) << QList<QByteArray>{"rename", "--dry-run", "-r", "."} << o.reason;
        QTest::addRow("fill --dry-run, %s", o.name)
            << int(o.out) << QList<QByteArray>{"fill", "--dry-run", "--pattern", "%T", "-r", "."} << o.reason;
        QTest::addRow("fill --dry-run --json, %s", o.name)
            << int(o.out) << QList<QByteArray>{"fill", "--dry-run", "--json", "--pattern", "%T", "-r", "."} << o.reason;
        QTest::addRow("--version, %s", o.name) << int(o.out) << QList<QByteArray>{"--version"} << o.reason;
    }
}

// Output that cannot be written is an error said on standard error, never a success; and a rename
// whose line could not be printed is not left done, so that a log of the run holds every rename.
void tst_Cli::outputThatCannotBeWritten()
{
    QFETCH(int, out);
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QString, reason);
    writeSettings("[General]\nFormat=%T.nsf\n");
    // Three files that a rename or a fill would change.
    makeScene({"a.nsf=Alpha", "b.nsf=Beta", "c.nsf=Gamma"});
    const QStringList before = diskState();

    const Run result = runRaw(arguments, Out(out));
    // A failed write to standard output must turn into status 1, even for --version.
    QCOMPARE(result.status, 1);
    // Standard error holds exactly one line, naming standard output and the reason.
    QCOMPARE(result.errLines(), QStringList{QStringLiteral("quorvin-cli: standard output: ") + reason});
    // Nothing changed on disk, for the rename rows too.
    QCOMPARE(diskState(), before);
}

void tst_Cli::textOutputKeepsOneFileALine()
{
    writeSettings("[General]\nFormat=%T.nsf\n");
    NsfFixture::Header header;
    header.title = "Tab\there";
    header.artist = "Line\nbreak";
    // A file name with a real line break.
    QVERIFY(NsfFixture::WriteNsf(file(QStringLiteral("we\nird.nsf")), header));

    const Run preview = run({QStringLiteral("preview"), QStringLiteral("-r"), QStringLiteral(".")});
    QCOMPARE(preview.status, 0);
    // In text output, the line break in the name and the tab in the title are escaped, so one file
    // stays one line.
    QCOMPARE(preview.out, QByteArray("./we\\nird.nsf -> Tab\\there.nsf\n"));

    const Run info = run({QStringLiteral("info"), QStringLiteral("we\nird.nsf")});
    QCOMPARE(info.status, 0);
    QVERIFY(info.outLines().contains(QStringLiteral("path:      we\\nird.nsf")));
    QVERIFY(info.outLines().contains(QStringLiteral("title:     Tab\\there")));
    QVERIFY(info.outLines().contains(QStringLiteral("artist:    Line\\nbreak")));
    QCOMPARE(info.outLines().size(), 6);

    const Run missing = run({QStringLiteral("info"), QStringLiteral("gone\n.nsf")});
    // The name in an error message is escaped in the same way.
    QCOMPARE(missing.errLines(), QStringList{QStringLiteral("quorvin-cli: gone\\n.nsf: no such file or folder")});
}

void tst_Cli::everyControlCharacterIsEscapedInJson_data()
{
    QTest::addColumn<QByteArray>("title");
    // The exact spelling the JSON output must use, quotes included.
    QTest::addColumn<QByteArray>("escaped"); // as the JSON text must spell it
    QTest::newRow("a tab in plain ASCII") << QByteArray("Tab\there") << QByteArray("\"Tab\\there\"");
    QTest::newRow("0x01 in plain ASCII") << QByteArray("x\x01y") << QByteArray("\"x\\u0001y\"");
    QTest::newRow("0x1f") << QByteArray("\x1f") << QByteArray("\"\\u001f\"");
    QTest::newRow("DEL") << QByteArray("a\x7f") << QByteArray("\"a\\u007f\"");
    // A byte the code page turns into a C1 control character must be escaped too.
    QTest::newRow("a C1 control of the code page") << QByteArray("a\x81") << QByteArray("\"a\\u0081\"");
}

void tst_Cli::everyControlCharacterIsEscapedInJson()
{
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, escaped);
    NsfFixture::Header header;
    header.title = title;
    QVERIFY(NsfFixture::WriteNsf(file(QStringLiteral("a.nsf")), header));

    const Run info = run({QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("a.nsf")});
    QCOMPARE(info.status, 0);
    // The comma on each side shows the title is a member of the object with others around it,
    // spelled exactly as given.
    QVERIFY2(info.out.contains(QByteArray(",\"title\":" + escaped + ",")), info.out.constData());
    // No raw control byte anywhere but the line's end.
    for (qsizetype i = 0; i + 1 < info.out.size(); ++i)
        QVERIFY2(static_cast<unsigned char>(info.out.at(i)) >= 0x20 && info.out.at(i) != 0x7f, info.out.constData());
    QString text;
    for (const char c : title)
        text += NsfFixture::Cp1252Char(static_cast<unsigned char>(c));
    // value(0) gives an empty object if parsing failed, so the comparison fails instead of
    // crashing.
    QCOMPARE(jsonLines(info.out).value(0).value(QStringLiteral("title")).toString(), text);
}

void tst_Cli::reasonsSayWhatTheSystemSaid_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("reason");
    // The folder exists but cannot be searched, so the message must not claim the file is missing.
    QTest::newRow("a folder that cannot be searched") << QByteArray("locked/a.nsf")
                                                      << "access denied (a folder on the way cannot be searched)";
    // 2100 "d/" parts make a path of 4205 bytes.
    QTest::newRow("a path longer than the system takes") << QByteArray("d/").repeated(2100) + "a.nsf"
                                                         << "the path is too long";
    // A name of 304 bytes.
    QTest::newRow("a name longer than the system takes") << QByteArray(300, 'n') + ".nsf" << "the path is too long";
    // Two links leading to each other.
    QTest::newRow("links that lead to each other") << QByteArray("loop1.nsf") << "too many levels of links";
    QTest::newRow("a link that leads nowhere") << QByteArray("dead.nsf") << "a link that leads nowhere";
}

// Each file not handled is named with what the system said of it, not a guess: a folder on the way
// that cannot be searched is no missing file.
void tst_Cli::reasonsSayWhatTheSystemSaid()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, reason);
    // The folder to lock, a pair of looping links and a link that leads nowhere.
    makeScene({"locked/", "locked/a.nsf=Alpha", "loop1.nsf->loop2.nsf", "loop2.nsf->loop1.nsf",
               "dead.nsf->nowhere.nsf"});
    QList<QByteArray> wrapper;
    if (::geteuid() == 0) {
        // Root searches any folder: the command runs as nobody, which needs the way to the files.
        wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        for (const QString &folder : {m_root->path(), m_files, m_home, m_config})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    }
    // 0600 lets the folder be read but not searched, so locked/a.nsf cannot be reached.
    QVERIFY(::chmod(QFile::encodeName(file(QStringLiteral("locked"))).constData(), 0600) == 0);

    // info and preview each report the same reason for the same path.
    for (const QByteArray &command : {QByteArray("info"), QByteArray("preview")}) {
        const Run result = runRaw({command, path}, Out::Pipe, wrapper);
        // The folder's mode is set again after each run, so both commands meet the same folder.
        QVERIFY(::chmod(QFile::encodeName(file(QStringLiteral("locked"))).constData(), 0600) == 0);
        QCOMPARE(result.status, 1);
        QCOMPARE(result.errLines(), QStringList{QStringLiteral("quorvin-cli: ") + QString::fromUtf8(path) +
                                                QStringLiteral(": ") + reason});
    }
    // Opened again so that the folder and its file can be removed.
    QVERIFY(::chmod(QFile::encodeName(file(QStringLiteral("locked"))).constData(), 0755) == 0);
}

// Progress goes to standard error only when that is a terminal, on one line rewritten in place
// and cleared at the end; standard output is the same as ever.
void tst_Cli::progressOnlyOnATerminal()
{
    writeSettings("[General]\nFormat=%T.nsf\n");
    QStringList entries;
    // 40 files, so the progress line counts up to "40 of 40".
    for (int i = 0; i < 40; ++i)
        entries.append(QStringLiteral("f%1.nsf=Song %1").arg(i));
    makeScene(entries);

    const QList<QByteArray> arguments{"preview", "-r", "."};
    // With standard error on a pipe, nothing appears there.
    const Run piped = runRaw(arguments);
    QCOMPARE(piped.status, 0);
    QCOMPARE(piped.err, QByteArray());
    const Run terminal = runRaw(arguments, Out::Pipe, {}, true);
    QCOMPARE(terminal.status, 0);
    // Progress goes only to standard error; standard output is the same as in the piped run.
    QCOMPARE(terminal.out, piped.out);
    // The progress line starts with a carriage return, so each count is written over the last.
    QVERIFY2(terminal.err.contains("\rquorvin-cli: 40 of 40 files"), terminal.err.constData());
    // It ends with a carriage return and ESC [K, which clears the line.
    QVERIFY2(terminal.err.endsWith("\r\x1b[K"), terminal.err.constData());
    // No newline, so the terminal keeps no progress line behind.
    QVERIFY(!terminal.err.contains('\n'));
}

// NSFe and NSF2 files through every command: named, renamed to ".nsfe" for NSFe alone, shown with
// their form, and written where players read their texts.
void tst_Cli::chunkedFiles()
{
    using namespace NsfFixture;
    QVERIFY(QDir().mkpath(file(QStringLiteral("d"))));
    // NSFe contents under a .nsf name: a four-text list, chip flags, three songs and three song
    // names.
    QVERIFY(WriteBytes(
        file(QStringLiteral("d/a.nsf")),
        PlayableNsfe({"Castle Quest", "K. Morrow", "1988 Kestrel", "Ripper"}, 0x05, 3, {"Opening", "Boss", "Ending"})));
    // An NSFe file with no texts, under an upper-case ending.
    QVERIFY(WriteBytes(file(QStringLiteral("d/b.NSFE")), PlayableNsfe({}, 0, 1)));
    // An NSF2 file whose texts come from an auth chunk.
    QVERIFY(WriteBytes(file(QStringLiteral("d/c.nsf")),
                       Nsf2(ChunkBytes("auth", Texts({"Night Theme", "Lena Voss", "1990"})) + NendChunk())));
    // An NSFe file with only INFO and NEND chunks, which the preview refuses for its missing DATA.
    QVERIFY(WriteBytes(file(QStringLiteral("d/e.nsfe")), Nsfe(InfoChunk(0, 1) + NendChunk())));
    Header plain;
    plain.title = "Plain";
    QVERIFY(WriteNsf(file(QStringLiteral("d/p.nsf")), plain));

    const Run preview = run({QStringLiteral("preview"), QStringLiteral("--format"), QStringLiteral("%T.NSF"),
                             QStringLiteral("-r"), QStringLiteral("d")});
    // Status 1 from e.nsfe, while the other four files are still shown.
    QCOMPARE(preview.status, 1);
    // The NSFe files get the format's ending with an "E" added in the same case; the NSF2 and
    // plain files keep it: ".NSF" becomes ".NSFE", and ".nsf" becomes ".nsfe".
    QCOMPARE(preview.outLines(), (QStringList{"d/a.nsf -> Castle Quest.NSFE", "d/b.NSFE -> Unknown Title.NSFE",
                                              "d/c.nsf -> Night Theme.NSF", "d/p.nsf -> Plain.NSF"}));
    QCOMPARE(preview.errLines(), QStringList{"quorvin-cli: d/e.nsfe: an NSFe file without a DATA chunk"});

    const Run info = run({QStringLiteral("info"), QStringLiteral("d/a.nsf"), QStringLiteral("d/c.nsf")});
    QCOMPARE(info.status, 0);
    QCOMPARE(QString::fromUtf8(info.out), QStringLiteral("path:      d/a.nsf\n"
                                                         "title:     Castle Quest\n"
                                                         "artist:    K. Morrow\n"
                                                         "copyright: 1988 Kestrel\n"
                                                         "songs:     3\n"
                                                         "chips:     Konami VRCVI, FDS Sound\n"
                                                         "form:      NSFe\n"
                                                         "\n"
                                                         "path:      d/c.nsf\n"
                                                         "title:     Night Theme\n"
                                                         "artist:    Lena Voss\n"
                                                         "copyright: 1990\n"
                                                         "songs:     4\n"
                                                         "chips:     Namco 106\n"
                                                         "form:      NSF2\n"));
    const Run json =
        run({QStringLiteral("info"), QStringLiteral("--json"), QStringLiteral("d/b.NSFE"), QStringLiteral("d/p.nsf")});
    QCOMPARE(json.status, 0);
    const QList<QJsonObject> objects = jsonLines(json.out);
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects.at(0).value(QStringLiteral("form")).toString(), QStringLiteral("NSFe"));
    // An NSFe file with no title reads as "<?>".
    QCOMPARE(objects.at(0).value(QStringLiteral("title")).toString(), QStringLiteral("<?>"));
    // A plain NSF file has no form member.
    QVERIFY(!objects.at(1).contains(QStringLiteral("form")));

    // The title holds characters the NSF code page cannot hold; the NSFe file takes it.
    const Run set = run({QStringLiteral("set"), QStringLiteral("--title"), QStringLiteral("\u014Ckami \u266A"),
                         QStringLiteral("d/a.nsf")});
    QCOMPARE(set.status, 0);
    QCOMPARE(set.err, QByteArray());
    NsfInfo after;
    after.Path = file(QStringLiteral("d/a.nsf"));
    QVERIFY(ReadNsfInfo(after));
    QCOMPARE(after.Title, QStringLiteral("\u014Ckami \u266A"));
    QCOMPARE(after.Artist, QStringLiteral("K. Morrow"));
    // The other texts keep their NULs and their order: 10 + 13 + 7 = 30 bytes.
    QVERIFY(ReadBytes(after.Path)
                .contains(QByteArray("K. Morrow\0"
                                     "1988 Kestrel\0"
                                     "Ripper\0",
                                     30)));

    const Run rename = run({QStringLiteral("rename"), QStringLiteral("--format"), QStringLiteral("%A.nsf"),
                            QStringLiteral("-r"), QStringLiteral("d")});
    // e.nsfe gives status 1 again, while the other files are renamed.
    QCOMPARE(rename.status, 1);
    QCOMPARE(rename.outLines(), (QStringList{"d/a.nsf -> d/K. Morrow.nsfe", "d/b.NSFE -> d/Unknown Artist.nsfe",
                                             "d/c.nsf -> d/Lena Voss.nsf", "d/p.nsf -> d/Artist.nsf"}));
    // e.nsfe, which cannot be read, keeps its name; the others get the names printed above.
    QCOMPARE(QDir(file(QStringLiteral("d"))).entryList(QDir::Files, QDir::Name),
             (QStringList{"Artist.nsf", "K. Morrow.nsfe", "Lena Voss.nsf", "Unknown Artist.nsfe", "e.nsfe"}));
}

void tst_Cli::setTakesWhatTheFileTakes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("refusal"); // a part of the error line; empty: written

    // A plain NSF file: the fixture's header followed by 64 bytes of tune data.
    const QByteArray nsf = NsfFixture::HeaderBytes(NsfFixture::Header()) + NsfFixture::TuneData(64);
    const QByteArray nsfe = NsfFixture::PlayableNsfe({"A", "B", "C"});
    const QByteArray nsf2Auth =
        NsfFixture::Nsf2(NsfFixture::ChunkBytes("auth", NsfFixture::Texts({"A", "B", "C"})) + NsfFixture::NendChunk());
    const QString forty = QString(40, QLatin1Char('t'));
    // Only the plain NSF header refuses 40 characters; NSFe and NSF2 with auth take them.
    QTest::newRow("NSF: 40 characters") << nsf << forty << "the title has 40 characters; the header holds at most 31";
    QTest::newRow("NSFe: 40 characters") << nsfe << forty << QString();
    QTest::newRow("NSF2 with auth: 40 characters") << nsf2Auth << forty << QString();
    QTest::newRow("NSF: outside the code page") << nsf << QStringLiteral("Snow \u2603") << "U+2603";
    QTest::newRow("NSFe: outside the code page") << nsfe << QStringLiteral("Snow \u2603") << QString();
    // 256 bytes of UTF-8 are one more than an NSFe text may hold.
    QTest::newRow("NSFe: 256 bytes") << nsfe << QString(256, QLatin1Char('t'))
                                     << "the title has 256 bytes in UTF-8; the file holds at most 255";
    // A control character is refused even where length and code page are no limit.
    QTest::newRow("NSFe: a tab") << nsfe << QStringLiteral("A\tB") << "the title holds a control character (U+0009)";
}

void tst_Cli::setTakesWhatTheFileTakes()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, title);
    QFETCH(QString, refusal);
    // this-> is needed because the fetched QByteArray named file hides the member function of that
    // name.
    QVERIFY(NsfFixture::WriteBytes(this->file(QStringLiteral("song.nsf")), file));
    const QMap<QString, QByteArray> before = snapshot();

    const Run set = run({QStringLiteral("set"), QStringLiteral("--title"), title, QStringLiteral("song.nsf")});
    QCOMPARE(set.out, QByteArray());
    if (!refusal.isEmpty()) {
        QCOMPARE(set.status, 1);
        QCOMPARE(set.errLines().size(), 1);
        QVERIFY2(set.errLines().first().contains(refusal), qPrintable(set.errLines().first()));
        // A refused text writes nothing, and the message says so at its end.
        QVERIFY(set.errLines().first().endsWith(QStringLiteral("; nothing written")));
        QCOMPARE(snapshot(), before);
        return;
    }
    QCOMPARE(set.status, 0);
    NsfInfo after;
    after.Path = this->file(QStringLiteral("song.nsf"));
    // The title is read back through the library's own reader.
    QVERIFY(ReadNsfInfo(after));
    QCOMPARE(after.Title, title);
}

// Gives the test a main function with a QCoreApplication, needing no display; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
