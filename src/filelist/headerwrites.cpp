// The header writes of many listed files as one operation, and taking the last one back: beside
// the rename run, the list's other operation that changes files.

#include "filelist/filelist.h"

#include "filelist/filelistmodel.h"

#include "nsf/headertext.h"
#include "nsf/nsfheader.h"
#include "nsf/nsfinfo.h"
#include "nsf/nsfwriter.h"
#include "platform/platform.h"
#include "util/paths.h"

#include <functional>

namespace {

// One listed file after another, as the rename run goes: the commands off, files done of files to
// do, events let in between, the warnings (which depend on the rows above) decided once at the
// end, and a close of the window waiting for the file in hand, not for the whole list.
void eachFile(FileList &list, qsizetype count, const std::function<void(qsizetype)> &each)
{
    BusyScope busy(list);
    list.setCommandsEnabled(false);
    list.setStatus(QStringLiteral("Working..."));
    list.model()->setReplanDeferred(true);
    ProgressScope progress(list, count);
    for (qsizetype i = 0; i < count; ++i) {
        each(i);
        progress.advance(i + 1);
        list.yieldSometimes();
        if (list.stopRequested())
            break;
    }
    list.model()->setReplanDeferred(false);
    list.model()->replan();
    list.setStatus(QStringLiteral("Ready"));
    list.setCommandsEnabled(true);
}

} // namespace

void FileList::WriteHeaders(const QStringList &paths, const HeaderTexts &texts, const QList<FileIdentity> &read)
{
    QList<HeaderChange> changes;
    changes.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i)
        changes.append({paths.at(i), texts, read.value(i)});
    WriteHeaders(changes);
}

void FileList::WriteHeaders(const QList<HeaderChange> &changes)
{
    if (changes.isEmpty())
        return;
    QList<HeaderEdit> written;
    QStringList failures;
    eachFile(*this, changes.size(), [&](qsizetype i) {
        const HeaderChange &change = changes.at(i);
        // Opened once, checked and written through that descriptor, only while it is the file the
        // dialog read (where it did); the header it leaves is the row's read back.
        const auto saved = [](const std::optional<QString> &text) {
            return text ? std::optional<QString>(TextToSave(*text)) : std::nullopt;
        };
        HeaderEdit edit;
        const HeaderWriteError error =
            WriteNsfFields(change.path, saved(change.texts.title), saved(change.texts.artist),
                           saved(change.texts.copyright), change.read, &edit, NameCheck::IdentityOnly);
        if (error != HeaderWriteError::None) {
            failures.append(FileNameOf(change.path) + QStringLiteral(": ") + HeaderWriteErrorText(error));
            return;
        }
        const int row = m_model->rowOf(change.path);
        NsfInfo now;
        now.Path = change.path;
        // A header written in place is the read back; texts kept in chunks are read again.
        NsfDetails details;
        if (row >= 0 && (edit.header.isEmpty() || NsfHeader::MayHoldChunks(edit.header.constData(), edit.header.size())
                             ? ReadNsfInfo(now, nullptr, &details)
                             : FillNsfInfo(now, edit.header.constData(), edit.header.size())))
            refreshRow(row, now, details.Form);
        written.append(std::move(edit));
    });
    // What was written is the last operation, even when not every file could be.
    if (!written.isEmpty()) {
        m_lastRun.clear();
        m_lastEdit = written;
    }
    emit undoStateChanged();
    if (!failures.isEmpty())
        m_platform.showError(QStringLiteral("These files could not be written:\n\n") + failures.join(QLatin1Char('\n')),
                             QStringLiteral("Error"));
}

bool FileList::canUndoHeaderEdit() const
{
    return !m_lastEdit.isEmpty() && !isBusy();
}

void FileList::UndoLastHeaderEdit()
{
    if (!canUndoHeaderEdit())
        return;
    const QList<HeaderEdit> edits = std::exchange(m_lastEdit, {});
    QStringList failures;
    eachFile(*this, edits.size(), [&](qsizetype i) {
        const HeaderEdit &edit = edits.at(i);
        const HeaderWriteError error = UndoHeaderEdit(edit);
        if (error != HeaderWriteError::None)
            failures.append(QStringLiteral("'") + FileNameOf(edit.path) +
                            QStringLiteral("' could not get its header back: ") + HeaderWriteErrorText(error));
        const int row = m_model->rowOf(edit.path);
        NsfInfo now;
        now.Path = edit.path;
        NsfDetails details;
        if (row >= 0 && ReadNsfInfo(now, nullptr, &details))
            refreshRow(row, now, details.Form);
    });
    if (!failures.isEmpty())
        m_platform.showError(QStringLiteral("These files were left as they are:\n\n") + failures.join(QLatin1Char('\n')),
                             QStringLiteral("Undo"));
}
