/*
 * Turns the command line into one of five commands and runs it. The first argument is the command,
 * or --help or --version. Each command then gets its own list of QCommandLineOption: OptionProblem
 * checks the typed arguments against that list before QCommandLineParser reads them, so a wrong
 * option is told in this program's words. Paths are collected with the folder rule the command
 * allows, or passed as given for set, and handed to the command's runner. Every runner writes to,
 * and reports files it could not handle through, one CliStreams, whose exit status is returned.
 * Every usage error returns 2 through usageError before any command runs.
 */
#include "cli/cliapp.h"

#include "cli/clioutput.h"
#include "cli/headercommands.h"
#include "cli/renamecommands.h"
#include "cli/runfiles.h"
#include "quorvin_version.h"
#include "rename/namepattern.h"
#include "settings/settings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <memory>

namespace {

// Kept apart from 1, which CliStreams::exitStatus gives when a file was not handled, so a script
// can tell a bad call from a bad file.
constexpr int UsageError = 2;

// Printed on standard error after every usage error, and on standard output before Help.
const char Usage[] = "usage: quorvin-cli preview [--format F] [-r] [--json] PATH...\n"
                     "       quorvin-cli rename  [--format F] [-r] [--json] [--dry-run] PATH...\n"
                     "       quorvin-cli info    [--json] PATH...\n"
                     "       quorvin-cli set     [--title T] [--artist A] [--copyright C] FILE...\n"
                     "       quorvin-cli fill    --pattern P [--dry-run] [--json] [-r] PATH...\n"
                     "       quorvin-cli --help | --version\n";

const char Help[] = "Names NSF music files after their headers, as the Quorvin window does, reads and edits the\n"
                    "song name, artist and copyright in headers, and fills them from the files' names.\n"
                    "\n"
                    "Commands:\n"
                    "  preview   print the name each file's header gives it: PATH -> NAME\n"
                    "  rename    rename each file to that name, never replacing a file: PATH -> NEW PATH\n"
                    "  info      print the song name, artist, copyright, number of songs and sound chips\n"
                    "  set       write the given texts into each file's header; the others keep their bytes\n"
                    "  fill      write into each file's header the texts its name gives under a pattern:\n"
                    "            PATH: title=..., artist=...\n"
                    "\n"
                    "Options:\n"
                    "  --format F        the rename format for this call instead of the stored one\n"
                    "                    (%T song name, %A artist, %C copyright, %S songs, %F sound chips)\n"
                    "  -r, --recursive   take the NSF and NSFe files of a folder PATH and of the folders below it\n"
                    "                    (files before folders, by name; hidden entries and links to folders\n"
                    "                    passed over)\n"
                    "  --json            one JSON object a line, for scripts\n"
                    "  --dry-run         change nothing; print what the rename or the fill would print\n"
                    "  --title T, --artist A, --copyright C\n"
                    "                    the texts to write: at most 31 characters of Windows-1252 (255 bytes\n"
                    "                    of UTF-8 for NSFe files and NSF2 files with auth); trailing blanks\n"
                    "                    go, and an empty text or \"?\" is written as \"<?>\"\n"
                    "  --pattern P       how fill reads a file's name, without its .nsf: %T song name,\n"
                    "                    %A artist, %C copyright (each at most once), any other text as it\n"
                    "                    is, %% for a percent sign; each field takes the shortest text that\n"
                    "                    lets the rest match, and blanks at its ends go\n"
                    "  -h, --help        this help\n"
                    "  --version         the program's version\n"
                    "\n"
                    "The format, the chips' texts and the texts for unknown fields are the window's stored\n"
                    "options; this program reads them and never writes them.\n"
                    "\n"
                    "Exit status: 0 when every file was handled, 1 when one was not (each such file gets a line\n"
                    "on standard error), 2 for a usage error.\n";

enum class Command { Preview, Rename, Info, Set, Fill };

// The first option the command does not take, or that lacks its value, in plain words; empty when
// the options are fine. After "--" every argument is a path.
QString OptionProblem(const QList<QCommandLineOption> &options, const QStringList &arguments)
{
    // Matches any of an option's names, so "r" and "recursive" find the same option. The pointer
    // is into the caller's list and stays valid while that list lives.
    const auto find = [&options](const QString &name) -> const QCommandLineOption * {
        for (const QCommandLineOption &option : options) {
            if (option.names().contains(name))
                return &option;
        }
        return nullptr;
    };
    // The arguments start after the command, so the first one checked is the first option or path.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        // Anything not starting with a dash is a path, and so is a lone "-".
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            continue;
        if (argument.startsWith(QLatin1String("--"))) {
            // The name runs from after "--" up to any "=": "--format=%T" gives "format", "--json"
            // gives "json".
            const QString name = argument.mid(2).section(QLatin1Char('='), 0, 0);
            const QCommandLineOption *option = find(name);
            const QString typed = QStringLiteral("--") + name;
            // A one-letter name is refused with two dashes even when the option has it: "--r" is
            // unknown, only "-r" works.
            if (!option || name.size() == 1)
                return QStringLiteral("unknown option '") + typed + QLatin1Char('\'');
            const bool takesValue = !option->valueName().isEmpty();
            const bool hasValue = argument.contains(QLatin1Char('='));
            // A value-taking option given without "=" uses the next argument: "--format %T" skips
            // "%T" here, so it is taken neither as a path nor as an option. With nothing after it,
            // the option lacks its value.
            if (takesValue && !hasValue) {
                if (i + 1 >= arguments.size())
                    return QStringLiteral("option '") + typed + QStringLiteral("' needs a value");
                ++i;
            } else if (!takesValue && hasValue) {
                // A switch such as --json cannot carry a value: "--json=1" is refused here.
                return QStringLiteral("option '") + typed + QStringLiteral("' takes no value");
            }
            continue;
        }
        // Short options may come together ("-rh"); only the letters of the command's own count.
        for (qsizetype k = 1; k < argument.size(); ++k) {
            // Each letter after the dash is checked on its own as a short name: "-rh" checks "r",
            // then "h".
            const QString name = argument.mid(k, 1);
            const QCommandLineOption *option = find(name);
            if (!option)
                return QStringLiteral("unknown option '-") + name + QLatin1Char('\'');
            // A letter cannot carry a value in this form, so any value-taking option reached by a
            // single letter is reported.
            if (!option->valueName().isEmpty())
                return QStringLiteral("option '-") + name + QStringLiteral("' needs a value");
        }
    }
    return QString();
}

