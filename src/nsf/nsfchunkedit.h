#pragma once

#include "nsf/nsfchunks.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Text edits of files that keep their texts in chunks: NSFe files, and NSF files whose chunks
// after the program hold auth (players show those texts, not the header's).

// True when the file's texts are written into auth, with its limits, rather than into the
// header's 32-byte fields.
bool TextsInChunks(const NsfChunkInfo &file);

// Why a text cannot be written into auth; empty when it can. In plain words, to follow "the
// title ": UTF-8 of at most 255 bytes, without control characters (codes below 32, and 127).
QString ChunkTextProblem(const QString &text);
// The same, said for the field as the command line names it ("the title has 300 bytes ...").
QString ChunkTextProblemText(const QString &text, const QString &field);
// The same for whatever the file keeps its texts in: auth, or the header's fields (32
// characters of Windows-1252).
QString TextProblem(const NsfChunkInfo &file, const QString &text);

// A header field beside auth: the text as the plain NSF writer stores it when it fits; otherwise
// its longest prefix that fits in 31 bytes of Windows-1252, each character the code page lacks
// written as '?'; NUL-padded to 32 bytes.
QByteArray HeaderFieldBesideAuth(const QString &text);

struct NsfRewrite
{
    enum class Kind {
        NewContents,   // write contents in place of the file (its length may change)
        HeaderInPlace, // no auth to keep in step: write the header fields in place, as for any NSF
        Refused,       // problem says why; write nothing
    };
    Kind kind = Kind::Refused;
    QByteArray contents;
    QString problem;
};

// What an edit of title, artist and copyright makes of a file whose bytes are given; a text not
// given keeps its bytes (in auth and in the header). NSFe: auth rewritten in place, or created
// just before DATA, with at least the three texts ("<?>" for one it did not reach) and the
// ripper's text and anything after it kept; every other chunk byte-identical and in its order; a
// second auth goes, so that players and this program show the same. An NSF whose chunks hold
// auth: the same auth rewrite, and the given texts in the header too (HeaderFieldBesideAuth).
// Texts are checked with ChunkTextProblem.
NsfRewrite RewriteNsfTexts(const QByteArray &file, const std::optional<QString> &title,
                           const std::optional<QString> &artist, const std::optional<QString> &copyright);
