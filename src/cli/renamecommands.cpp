#include "cli/renamecommands.h"

#include "nsf/headerreadahead.h"
#include "nsf/nsfinfo.h"
#include "rename/namebuilder.h"
#include "rename/renameplan.h"
#include "rename/renamestep.h"
#include "util/filerename.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

struct IdentityHash
{
    size_t operator()(const std::pair<quint64, quint64> &id) const
    {
        return size_t(id.second * 0x9E3779B97F4A7C15ull ^ id.first);
    }
};

// The files of a run as they stand before it starts: each one's new name and what the run will
// do to it, decided as the window decides it for its rows.
class RunForecast
{
public:
    struct Turn
    {
        bool readable = false;
        bool repeated = false; // a file met before under another path: taken once, at its first mention
        QString preview;
        QString target; // the file's folder followed by the preview; only when targets are checked
        PreviewIssue issue = PreviewIssue::None;
        bool readOnly = false; // Unwritable because of a read-only mount
    };

    // Without checkTargets only the previews are made: no look-up of the new names.
    RunForecast(const RunFiles &files, const AppSettings &settings, bool checkTargets)
        : m_files(files), m_settings(settings), m_checkTargets(checkTargets), m_reader(files.paths()),
          m_infos(size_t(BatchSize)), m_details(size_t(BatchSize)), m_turns(size_t(BatchSize)),
          m_names(size_t(BatchSize))
    {
        if (checkTargets) {
            m_planner.reserve(files.paths().size());
            m_renamed.assign(size_t(files.paths().size()), false);
        }
    }

    // The files in run order, each once: the planner keeps what the files above will have done.
    Turn next()
    {
        if (m_next == m_batchEnd)
            prepareBatch();
        const qsizetype row = m_next++;
        const size_t k = size_t(row - m_batchStart);
        Turn turn = std::move(m_turns[k]);
        if (!turn.readable || !m_checkTargets)
            return turn;
        const PlannedName &name = m_names[k];
        // The files' paths may name one folder in several ways.
        const QString key = PlanKey(name, name.check.fixed == PreviewIssue::None ? m_files.keys().key(name.target)
                                                                                  : name.target);
        turn.issue = m_planner.add(name, key, [this, row, &name](const QString &key) {
            const qsizetype at = m_files.positionOfKey(key, name.check.foldsCase);
            return at >= 0 && at < row && m_renamed[size_t(at)];
        });
        m_renamed[size_t(row)] = turn.issue == PreviewIssue::None;
        turn.readOnly = name.check.readOnly;
        turn.target = std::move(m_names[k].target);
        return turn;
    }

private:
    // The reads of a batch of files, then their names, then the look-ups of the new names, each
    // a run of its own: system calls in a row find the kernel's caches warm, where a read, a
    // name and a look-up taken in turn for every file made a preview a quarter slower.
    static constexpr qsizetype BatchSize = 256;

    void prepareBatch()
    {
        m_batchStart = m_next;
        m_batchEnd = std::min(m_files.paths().size(), m_next + BatchSize);
        const size_t count = size_t(m_batchEnd - m_batchStart);
        for (size_t k = 0; k < count; ++k) {
            NsfInfo &info = m_infos[k];
            info.Path = m_files.paths().at(m_batchStart + qsizetype(k));
            m_turns[k] = Turn();
            FileIdentity file;
            m_turns[k].readable = m_reader.read(info, &file, &m_details[k]);
            if (m_turns[k].readable && !m_seen.insert({file.device, file.inode}).second) {
                m_turns[k].readable = false;
                m_turns[k].repeated = true;
            }
        }
        for (size_t k = 0; k < count; ++k) {
            if (m_turns[k].readable)
                m_turns[k].preview = BuildPreviewName(m_infos[k], m_details[k].Form, m_settings);
        }
        if (!m_checkTargets)
            return;
        for (size_t k = 0; k < count; ++k) {
            if (m_turns[k].readable)
                m_names[k] = m_checker.check(m_infos[k].Path, m_turns[k].preview);
        }
    }

    const RunFiles &m_files;
    const AppSettings &m_settings;
    const bool m_checkTargets;
    qsizetype m_next = 0;
    qsizetype m_batchStart = 0;
    qsizetype m_batchEnd = 0;
    // Reads folder by folder, and ahead of the files' turns once the disk shows it is slow.
    HeaderReadAhead m_reader;
    // The batch's headers; their strings serve batch after batch.
    std::vector<NsfInfo> m_infos;
    std::vector<NsfDetails> m_details;
    std::vector<Turn> m_turns;
    std::vector<PlannedName> m_names;
    TargetChecker m_checker;
    RenamePlanner m_planner;
    // Whether the run renames the file at that position: the files below may take its name.
    std::vector<bool> m_renamed;
    // The files read so far, by device and inode.
    std::unordered_set<std::pair<quint64, quint64>, IdentityHash> m_seen;
};

enum class Result { Renamed, Unchanged, Taken, Failed, Unreadable };

const char *resultKey(Result result)
{
    switch (result) {
    case Result::Renamed:
        return "renamed";
    case Result::Unchanged:
        return "unchanged";
    case Result::Taken:
        return "taken";
    case Result::Failed:
        return "failed";
    case Result::Unreadable:
        return "unreadable";
    }
    return "failed";
}

struct FileResult
{
    Result result = Result::Failed;
    QString newPath; // when renamed
    QString reason;  // when not renamed or unchanged
};

