#pragma once

#include "util/nativefs.h"

#include <QString>

using RenameError = NativeFs::Error;
using FileIdentity = NativeFs::FileIdentity;

// Renames a file and never replaces anything at the new name, also when something appears there
// between a caller's check and the rename. A rename that changes only the letter case of the
// name works on case-insensitive file systems too. On failure the file keeps its old name.
RenameError RenameFile(const QString &from, const QString &to);
bool RenameWithoutReplace(const QString &from, const QString &to);

// Why a rename failed, in plain words for a message or a command's error line.
QString RenameErrorText(RenameError error);

// Plain words as a sentence of a message box: a capital first letter and a full stop.
QString AsSentence(const QString &words);

// True when a bare name would hide the file from listings (a leading "." on Unix).
bool NameHidesFile(const QString &name);
// True when both paths name one file.
bool IsSameFile(const QString &a, const QString &b);
// True when both paths lead to one directory entry (a name and its case variant in a
// case-insensitive folder), not two hard links.
bool IsSameEntry(const QString &a, const QString &b);

// What the path holds at this moment: the entry, and the regular file it leads to.
NativeFs::EntryState EntryStateOf(const QString &path);
