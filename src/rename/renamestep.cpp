#include "rename/renamestep.h"

#include "nsf/headerreadahead.h"
#include "nsf/nsfinfo.h"
#include "rename/namebuilder.h"
#include "util/paths.h"

RenameStep PrepareRename(const QString &path, const AppSettings &settings, HeaderReadAhead *ahead)
{
    RenameStep step;
    NsfInfo info;
    info.Path = path;
    if (!(ahead ? ahead->read(info) : ReadNsfInfo(info))) {
        step.outcome = RenameOutcome::Unreadable;
        return step;
    }
    step.preview = BuildPreviewName(info, settings);
    step.newPath = DirectoryOf(path) + step.preview;
    if (step.newPath == path)
        step.outcome = RenameOutcome::Unchanged;
    return step;
}

void CommitRename(const QString &path, const QString &newPath, RenameStep &step)
{
    step.newPath = newPath;
    if (NameHidesFile(FileNameOf(newPath))) {
        step.outcome = RenameOutcome::HiddenName;
        return;
    }
    step.error = RenameFile(path, newPath);
    step.outcome = step.error == RenameError::None           ? RenameOutcome::Renamed
                   : step.error == RenameError::TargetExists ? RenameOutcome::Taken
                                                             : RenameOutcome::Failed;
}

RenameStep RenameToPreview(const QString &path, const AppSettings &settings, HeaderReadAhead *ahead)
{
    RenameStep step = PrepareRename(path, settings, ahead);
    if (step.outcome == RenameOutcome::Pending)
        CommitRename(path, step.newPath, step);
    return step;
}