// Writes the problem, the usage text and a pointer to --help on standard error. Flushing is left
// to the CliStreams destructor when RunCli returns.
int usageError(CliStreams &streams, const QString &problem)
{
    streams.err << "quorvin-cli: " << problem;
    streams.err.endLine();
    streams.err << Usage << "Try 'quorvin-cli --help' for more.";
    streams.err.endLine();
    // Always 2, whatever the streams' own exit status would be.
    return UsageError;
}

} // namespace

int RunCli(const QStringList &arguments, const CliEnvironment &environment)
{
    CliStreams streams(environment.out, environment.err, environment.outClosed);
    // value() gives an empty string when there is no second argument, so reading it before the
    // size check is harmless.
    const QString first = arguments.value(1);
    if (arguments.size() < 2)
        return usageError(streams, QStringLiteral("no command given"));
    // Help and version are answered only as the first argument. After a command, --help is read by
    // the parser below.
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        streams.out << Usage << '\n' << Help;
        streams.finish();
        // Still 1 if standard output could not be written, since finish reports that and marks the
        // streams failed.
        return streams.exitStatus();
    }
    if (first == QLatin1String("--version")) {
        // QUORVIN_VERSION is joined to the literal at compile time, so it must expand to a string
        // literal.
        streams.out << "quorvin-cli " QUORVIN_VERSION;
        streams.out.endLine();
        streams.finish();
        return streams.exitStatus();
    }

    // An argument starting with a dash in the command's place gets its own message, because
    // options must follow the command.
    Command command;
    if (first == QLatin1String("preview"))
        command = Command::Preview;
    else if (first == QLatin1String("rename"))
        command = Command::Rename;
    else if (first == QLatin1String("info"))
        command = Command::Info;
    else if (first == QLatin1String("set"))
        command = Command::Set;
    else if (first == QLatin1String("fill"))
        command = Command::Fill;
    else if (first.startsWith(QLatin1Char('-')))
        return usageError(streams,
                          QStringLiteral("unknown option '") + first + QStringLiteral("' (the command comes first)"));
    else
        return usageError(streams, QStringLiteral("unknown command '") + first + QLatin1Char('\''));

    // Each command takes only its own options; any other is a usage error.
    QCommandLineParser parser;
    // Only the value-name argument matters here: a non-empty one (F, T, A, C, P) makes
    // OptionProblem and the parser expect a value. The descriptions stay empty because Help is
    // written out in full.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("F"));
    const QCommandLineOption recursive({QStringLiteral("r"), QStringLiteral("recursive")}, QString());
    const QCommandLineOption json(QStringLiteral("json"), QString());
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QString());
    const QCommandLineOption title(QStringLiteral("title"), QString(), QStringLiteral("T"));
    const QCommandLineOption artist(QStringLiteral("artist"), QString(), QStringLiteral("A"));
    const QCommandLineOption copyright(QStringLiteral("copyright"), QString(), QStringLiteral("C"));
    const QCommandLineOption pattern(QStringLiteral("pattern"), QString(), QStringLiteral("P"));
    // Help is taken by every command.
    QList<QCommandLineOption> taken{help};
    // The fallthroughs stack up: rename takes dry-run, format, recursive and json; preview takes
    // format, recursive and json; info takes only json.
    switch (command) {
    case Command::Rename:
        taken.append(dryRun);
        Q_FALLTHROUGH();
    case Command::Preview:
        taken << format << recursive;
        Q_FALLTHROUGH();
    case Command::Info:
        taken.append(json);
        break;
    case Command::Set:
        taken << title << artist << copyright;
        break;
    case Command::Fill:
        taken << pattern << dryRun << json << recursive;
        break;
    }
    parser.addOptions(taken);
    // The options are checked here first, so that a problem is told in this program's words with
    // the option as it was typed; the parser then only reads them.
    const QString optionProblem = OptionProblem(taken, arguments.mid(2));
    if (!optionProblem.isEmpty())
        return usageError(streams, optionProblem);
    // The command stands where the parser expects the program's name.
    if (!parser.parse(arguments.mid(1)))
        return usageError(streams, parser.errorText());
    if (parser.isSet(help)) {
        streams.out << Usage << '\n' << Help;
        streams.finish();
        return streams.exitStatus();
    }
    const QStringList paths = parser.positionalArguments();
    // A command with only options and no path is a usage error. Set names its arguments FILE
    // because it takes no folders.
    if (paths.isEmpty())
        return usageError(streams, first + (command == Command::Set ? QStringLiteral(": no FILE given")
                                                                    : QStringLiteral(": no PATH given")));

    // Forwards each report to streams.fail, so any such report adds a line on standard error and
    // makes the exit status 1.
    const auto problem = [&streams](const QString &path, const QString &reason) { streams.fail(path, reason); };
    switch (command) {
    case Command::Preview:
    case Command::Rename: {
        // userStore owns a store only when the environment brings none. store points at whichever
        // is used, and the unique_ptr keeps it alive to the end of this case.
        std::unique_ptr<SettingsStore> userStore;
        const SettingsStore *store = environment.store;
        if (!store) {
            userStore = std::make_unique<SettingsStore>();
            store = userStore.get();
        }
        AppSettings settings;
        // The stored options are read, and --format then replaces the format for this call only.
        // Nothing is written back.
        LoadAppSettings(*store, settings);
        if (parser.isSet(format))
            settings.RenameFormat = parser.value(format);
        // Without -r, a folder path is passed as NeedRecursive instead of being walked.
        const RunFiles files =
            CollectRunFiles(paths, parser.isSet(recursive) ? FolderPaths::Walk : FolderPaths::NeedRecursive, problem);
        if (command == Command::Preview)
            RunPreview(files, settings, parser.isSet(json), streams);
        else
            RunRename(files, settings, parser.isSet(json), parser.isSet(dryRun), streams);
        break;
    }
    case Command::Info:
        // Info reads files only, so folder paths are handed over as Refuse.
        RunInfo(CollectRunFiles(paths, FolderPaths::Refuse, problem), parser.isSet(json), streams);
        break;
    case Command::Set: {
        // Each field stays unset unless its option was given, so set leaves the other fields
        // alone. An option given with an empty value is still set.
        HeaderTexts texts;
        if (parser.isSet(title))
            texts.title = parser.value(title);
        if (parser.isSet(artist))
            texts.artist = parser.value(artist);
        if (parser.isSet(copyright))
            texts.copyright = parser.value(copyright);
        if (!texts.title && !texts.artist && !texts.copyright)
            return usageError(streams, QStringLiteral("set: give --title, --artist or --copyright"));
        // Set takes its paths as typed, without collecting folders.
        RunSet(paths, texts, streams);
        break;
    }
    case Command::Fill: {
        if (!parser.isSet(pattern))
            return usageError(streams, QStringLiteral("fill: give --pattern"));
        const NamePattern fields(parser.value(pattern));
        // A pattern that cannot be used is a usage error, told with the pattern's own error text,
        // before any file is read.
        if (!fields.isValid())
            return usageError(streams, QStringLiteral("fill: ") + fields.errorString());
        RunFill(
            CollectRunFiles(paths, parser.isSet(recursive) ? FolderPaths::Walk : FolderPaths::NeedRecursive, problem),
            fields, parser.isSet(json), parser.isSet(dryRun), streams);
        break;
    }
    }
    // Flushes standard output here so that a failed write still changes the exit status returned.
    streams.finish();
    return streams.exitStatus();
}
