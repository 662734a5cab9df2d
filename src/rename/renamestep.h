#pragma once

#include "nsf/nsfinfo.h"
#include "settings/settings.h"
#include "util/filerename.h"

#include <QString>

class HeaderReadAhead;

// One file's turn in a rename run, as both programs take it: the header read again, the name
// built afresh, and the rename that never replaces, of the very file that was read.
enum class RenameOutcome {
    Pending, // prepared; the rename is still to be tried
    Renamed,
    Unchanged,  // already so named: nothing to do
    Unreadable, // no longer a readable NSF file, or gone
    Taken,      // something holds the new name
    HiddenName, // the new name would hide the file; not used
    Changed,    // the path no longer leads to the file that was read: read it again
    Failed,     // the system refused the rename (see error)
};

struct RenameStep
{
    RenameOutcome outcome = RenameOutcome::Pending;
    QString preview; // the name the header gives now (empty when unreadable)
    NsfForm form = NsfForm::Nsf; // the file's, for the extension of a name typed for it
    QString newPath; // where the rename went or would go
    RenameError error = RenameError::None;
    FileIdentity read;    // the file whose header was read
    FileIdentity renamed; // the entry that was renamed (the link itself for a link): for an undo
};

// Reads the header and builds the name: Unreadable, Unchanged, or Pending with newPath the
// preview's path.
// ahead, when given, is asked for the header (a run that knows its files reads them ahead).
RenameStep PrepareRename(const QString &path, const AppSettings &settings, HeaderReadAhead *ahead = nullptr);

// Renames path to newPath, which stays in the same folder, unless its name would hide the file,
// and only while path still leads to the file that was read (step.read): Changed otherwise, and
// nothing is renamed. Fills outcome, newPath, error and renamed of step.
void CommitRename(const QString &path, const QString &newPath, RenameStep &step);

// Both at once: the run's turn without confirmation. A file that was replaced between its read
// and its rename is read again, a few times at most.
RenameStep RenameToPreview(const QString &path, const AppSettings &settings, HeaderReadAhead *ahead = nullptr);

// How many times a turn reads a file that keeps being replaced before it gives up on it.
constexpr int RenameAttempts = 3;
