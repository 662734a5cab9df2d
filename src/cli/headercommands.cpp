/*
 * Runs info, set and fill over a list of paths. Each command reads the header first (info and fill
 * through a HeaderReadAhead built from the whole list, set through ReadNsfInfo) and passes over a
 * file whose device and inode were already seen. A file that is not handled goes to
 * CliStreams::fail. Set and fill check the texts with savedTexts against the limits of the file's
 * form, refuse the whole file on any problem, and write with the FileIdentity from the read, so
 * the write goes to the file that was read.
 */
#include "cli/headercommands.h"

#include "nsf/headerreadahead.h"
#include "nsf/headertext.h"
#include "nsf/nsfchunkedit.h"
#include "nsf/nsfinfo.h"
#include "nsf/nsfwriter.h"
#include "rename/namepattern.h"
#include "util/filerename.h"

#include <QSet>
#include <QStringList>

namespace {

// The fields as the command line names them, in the header's order.
const char *const Fields[3] = {"title", "artist", "copyright"};

void infoBlock(const NsfInfo &info, NsfForm form, bool first, OutputStream &out)
{
    // A blank line parts each block from the one before it, but none comes before the first.
    if (!first)
        out.endLine();
    const QStringList chips = ChipNames(info.ChipFlags);
    out << "path:      " << info.Path;
    out.endLine();
    out << "title:     " << info.Title;
    out.endLine();
    out << "artist:    " << info.Artist;
    out.endLine();
    out << "copyright: " << info.Copyright;
    out.endLine();
    // The cast picks the int overload, so the count prints as digits.
    out << "songs:     " << int(info.SongCount);
    out.endLine();
    out << "chips:     " << (chips.isEmpty() ? QStringLiteral("none") : chips.join(QStringLiteral(", ")));
    out.endLine();
    // NSF files, the most, show as they always did.
    if (form != NsfForm::Nsf) {
        out << "form:      " << NsfFormName(form);
        out.endLine();
    }
}

// One JSON object a line: the chip flags as a number and the same chips by name. "form" is present
// only for files that are not plain NSF.
void infoObject(const NsfInfo &info, NsfForm form, OutputStream &out)
{
    out << "{\"path\":";
    out.jsonString(info.Path);
    out << ",\"title\":";
    out.jsonString(info.Title);
    out << ",\"artist\":";
    out.jsonString(info.Artist);
    out << ",\"copyright\":";
    out.jsonString(info.Copyright);
    out << ",\"songs\":" << int(info.SongCount) << ",\"chips\":" << int(info.ChipFlags) << ",\"chip_names\":[";
    const QStringList chips = ChipNames(info.ChipFlags);
    for (qsizetype i = 0; i < chips.size(); ++i) {
        if (i > 0)
            out << ',';
        out.jsonString(chips.at(i));
    }
    out << ']';
    if (form != NsfForm::Nsf) {
        out << ",\"form\":";
        out.jsonString(NsfFormName(form));
    }
    out << '}';
    out.endLine();
}

// The texts as Save writes them, and why any of them cannot be written, field by field.
struct SavedTexts
{
    // Only the fields that were given, each as TextToSave made it.
    HeaderTexts texts;
    QStringList problems;
    // Fill uses this to tell a code-page refusal from a length one; a character problem wins over
    // length.
    bool characterRefused = false; // a control character or one outside the code page
};

// A file whose texts are kept in auth takes that chunk's limits (ChunkTextProblem's) instead.
SavedTexts savedTexts(const HeaderTexts &given, bool inChunks)
{
    SavedTexts saved;
    // The two arrays pair each given field with its saved one in Fields' order, so the same index
    // also names the field in messages.
    const std::optional<QString> *from[3] = {&given.title, &given.artist, &given.copyright};
    std::optional<QString> *to[3] = {&saved.texts.title, &saved.texts.artist, &saved.texts.copyright};
    for (int i = 0; i < 3; ++i) {
        // An unset field stays unset in the result and is neither checked nor written.
        if (!*from[i])
            continue;
        *to[i] = TextToSave(**from[i]);
        if (inChunks) {
            const QString problem = ChunkTextProblemText(**to[i], QLatin1String(Fields[i]));
            if (problem.isEmpty())
                continue;
            saved.problems.append(problem);
            // The characters are looked at before the length, as the problem names them.
            if (!ChunkTextProblem(**to[i]).startsWith(QLatin1String("has ")))
                saved.characterRefused = true;
            continue;
        }
        // Plain header texts are checked against the header's own limits. Every refused field is
        // gathered, not only the first, so one message names them all.
        const HeaderTextProblem problem = CheckHeaderText(**to[i]);
        if (!problem.refused())
            continue;
        saved.problems.append(HeaderTextProblemText(problem, QLatin1String(Fields[i])));
        // A refusal other than TooLong concerns a character.
        if (problem.kind != HeaderTextProblem::Kind::TooLong)
            saved.characterRefused = true;
    }
    return saved;
}

QString refusal(const SavedTexts &saved)
{
    // Two problems give "A; B; nothing written", since one bad field stops the whole file.
    return saved.problems.join(QStringLiteral("; ")) + QStringLiteral("; nothing written");
}

enum class FillResult { Written, NoMatch, CodePage, TooLong, Unreadable, Failed };

// The word written as "result" in fill's JSON lines.
const char *fillKey(FillResult result)
{
    switch (result) {
    case FillResult::Written:
        return "written";
    case FillResult::NoMatch:
        return "nomatch";
    case FillResult::CodePage:
        return "codepage";
    case FillResult::TooLong:
        return "toolong";
    case FillResult::Unreadable:
        return "unreadable";
    case FillResult::Failed:
        break;
    }
    return "failed";
}

// JSON output has a line for every result. The fields appear only when written, so a script sees
// refusals on standard output too. Plain output prints only written files as "path: title=...,
// artist=...". Every other result also goes through streams.fail, which prints on standard error
// and sets exit status 1.
void fillReport(const QString &path, FillResult result, const HeaderTexts &texts, const QString &reason, bool json,
                CliStreams &streams)
{
    OutputStream &out = streams.out;
    const std::optional<QString> *values[3] = {&texts.title, &texts.artist, &texts.copyright};
    const bool written = result == FillResult::Written;
    if (json) {
        out << "{\"path\":";
        out.jsonString(path);
        for (int i = 0; i < 3 && written; ++i) {
            if (!*values[i])
                continue;
            out << ",\"" << Fields[i] << "\":";
            out.jsonString(**values[i]);
        }
        out << ",\"result\":\"" << fillKey(result) << "\"}";
        out.endLine();
    } else if (written) {
        out << path << ": ";
        const char *separator = "";
        for (int i = 0; i < 3; ++i) {
            if (!*values[i])
                continue;
            out << separator << Fields[i] << '=' << **values[i];
            separator = ", ";
        }
        out.endLine();
    }
    if (!written)
        streams.fail(path, reason);
}

} // namespace

