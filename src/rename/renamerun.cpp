/*
 * Renames each listed file to the name its NSF header gives under the current settings, one row at
 * a time. RenameListedFiles always works on the row at index row: renameOne reads that file,
 * builds the preview and renames it, asks first when confirmation is on, or shows an error. A Done
 * row leaves the list, so the next file slides into the same index; a Keep row stays and the index
 * moves past it. Commands stay disabled for the run, and the stop request is checked after each
 * file.
 */
#include "rename/renamerun.h"

#include "app/platform.h"
#include "filelist/filelist.h"
#include "nsf/nsfinfo.h"
#include "rename/namebuilder.h"
#include "settings/settings.h"
#include "util/filerename.h"
#include "util/ordinaryfile.h"
#include "util/paths.h"

namespace {

const QString ErrorTitle = QStringLiteral("Error!");

QString withExtension(const QString &name)
{
    // A name that HasNsfExtension accepts is kept as typed; any other, an empty one included, gets
    // ".nsf" appended.
    return HasNsfExtension(name) ? name : name + QLatin1String(".nsf");
}

// A confirmed name is taken as typed, but it never moves the file out of its folder.
bool isBareName(const QString &name)
{
#ifdef Q_OS_WIN
    if (name.contains(QLatin1Char('\\')))
        return false;
#endif
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

enum class Outcome { Done, Keep };

Outcome renameOne(FileList &list, const QString &path)
{
    Platform &platform = list.platform();
    const AppSettings &settings = list.settings();
    const QString currentName = FileNameOf(path);

    NsfInfo info;
    info.Path = path;
    if (!ReadNsfInfo(info))
        return Outcome::Done;
    const QString preview = BuildPreviewName(info, settings);
    const QString target = DirectoryOf(path) + preview;
    if (target == path)
        return Outcome::Done;

    const std::optional<QString> taken = OrdinaryFileName(target);
    if (taken && *taken == preview) {
        platform.showError(QStringLiteral("The file '") + currentName + QStringLiteral("' could not be renamed to '") +
                               preview + QStringLiteral("'.\n\nThe filename is already in use, skipping..."),
                           ErrorTitle);
        return Outcome::Keep;
    }

    QString newPath = target;
    if (settings.ConfirmRename) {
        const QString answer = withExtension(platform.askText(QStringLiteral("Ok to rename, Cancel to skip."),
                                                              QStringLiteral("Confirm new filename"), preview));
        // An empty answer has become ".nsf" through withExtension, so it counts as a skip: the row
        // ends Done and leaves the list unrenamed.
        if (answer == QLatin1String(".nsf"))
            return Outcome::Done;
        // A typed name with a separator or a NUL leaves newPath empty, which falls through to the
        // error below and keeps the row.
        newPath = isBareName(answer) ? DirectoryOf(path) + answer : QString();
    }
    if (!newPath.isEmpty() && RenameWithoutReplace(path, newPath))
        return Outcome::Done;
    platform.showError(
        QStringLiteral("The file '") + currentName + QStringLiteral("' could not be renamed! Skipping..."), ErrorTitle);
    return Outcome::Keep;
}

} // namespace

void RenameListedFiles(FileList &list)
{
    const int n = list.count();
    if (n == 0)
        return;
    BusyScope busy(list);
    list.setCommandsEnabled(false);
    int row = 0;
    // pass < n caps the turns at the starting count, and row < list.count() ends early once every
    // remaining row is kept. Example with 3 rows where only the middle one is kept: pass 0 removes
    // row 0, pass 1 keeps the new row 0 and sets row to 1, and pass 2 removes row 1.
    for (int pass = 0; pass < n && row < list.count(); ++pass) {
        if (renameOne(list, list.pathAt(row)) == Outcome::Keep)
            ++row;
        else
            list.removeRow(row);
        list.setStatus(QStringLiteral("Working..."));
        list.yieldSometimes();
        // A close of the window waits for the file in hand, not for the whole list.
        if (list.stopRequested())
            break;
    }
    list.setStatus(QStringLiteral("Ready"));
    list.setCommandsEnabled(true);
}
