#pragma once

#include "util/nativefs.h"

#include <QString>

#include <memory>
#include <vector>

// What the rename run would do to a row if it started now, without confirmation. Where several
// apply, the first in this order wins: TooLong, HiddenName, Unchanged, Unwritable, SharedPreview,
// NameTaken.
enum class PreviewIssue : quint8 {
    None,          // the run renames it
    Unchanged,     // the preview is the file's current name
    NameTaken,     // an entry of the folder holds the name when the run gets there
    SharedPreview, // a row above in the same folder is renamed to this name first
    HiddenName,    // the name would hide the file
    TooLong,       // the folder's file system takes no name that long
    Unwritable,    // the folder takes no new names: a read-only mount, or no permission
};

// A stable word for each issue, as scripts read it.
const char *PreviewIssueKey(PreviewIssue issue);

// What a row's new name is on its own, whatever the rows above do: found by one look-up of the
// name in the pass that builds the preview.
struct TargetCheck
{
    PreviewIssue fixed = PreviewIssue::None; // TooLong, HiddenName, Unchanged, Unwritable or None
    bool occupied = false;                   // something other than the file itself holds the name
    bool foldsCase = false;                  // the folder compares names without letter case
    bool readOnly = false;                   // Unwritable because the file system is mounted read-only
};

// The new path a file's preview gives it, and what it is on its own.
struct PlannedName
{
    QString target; // the file's folder followed by the preview
    TargetCheck check;
};

// Checks the new names of many files. The last file's folder stays open, with the longest name
// its file system takes, so that a check costs one look-up of a bare name.
class TargetChecker
{
public:
    TargetChecker();
    ~TargetChecker();
    TargetChecker(TargetChecker &&) noexcept;
    TargetChecker &operator=(TargetChecker &&) noexcept;

    PlannedName check(const QString &path, const QString &preview);

private:
    // The folder of the last file: lists are mostly added folder by folder.
    QString m_folderPath;
    std::unique_ptr<NativeFs::Folder> m_folder;
};

// The key under which a new path is planned: paths that lead to one name must meet. key is the
// path cleaned and made absolute where the caller's paths may differ in form; in a folder that
// compares names without letter case, the key is case-folded.
inline QString PlanKey(const PlannedName &name, const QString &key)
{
    return name.check.foldsCase ? key.toCaseFolded() : key;
}

// Paths as the command line meets them ("a.nsf", "./a.nsf", "/home/u/a.nsf") made one form for
// the plan: absolute and clean. Paths that already are cost a scan.
class PathKeys
{
public:
    PathKeys();
    QString key(const QString &path) const;

private:
    QString m_current; // the current folder, with a separator at the end
};

// Walks the rows in run order, as the run does, and tells each row's issue from its own check and
// what the rows above will have done: the names they took and the names they left.
class RenamePlanner
{
public:
    // key: PlanKey of the row's new path. renamedAway(key) is asked only when something holds the
    // target already: whether that is a listed file above this row that the run renames away
    // first. The caller knows its rows.
    template <typename RenamedAway>
    PreviewIssue add(const PlannedName &name, const QString &key, RenamedAway &&renamedAway)
    {
        if (name.check.fixed != PreviewIssue::None)
            return name.check.fixed;
        const Slot slot = find(key);
        if (slot.claimed)
            return PreviewIssue::SharedPreview;
        if (name.check.occupied && !renamedAway(key))
            return PreviewIssue::NameTaken;
        claim(slot, key);
        return PreviewIssue::None;
    }
    template <typename RenamedAway> PreviewIssue add(const PlannedName &name, RenamedAway &&renamedAway)
    {
        return add(name, PlanKey(name, name.target), std::forward<RenamedAway>(renamedAway));
    }
    void clear();
    void reserve(qsizetype rows);

private:
    struct Slot
    {
        size_t at;    // where the target is, or where it goes
        quint32 hash; // never 0, which marks a free place
        bool claimed;
    };
    // Makes room for one more target first, so that the slot stays valid for claim().
    Slot find(const QString &target);
    void claim(const Slot &slot, const QString &target);
    void rehash(size_t places);

    // The new paths of the rows the run will rename. An open-addressing table of each path's hash
    // and its place in m_targets: a look-up mostly reads one small table entry, where a QSet of a
    // hundred thousand paths reads three scattered ones and costs more than the run's reads.
    struct Place
    {
        quint32 hash = 0;
        quint32 target = 0;
    };
    std::vector<Place> m_places;
    std::vector<QString> m_targets;
};