void RunInfo(const RunFiles &files, bool json, CliStreams &streams)
{
    bool first = true;
    // The reader gets the whole list before the loop and is then asked for each path in the same
    // order.
    HeaderReadAhead reader(files.paths());
    // Each file once, at its first mention, whatever paths name it.
    QSet<QPair<quint64, quint64>> seen;
    for (const QString &path : files.paths()) {
        // Once standard output cannot be written, no more files are read.
        if (streams.outputFailed())
            break;
        NsfInfo info;
        info.Path = path;
        FileIdentity file;
        NsfDetails details;
        if (!reader.read(info, &file, &details)) {
            streams.fail(path, UnreadableReason(path));
            continue;
        }
        const QPair<quint64, quint64> id(file.device, file.inode);
        // A repeated file is passed over without a line and without a failure.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (json)
            infoObject(info, details.Form, streams.out);
        else
            infoBlock(info, details.Form, first, streams.out);
        // Set only after a block is printed, so a first file that failed or repeated does not add
        // a leading blank line.
        first = false;
    }
}

void RunSet(const QStringList &paths, const HeaderTexts &texts, CliStreams &streams)
{
    // Each file once, at its first mention, whatever paths name it.
    QSet<QPair<quint64, quint64>> seen;
    // Set prints nothing on standard output, so only progress shows how far it is.
    qsizetype done = 0;
    for (const QString &path : paths) {
        streams.progress(++done, paths.size());
        // The file is read first: its form says what its texts may hold.
        NsfInfo info;
        info.Path = path;
        FileIdentity read;
        NsfDetails details;
        // The form found here decides, through TextsInChunks, which limits the texts must keep.
        if (!ReadNsfInfo(info, &read, &details)) {
            streams.fail(path, UnreadableReason(path));
            continue;
        }
        const QPair<quint64, quint64> id(read.device, read.inode);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const SavedTexts saved = savedTexts(texts, details.TextsInChunks);
        // One refused field stops the file: none of its fields is written.
        if (!saved.problems.isEmpty()) {
            streams.fail(path, refusal(saved));
            continue;
        }
        // Written only into the file that was read.
        const HeaderWriteError error =
            WriteNsfFields(path, saved.texts.title, saved.texts.artist, saved.texts.copyright, read);
        if (error != HeaderWriteError::None)
            streams.fail(path, HeaderWriteErrorText(error));
    }
}

