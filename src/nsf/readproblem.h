#pragma once

#include "util/nativefs.h"

#include <QString>

// Why a path could not be read as an NSF file, asked after a read failed, of the path as it is now.
enum class ReadProblem {
    NotNsf,         // an ordinary file without a complete NSF header
    UndecodableName, // a name that is not valid UTF-8: never acted on
    Missing,
    AccessDenied, // a folder on the way cannot be searched
    PathTooLong,
    LinkLoop,
    DanglingLink,
    Folder,
    NotRegular,
    Hidden,
    Unreadable, // no permission to read it
    Other,
};
ReadProblem ReadProblemOf(const QString &path);

// The reason in plain words, as both programs say it.
QString ReadProblemText(ReadProblem problem);
// The same for the path's problem; for a file that is no NSF file, what is wrong with its chunks
// when it has any ("a chunk runs past the end of the file").
QString ReadProblemText(ReadProblem problem, const QString &path);
inline QString ReadProblemText(const QString &path)
{
    return ReadProblemText(ReadProblemOf(path), path);
}
