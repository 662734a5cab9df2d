#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whole-file rewrites, for edits that change a file's length and so cannot be written in place.

// A file's bytes and what identifies the file they were read from.
struct FileSnapshot
{
    QByteArray Bytes;
    // Unix: the device and inode of the open file the bytes came from; 0 elsewhere.
    quint64 Device = 0;
    quint64 Inode = 0;
};

// Every byte of the ordinary file at path (not a folder, device, hidden file or dangling link),
// read from one open file; nothing when it cannot be read.
std::optional<FileSnapshot> ReadFileSnapshot(const QString &path);

// Puts contents in place of the file at path: written to a new file in the same folder, flushed
// to the disk, then renamed over the old one in one step (QSaveFile), with the old file's
// permission bits. False, with why in plain words, when anything fails; the old file is then
// exactly as it was and no new file is left behind.
// Right before the rename, the file at path must still be the one read: the same name as stored
// on disk, the same device and inode (Unix), the same bytes. A change in the moment between that
// check and the rename goes unseen, as no system renames only over an unchanged file. The file is
// a new one: its owner is the writer, other hard links keep the old bytes, extended attributes
// and ACLs are not carried over. A path that is a symbolic link keeps the link, and its target is
// replaced.
bool ReplaceFileContents(const QString &path, const FileSnapshot &read, const QByteArray &contents,
                         QString *why = nullptr);