void RunFill(const RunFiles &files, const NamePattern &pattern, bool json, bool dryRun, CliStreams &streams)
{
    HeaderReadAhead reader(files.paths());
    QSet<QPair<quint64, quint64>> seen;
    qsizetype done = 0;
    for (const QString &path : files.paths()) {
        if (streams.outputFailed())
            break;
        // Counted before the file is read, so unreadable and repeated files move the count too.
        streams.progress(++done, files.paths().size());
        NsfInfo info;
        info.Path = path;
        FileIdentity read;
        NsfDetails details;
        // Reported through fillReport, so JSON output also gets a line with "unreadable".
        if (!reader.read(info, &read, &details)) {
            fillReport(path, FillResult::Unreadable, HeaderTexts(), UnreadableReason(path), json, streams);
            continue;
        }
        const QPair<quint64, quint64> id(read.device, read.inode);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        // The pattern reads the path and gives the fields it names, or nothing when the name does
        // not fit.
        const std::optional<HeaderTexts> values = pattern.match(path);
        if (!values) {
            fillReport(path, FillResult::NoMatch, HeaderTexts(), QStringLiteral("the name does not match the pattern"),
                       json, streams);
            continue;
        }
        // A control character is refused as a character outside the code page is: the header has no
        // byte for it that a reader would show.
        const SavedTexts saved = savedTexts(*values, details.TextsInChunks);
        if (!saved.problems.isEmpty()) {
            // Any character problem reports the file as codepage, even if a field was also too
            // long.
            fillReport(path, saved.characterRefused ? FillResult::CodePage : FillResult::TooLong, HeaderTexts(),
                       refusal(saved), json, streams);
            continue;
        }
        // Written only into the file that was read; a dry run foresees the write's own refusals.
        const HeaderWriteError error =
            dryRun ? ForeseeHeaderWrite(path, read, details.TextsInChunks)
                   : WriteNsfFields(path, saved.texts.title, saved.texts.artist, saved.texts.copyright, read);
        if (error != HeaderWriteError::None)
            fillReport(path, FillResult::Failed, HeaderTexts(), HeaderWriteErrorText(error), json, streams);
        else
            fillReport(path, FillResult::Written, saved.texts, QString(), json, streams);
    }
}
