/*
 * Gives Qt text paths a way into the native file layer. Each file call first rejects an empty path
 * or one holding NUL, then converts the path with NativePath and hands it to NativeFs. A rejected
 * path never reaches the system: it yields InvalidName, false or an all-unknown EntryState. Error
 * values become plain words, and AsSentence shapes such words for a message box.
 */
#include "util/filerename.h"

#include "util/nativepath.h"

namespace {

// Embedded NULs would end the native name early and rename to something else.
bool usable(const QString &path)
{
    return !path.isEmpty() && !path.contains(QChar(0));
}

} // namespace

RenameError RenameFile(const QString &from, const QString &to)
{
    // Both paths are checked before anything is renamed, so a rejected path leaves the file
    // untouched.
    if (!usable(from) || !usable(to))
        return RenameError::InvalidName;
    return NativeFs::RenameNoReplace(NativePath(from), NativePath(to));
}

bool RenameWithoutReplace(const QString &from, const QString &to)
{
    // Only None counts as success; callers that need the reason use RenameFile with
    // RenameErrorText.
    return RenameFile(from, to) == RenameError::None;
}

QString RenameErrorText(RenameError error)
{
    switch (error) {
    case RenameError::None:
        return QString();
    case RenameError::TargetExists:
        return QStringLiteral("the name is already in use");
    case RenameError::SourceMissing:
        return QStringLiteral("the file is gone (moved or deleted)");
    case RenameError::AccessDenied:
        return QStringLiteral("access denied (the folder is read-only or the file is in use)");
    case RenameError::ReadOnly:
        return QStringLiteral("the file system is read-only");
    case RenameError::NameTooLong:
        return QStringLiteral("the name is too long for the file system");
    case RenameError::InvalidName:
        return QStringLiteral("the file system does not accept the name");
    case RenameError::Replaced:
        return QStringLiteral("the file was replaced or moved while it was being renamed");
    case RenameError::LinkLoop:
        return QStringLiteral("too many levels of links");
    case RenameError::Other:
        break;
    }
    // Other, and any value outside the listed ones, gets these general words.
    return QStringLiteral("the system refused the rename");
}

// Without the ASCII test the narrowing cast would keep only the low byte: U+012E would become
// 0x2E, a '.', and count as hiding.
bool NameHidesFile(const QString &name)
{
    // Only the first character decides, and the characters that hide are ASCII.
    return !name.isEmpty() && name.at(0).unicode() < 0x80 &&
           NativeFs::FirstCharacterHides(NativeFs::Path::value_type(name.at(0).unicode()));
}

bool IsSameFile(const QString &a, const QString &b)
{
    return usable(a) && usable(b) && NativeFs::SameFile(NativePath(a), NativePath(b));
}

bool IsSameEntry(const QString &a, const QString &b)
{
    return usable(a) && usable(b) && NativeFs::SameEntry(NativePath(a), NativePath(b));
}

NativeFs::EntryState EntryStateOf(const QString &path)
{
    // A rejected path gives the default state, both identities unknown, as if nothing were there.
    return usable(path) ? NativeFs::StateOf(NativePath(path)) : NativeFs::EntryState();
}

QString AsSentence(const QString &words)
{
    if (words.isEmpty())
        return words;
    QString sentence = words;
    // Only the first UTF-16 unit is raised: "the file is gone" becomes "The file is gone.".
    sentence[0] = sentence.at(0).toUpper();
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}
