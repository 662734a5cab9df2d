#pragma once

#include "nsf/nsfinfo.h"

#include <optional>

// Writes Title, Artist and Copyright into the three 32-byte text fields of info.Path, in place.
// Refuses (false, nothing written) a file whose stored name differs from the path's in any
// character, a text longer than 32 characters or with a character outside the header code page,
// a file that cannot be opened for writing, that lacks the signature or is too short to hold
// the fields. Never changes any other byte, nor the file's length. Shows nothing.
bool WriteNsfTexts(const NsfInfo &info);

// The same checks, writing only the fields given; a field not given keeps its bytes exactly.
// Refuses, writing nothing at all, when any given text cannot be written.
bool WriteNsfFields(const QString &path, const std::optional<QString> &title, const std::optional<QString> &artist,
                    const std::optional<QString> &copyright);
