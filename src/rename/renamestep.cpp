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
    NsfDetails details;
    if (!(ahead ? ahead->read(info, &step.read, &details) : ReadNsfInfo(info, &step.read, &details))) {
        step.outcome = RenameOutcome::Unreadable;
        return step;
    }
    step.form = details.Form;
    step.preview = BuildPreviewName(info, details.Form, settings);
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
    // The last look before the rename: a file swapped in since the read must not get a name
    // built from another file's header.
    const NativeFs::EntryState now = EntryStateOf(path);
    if (!now.file.known() || now.file != step.read) {
        step.outcome = RenameOutcome::Changed;
        step.error = RenameError::Replaced;
        return;
    }
    step.renamed = now.entry;
    step.error = RenameFile(path, newPath);
    // Replaced here means another program acted during the rename itself: what it left is not
    // read again, let alone renamed.
    step.outcome = step.error == RenameError::None           ? RenameOutcome::Renamed
                   : step.error == RenameError::TargetExists ? RenameOutcome::Taken
                                                             : RenameOutcome::Failed;
}

RenameStep RenameToPreview(const QString &path, const AppSettings &settings, HeaderReadAhead *ahead)
{
    RenameStep step;
    for (int attempt = 0; attempt < RenameAttempts; ++attempt) {
        // After a change, the file is read again from its path as it is now.
        step = PrepareRename(path, settings, attempt == 0 ? ahead : nullptr);
        if (step.outcome != RenameOutcome::Pending)
            return step;
        CommitRename(path, step.newPath, step);
        if (step.outcome != RenameOutcome::Changed)
            return step;
    }
    // Replaced each time it was looked at: left alone.
    step.outcome = RenameOutcome::Failed;
    return step;
}
