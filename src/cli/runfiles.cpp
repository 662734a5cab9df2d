/*
 * Keeps the ordered paths of one command and collects them from the command line, walking folders
 * or reporting them through problem as FolderPaths asks. Paths join through add, which drops an
 * exact repeat of the text, or through addNew when a lone argument's walk cannot repeat one. The
 * indexes from path or path key to position are built on the first question. add keeps the path
 * index in step; dropRepeatedFiles clears every index when it removes a path.
 */
#include "cli/runfiles.h"

#include "nsf/readproblem.h"
#include "util/filenames.h"
#include "util/filerename.h"
#include "util/folderwalk.h"

#include <QFileInfo>
#include <QSet>

void RunFiles::index() const
{
    // Only paths appended since the last call are indexed, since addNew leaves them out; the index
    // catches up here.
    if (m_indexed == m_paths.size())
        return;
    m_position.reserve(m_paths.size());
    for (; m_indexed < m_paths.size(); ++m_indexed)
        m_position.insert(m_paths.at(m_indexed), m_indexed);
}

qsizetype RunFiles::positionOf(const QString &path) const
{
    index();
    return m_position.value(path, -1);
}

qsizetype RunFiles::positionOfKey(const QString &key, bool folded) const
{
    QHash<QString, qsizetype> &positions = m_keyPosition[folded ? 1 : 0];
    // Built once per folding. Going from the end lets an earlier position overwrite a later one
    // with the same key, e.g. keys at 3 and then 0 leave 0.
    if (positions.isEmpty() && !m_paths.isEmpty()) {
        positions.reserve(m_paths.size());
        // The first mention of a path counts.
        for (qsizetype i = m_paths.size() - 1; i >= 0; --i) {
            const QString k = m_keys.key(m_paths.at(i));
            positions.insert(folded ? k.toCaseFolded() : k, i);
        }
    }
    return positions.value(key, -1);
}

void RunFiles::dropRepeatedFiles()
{
    QSet<QPair<quint64, quint64>> seen;
    QList<QString> kept;
    kept.reserve(m_paths.size());
    for (const QString &path : std::as_const(m_paths)) {
        const FileIdentity file = EntryStateOf(path).file;
        // A path whose file cannot be identified, or whose name holds undecodable bytes, is always
        // kept.
        if (file.known() && !HoldsUndecodableBytes(path)) {
            const QPair<quint64, quint64> id(file.device, file.inode);
            if (seen.contains(id))
                continue;
            seen.insert(id);
        }
        kept.append(path);
    }
    // Nothing dropped: every index still matches the list.
    if (kept.size() == m_paths.size())
        return;
    m_paths = std::move(kept);
    // Positions have shifted, so every index must be built again from the start.
    m_position.clear();
    m_indexed = 0;
    m_keyPosition[0].clear();
    m_keyPosition[1].clear();
}

void RunFiles::add(const QString &path)
{
    // Indexing first lets the size test below see every earlier path.
    index();
    // One look-up of the path, whether it is new or not.
    const qsizetype before = m_position.size();
    qsizetype &slot = m_position[path];
    // operator[] inserted nothing, so the path was already there; otherwise the new slot takes the
    // position the append is about to give.
    if (m_position.size() == before)
        return;
    slot = m_paths.size();
    m_paths.append(path);
    // Every path is indexed now, so index() has nothing left to do.
    m_indexed = m_paths.size();
}

RunFiles CollectRunFiles(const QStringList &arguments, FolderPaths folders,
                         const std::function<void(const QString &path, const QString &reason)> &problem)
{
    RunFiles files;
    // Only paths of different PATHs can meet.
    const bool single = arguments.size() == 1;
    FolderWalk walk;
    walk.file = [&files, single](const QString &path) {
        // Hashing is skipped for a lone argument, whose walk cannot meet a path twice.
        if (single)
            files.addNew(path);
        else
            files.add(path);
    };
    walk.unreadable = [&problem](const QString &path, const QString &reason) {
        if (HoldsUndecodableBytes(path))
            problem(path, reason);
        else
            problem(path, QStringLiteral("cannot read the folder: ") + reason);
    };
    for (const QString &argument : arguments) {
        // A link to a folder counts as the folder: the user named it. A name that is not UTF-8
        // is never looked up: it would lead to another one.
        if (argument.isEmpty() || HoldsUndecodableBytes(argument) || !QFileInfo(argument).isDir()) {
            // Taken as a file path, subject to the same duplicate test as walked files.
            walk.file(argument);
            continue;
        }
        switch (folders) {
        case FolderPaths::Walk:
            WalkNsfFiles(argument, walk);
            break;
        case FolderPaths::NeedRecursive:
            problem(argument, QStringLiteral("is a folder (add -r to take the NSF files in it)"));
            break;
        case FolderPaths::Refuse:
            problem(argument, QStringLiteral("is a folder"));
            break;
        }
    }
    return files;
}

QString UnreadableReason(const QString &path)
{
    const ReadProblem problem = ReadProblemOf(path);
    // A hidden file gets its own wording in place of the generic read-problem text.
    if (problem == ReadProblem::Hidden)
        return QStringLiteral("a hidden file (left alone, as the window does)");
    return ReadProblemText(problem, path);
}