QString refused(const QString &preview, const QString &why)
{
    return QStringLiteral("cannot be renamed to '") + preview + QStringLiteral("': ") + why;
}

const QString HidesFile = QStringLiteral("the name would hide the file");

FileResult renamed(const QString &path, const AppSettings &settings, HeaderReadAhead &ahead, RenameStep *done)
{
    const RenameStep &step = *done = RenameToPreview(path, settings, &ahead);
    switch (step.outcome) {
    case RenameOutcome::Renamed:
        return {Result::Renamed, step.newPath, QString()};
    case RenameOutcome::Unchanged:
        return {Result::Unchanged, QString(), QString()};
    case RenameOutcome::Unreadable:
        return {Result::Unreadable, QString(), UnreadableReason(path)};
    case RenameOutcome::Taken:
        return {Result::Taken, QString(), refused(step.preview, RenameErrorText(step.error))};
    case RenameOutcome::HiddenName:
        return {Result::Failed, QString(), refused(step.preview, HidesFile)};
    case RenameOutcome::Pending:
    case RenameOutcome::Changed:
    case RenameOutcome::Failed:
        break;
    }
    return {Result::Failed, QString(), refused(step.preview, RenameErrorText(step.error))};
}

// What the real run will report, in the same words.
FileResult forecast(const QString &path, const RunForecast::Turn &turn)
{
    if (!turn.readable)
        return {Result::Unreadable, QString(), UnreadableReason(path)};
    switch (turn.issue) {
    case PreviewIssue::None:
        return {Result::Renamed, turn.target, QString()};
    case PreviewIssue::Unchanged:
        return {Result::Unchanged, QString(), QString()};
    case PreviewIssue::NameTaken:
    case PreviewIssue::SharedPreview:
        return {Result::Taken, QString(), refused(turn.preview, RenameErrorText(RenameError::TargetExists))};
    case PreviewIssue::HiddenName:
        return {Result::Failed, QString(), refused(turn.preview, HidesFile)};
    case PreviewIssue::Unwritable:
        return {Result::Failed, QString(),
                refused(turn.preview,
                        RenameErrorText(turn.readOnly ? RenameError::ReadOnly : RenameError::AccessDenied))};
    case PreviewIssue::TooLong:
        break;
    }
    return {Result::Failed, QString(), refused(turn.preview, RenameErrorText(RenameError::NameTooLong))};
}

void report(const QString &path, const FileResult &r, bool json, CliStreams &streams)
{
    OutputStream &out = streams.out;
    if (json) {
        out << "{\"path\":";
        out.jsonString(path);
        out << ",\"new_path\":";
        if (r.result == Result::Renamed)
            out.jsonString(r.newPath);
        else
            out << "null";
        out << ",\"result\":\"" << resultKey(r.result) << "\"}";
        out.endLine();
    } else if (r.result == Result::Renamed) {
        out << path << " -> " << r.newPath;
        out.endLine();
    }
    if (r.result != Result::Renamed && r.result != Result::Unchanged)
        streams.fail(path, r.reason);
}

} // namespace

void RunPreview(const RunFiles &files, const AppSettings &settings, bool json, CliStreams &streams)
{
    // The text lines show no issue, so they need no look-up of the new names.
    RunForecast run(files, settings, json);
    OutputStream &out = streams.out;
    qsizetype done = 0;
    for (const QString &path : files.paths()) {
        if (streams.outputFailed())
            break;
        streams.progress(++done, files.paths().size());
        const RunForecast::Turn turn = run.next();
        if (turn.repeated)
            continue;
        if (!turn.readable) {
            streams.fail(path, UnreadableReason(path));
            continue;
        }
        if (json) {
            out << "{\"path\":";
            out.jsonString(path);
            out << ",\"preview\":";
            out.jsonString(turn.preview);
            out << ",\"issue\":\"" << PreviewIssueKey(turn.issue) << "\"}";
        } else {
            out << path << " -> " << turn.preview;
        }
        out.endLine();
    }
}

void RunRename(const RunFiles &given, const AppSettings &settings, bool json, bool dryRun, CliStreams &streams)
{
    if (dryRun) {
        RunForecast run(given, settings, true);
        qsizetype done = 0;
        for (const QString &path : given.paths()) {
            if (streams.outputFailed())
                break;
            streams.progress(++done, given.paths().size());
            const RunForecast::Turn turn = run.next();
            if (!turn.repeated)
                report(path, forecast(path, turn), json, streams);
        }
        return;
    }
    // Each file once, whatever the paths it was named by, decided before any is renamed.
    RunFiles files = given;
    files.dropRepeatedFiles();
    HeaderReadAhead ahead(files.paths());
    qsizetype done = 0;
    for (const QString &path : files.paths()) {
        streams.progress(++done, files.paths().size());
        RenameStep step;
        const FileResult result = renamed(path, settings, ahead, &step);
        report(path, result, json, streams);
        // A rename whose line could not be printed is taken back: a log of the run must hold
        // every file it renamed.
        if (!streams.out.flush()) {
            if (result.result == Result::Renamed) {
                const RenameError back = EntryStateOf(step.newPath).entry == step.renamed
                                             ? RenameFile(step.newPath, path)
                                             : RenameError::Replaced;
                if (back != RenameError::None)
                    streams.fail(path, QStringLiteral("renamed to '") + step.newPath +
                                           QStringLiteral("', but its line could not be printed and it could not "
                                                          "get its name back: ") +
                                           RenameErrorText(back));
            }
            break;
        }
    }
}
