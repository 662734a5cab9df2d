#pragma once

#include <QString>

#include <functional>

// The NSF and NSFe files of a folder tree in the order a run over them takes: in each folder its
// files first, then its subfolders, each group sorted by name in byte order. Hidden entries are
// skipped, links to folders are not followed (links to files are files), and only names that end
// in ".nsf" or ".nsfe" in any letter case are taken. Paths are the folder as given joined with
// the names below it by '/'.
struct FolderWalk
{
    std::function<void(const QString &path)> file;
    // A folder of the tree that could not be read, and why in plain words; the walk goes on.
    std::function<void(const QString &path, const QString &reason)> unreadable;
};

void WalkNsfFiles(const QString &folder, const FolderWalk &walk);
