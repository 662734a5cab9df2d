/*
 * Works out why a path could not be read as NSF. The name's encoding is checked first, then the
 * file system's problem for the path, each mapped to its ReadProblem; when the path itself shows
 * no problem, NotNsf is what is left. ReadProblemText turns each reason into plain words, and its
 * path overload may give a chunk error in place of NotNsf.
 */
#include "nsf/readproblem.h"

#include "nsf/nsfchunks.h"

#include "util/filenames.h"
#include "util/nativepath.h"

ReadProblem ReadProblemOf(const QString &path)
{
    // Checked before the file system is asked, so a name that is not valid UTF-8 never reaches
    // NativePath here.
    if (HoldsUndecodableBytes(path))
        return ReadProblem::UndecodableName;
    switch (NativeFs::ProblemOf(NativePath(path))) {
    case NativeFs::Problem::None:
        // The path is fine as a file, so the read must have failed on its contents: this leaves
        // the switch and ends at NotNsf.
        break;
    case NativeFs::Problem::Missing:
        return ReadProblem::Missing;
    case NativeFs::Problem::AccessDenied:
        return ReadProblem::AccessDenied;
    case NativeFs::Problem::PathTooLong:
        return ReadProblem::PathTooLong;
    case NativeFs::Problem::LinkLoop:
        return ReadProblem::LinkLoop;
    case NativeFs::Problem::DanglingLink:
        return ReadProblem::DanglingLink;
    case NativeFs::Problem::Folder:
        return ReadProblem::Folder;
    case NativeFs::Problem::NotRegular:
        return ReadProblem::NotRegular;
    case NativeFs::Problem::Hidden:
        return ReadProblem::Hidden;
    case NativeFs::Problem::Unreadable:
        return ReadProblem::Unreadable;
    case NativeFs::Problem::Other:
        return ReadProblem::Other;
    }
    return ReadProblem::NotNsf;
}

QString ReadProblemText(ReadProblem problem)
{
    switch (problem) {
    case ReadProblem::NotNsf:
        // NotNsf, like any value outside the listed ones, gets the shared sentence after the
        // switch.
        break;
    case ReadProblem::UndecodableName:
        return UndecodableNameText();
    case ReadProblem::Missing:
        return QStringLiteral("no such file or folder");
    case ReadProblem::AccessDenied:
        return QStringLiteral("access denied (a folder on the way cannot be searched)");
    case ReadProblem::PathTooLong:
        return QStringLiteral("the path is too long");
    case ReadProblem::LinkLoop:
        return QStringLiteral("too many levels of links");
    case ReadProblem::DanglingLink:
        return QStringLiteral("a link that leads nowhere");
    case ReadProblem::Folder:
        return QStringLiteral("is a folder");
    case ReadProblem::NotRegular:
        return QStringLiteral("not a regular file");
    case ReadProblem::Hidden:
        return QStringLiteral("a hidden file (left alone)");
    case ReadProblem::Unreadable:
        return QStringLiteral("cannot be read (permission denied)");
    case ReadProblem::Other:
        return QStringLiteral("cannot be read");
    }
    return QStringLiteral("not an NSF file (no complete NSF header)");
}

QString ReadProblemText(ReadProblem problem, const QString &path)
{
    if (problem == ReadProblem::NotNsf) {
        const NsfChunkError error = NsfChunkErrorOf(path);
        // Only a real chunk fault is more telling; None or NotNsf from the chunk reader adds
        // nothing, so the plain NotNsf sentence stays.
        if (error != NsfChunkError::None && error != NsfChunkError::NotNsf)
            return NsfChunkErrorText(error);
    }
    return ReadProblemText(problem);
}
