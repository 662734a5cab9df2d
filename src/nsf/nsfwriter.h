#pragma once

#include "nsf/nsfinfo.h"

#include <optional>

// Why a header could not be written.
enum class HeaderWriteError {
    None,
    Gone,         // no ordinary file at the path any more
    NameDiffers,  // the name on disk differs from the path's, in letter case at least
    TextRefused,  // a text too long, or with a character outside the header's code page
    AccessDenied, // no permission to write the file, or it is in use
    ReadOnly,     // the file system is mounted read-only
    NotNsf,       // no NSF signature, or too short to hold the text fields
    Replaced,     // the path leads to another file than the one that was read
    Changed,      // an undo finds the file changed since the edit it would take back
    FolderDenied, // a whole-file write cannot make its new file in the folder
    Failed,       // the write itself failed
};

// The reason in plain words, for a message or a command's error line.
QString HeaderWriteErrorText(HeaderWriteError error);

// Writes Title, Artist and Copyright into the three 32-byte text fields of info.Path, in place.
// Refuses (false, nothing written) a file whose stored name differs from the path's in any
// character, a text longer than 32 characters or with a character outside the header code page,
// a file that cannot be opened for writing, that lacks the signature or is too short to hold
// the fields. Never changes any other byte, nor the file's length. Shows nothing.
// A file whose texts are in an auth chunk is written as WriteNsfFields writes it.
bool WriteNsfTexts(const NsfInfo &info);

// What a header write changed, so that it can be taken back: the bytes there before and after,
// from offset on, and the file written (for a whole file, the new one that took the old one's
// place). A whole-file write keeps only the stretch where the old and new contents differ (the
// auth chunk, and an NSF2 header's fields), with a digest of all it wrote: an undo of thousands
// of files must not hold each file twice.
struct HeaderEdit
{
    QString path;
    NativeFs::FileIdentity file; // the file as it is after the write
    qint64 offset = 0;
    bool wholeFile = false;
    QByteArray before;
    QByteArray after;
    // The file's first bytes as the write left them (its header, for a read back without a read);
    // empty when the whole file was replaced.
    QByteArray header;
    // SHA-256 of the whole file as written, for a whole-file write; empty otherwise.
    QByteArray digest;
};

// The same checks, writing only the fields given; a field not given keeps its bytes exactly.
// Refuses, writing nothing at all, when any given text cannot be written. The file is opened
// once and checked through that descriptor; with a known identity, only while the path still
// leads to that file (the one whose header the caller read). edit, when given, receives what
// the write changed.
// An NSF file is written in place, through that descriptor. A file whose texts are in an auth
// chunk (NSFe; an NSF with auth among the chunks after its program, whose header fields get the
// texts too) is rewritten whole, as RewriteNsfTexts makes it, and put in place of the old one by
// ReplaceFileContents, only while the file is still the one read and holds the bytes read; its
// texts take UTF-8 of up to 255 bytes without control characters (ChunkTextProblem).
// The stored-name check (the name on disk must equal the path's letter for letter) may be left to
// the identity check where the caller read the file itself and knows its identity.
enum class NameCheck { StoredName, IdentityOnly };
HeaderWriteError WriteNsfFields(const QString &path, const std::optional<QString> &title,
                                const std::optional<QString> &artist, const std::optional<QString> &copyright,
                                const NativeFs::FileIdentity &read = {}, HeaderEdit *edit = nullptr,
                                NameCheck check = NameCheck::StoredName);

// Puts back what an edit changed, only where the file is still the one written and still holds
// exactly what the edit wrote: Replaced when it is another file, Changed when its bytes changed
// since, and the usual reasons when it is gone or cannot be written. An edit in place is undone
// in place; a whole-file edit puts the whole previous content back, as a whole-file write does.
HeaderWriteError UndoHeaderEdit(const HeaderEdit &edit);

// What WriteNsfFields would answer now for the file read as read, told without opening it for
// writing, for a run that only shows what it would do: a file gone, its name on disk differing,
// another file at the path since the read, no permission to write, a read-only file system. A
// write may still fail where the system tells only then. The texts are the caller's to check.
// textsInChunks: the read found the texts in auth, so the write makes a new file in the folder.
HeaderWriteError ForeseeHeaderWrite(const QString &path, const NativeFs::FileIdentity &read,
                                    bool textsInChunks = false);
