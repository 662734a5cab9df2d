#pragma once

#include "rename/renameplan.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The files of one command, in the order it takes them, each path text once (as the window's
// duplicate test: "a.nsf" and "./a.nsf" are two).
class RunFiles
{
public:
    const QList<QString> &paths() const { return m_paths; }
    // Where the path stands in the run, or -1.
    qsizetype positionOf(const QString &path) const;
    // Where a path whose PathKeys key (case-folded when folded) is key stands in the run, or -1:
    // "a.nsf" and "./a.nsf" are one path there.
    qsizetype positionOfKey(const QString &key, bool folded) const;
    const PathKeys &keys() const { return m_keys; }

    // Drops every path that leads to a file an earlier path leads to (a second name, a link):
    // each file is taken once, at its first mention. Paths that lead to no file stay.
    void dropRepeatedFiles();

    // Appends the path unless it is there already.
    void add(const QString &path);
    // Appends a path known to be new: a walk of one folder never meets a path twice, and
    // hashing every path of a large tree costs as much as reading its headers.
    void addNew(const QString &path) { m_paths.append(path); }

private:
    void index() const;

    QList<QString> m_paths;
    // Built on the first question: most runs never ask one.
    mutable QHash<QString, qsizetype> m_position;
    mutable qsizetype m_indexed = 0; // how many of the paths the index holds
    PathKeys m_keys;
    mutable QHash<QString, qsizetype> m_keyPosition[2]; // exact, case-folded; built when first asked
};

// What a PATH that names a folder stands for.
enum class FolderPaths {
    Walk,          // its NSF files, walked
    NeedRecursive, // an error that suggests -r
    Refuse,        // an error: the command takes files only
};

// The files named by the command line's PATHs: a file as it is, whatever its name; a folder's NSF
// files in the walk's order. problem(path, reason) hears of every PATH or folder not taken.
RunFiles CollectRunFiles(const QStringList &arguments, FolderPaths folders,
                         const std::function<void(const QString &path, const QString &reason)> &problem);

// Why a path given to a command could not be read as an NSF file, in plain words.
QString UnreadableReason(const QString &path);
