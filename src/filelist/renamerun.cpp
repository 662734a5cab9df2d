#include "filelist/renamerun.h"

#include "filelist/filelist.h"
#include "platform/platform.h"
#include "rename/namebuilder.h"
#include "rename/renamestep.h"
#include "settings/settings.h"
#include "util/ordinaryfile.h"
#include "util/paths.h"

namespace {

const QString ErrorTitle = QStringLiteral("Error!");

// A confirmed name is taken as typed, but it never moves the file out of its folder.
bool isBareName(const QString &name)
{
#ifdef Q_OS_WIN
    if (name.contains(QLatin1Char('\\')))
        return false;
#endif
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The collision test: an ordinary file of exactly that name (hidden files and folders are not
// found, and a name that differs only in case is the file itself on a case-insensitive system).
bool nameInUse(const QString &target, const QString &preview)
{
    const std::optional<QString> taken = OrdinaryFileName(target);
    return taken && *taken == preview;
}

void showNameTaken(Platform &platform, const QString &currentName, const QString &preview)
{
    platform.showError(QStringLiteral("The file '") + currentName + QStringLiteral("' could not be renamed to '") +
                           preview + QStringLiteral("'.\n\nThe filename is already in use, skipping..."),
                       ErrorTitle);
}

// The message's first line as it always was; the reason after a blank line.
void showFailed(Platform &platform, const QString &currentName, const QString &reason)
{
    platform.showError(QStringLiteral("The file '") + currentName +
                           QStringLiteral("' could not be renamed! Skipping...\n\n") + AsSentence(reason),
                       ErrorTitle);
}

QString failureReason(const RenameStep &step)
{
    if (step.outcome == RenameOutcome::HiddenName)
        return QStringLiteral("a name that starts with a dot would hide the file");
    return RenameErrorText(step.error == RenameError::None ? RenameError::Other : step.error);
}

enum class Turn { Done, Keep };

Turn renameOne(FileList &list, const QString &path)
{
    Platform &platform = list.platform();
    const AppSettings &settings = list.settings();
    const QString currentName = FileNameOf(path);

    for (int attempt = 0; attempt < RenameAttempts; ++attempt) {
        // A file replaced since its read is read again from its path, as it is now.
        RenameStep step = PrepareRename(path, settings, attempt == 0 ? list.readAhead() : nullptr);
        if (step.outcome != RenameOutcome::Pending)
            return Turn::Done;

        if (settings.ConfirmRename) {
            // A taken name is reported instead of asking.
            if (nameInUse(step.newPath, step.preview)) {
                showNameTaken(platform, currentName, step.preview);
                return Turn::Keep;
            }
            const QString typed = platform.askText(QStringLiteral("Ok to rename, Cancel to skip."),
                                                   QStringLiteral("Confirm new filename"), step.preview);
            if (WithNsfExtension(typed, NsfForm::Nsf) == QLatin1String(".nsf"))
                return Turn::Done;
            const QString answer = WithNsfExtension(typed, step.form);
            if (!isBareName(answer)) {
                showFailed(platform, currentName,
                           QStringLiteral("a new name cannot hold a folder separator: the file would leave its folder"));
                return Turn::Keep;
            }
            CommitRename(path, DirectoryOf(path) + answer, step);
        } else {
            CommitRename(path, step.newPath, step);
            // The rename itself refuses a taken name; the look-up only chooses the message.
            if (step.outcome == RenameOutcome::Taken && nameInUse(step.newPath, step.preview)) {
                showNameTaken(platform, currentName, step.preview);
                return Turn::Keep;
            }
        }
        if (step.outcome == RenameOutcome::Changed)
            continue;
        if (step.outcome == RenameOutcome::Renamed) {
            list.recordRename(path, step.newPath, step.renamed);
            return Turn::Done;
        }
        showFailed(platform, currentName, failureReason(step));
        return Turn::Keep;
    }
    showFailed(platform, currentName, RenameErrorText(RenameError::Replaced));
    return Turn::Keep;
}

} // namespace

void RenameListedFiles(FileList &list)
{
    const int n = list.count();
    if (n == 0)
        return;
    BusyScope busy(list);
    ReadAheadScope ahead(list, list.paths());
    list.startRenameRecord();
    list.setCommandsEnabled(false);
    ProgressScope progress(list, n);
    int row = 0;
    for (int pass = 0; pass < n && row < list.count(); ++pass) {
        if (renameOne(list, list.pathAt(row)) == Turn::Keep)
            ++row;
        else
            list.removeRow(row);
        progress.advance(pass + 1);
        list.setStatus(QStringLiteral("Working..."));
        list.yieldSometimes();
        // A close of the window waits for the file in hand, not for the whole list.
        if (list.stopRequested())
            break;
    }
    list.recheckTargets();
    list.setStatus(QStringLiteral("Ready"));
    list.setCommandsEnabled(true);
}
