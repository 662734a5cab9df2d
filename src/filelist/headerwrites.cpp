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
    {
        BusyScope busy(*this);
        setCommandsEnabled(false);
        setStatus(QStringLiteral("Working..."));
        // Each written row gets its new preview at once; the warnings, which depend on the rows
        // above, are decided once at the end.
        m_model->setReplanDeferred(true);
        ProgressScope progress(*this, changes.size());
        qsizetype done = 0;
        for (const HeaderChange &change : changes) {
            // Opened once, checked and written through that descriptor, only while it is the file
            // the dialog read (where it did); the header it leaves is the row's read back.
            const auto saved = [](const std::optional<QString> &text) {
                return text ? std::optional<QString>(TextToSave(*text)) : std::nullopt;
            };
            HeaderEdit edit;
            const HeaderWriteError error =
                WriteNsfFields(change.path, saved(change.texts.title), saved(change.texts.artist),
                               saved(change.texts.copyright), change.read, &edit, NameCheck::IdentityOnly);
            if (error == HeaderWriteError::None) {
                const int row = m_model->rowOf(change.path);
                NsfInfo now;
                now.Path = change.path;
                // A header written in place is the read back; texts kept in chunks are read again.
                NsfDetails details;
                if (row >= 0 && (edit.header.isEmpty() ||
                                         NsfHeader::MayHoldChunks(edit.header.constData(), edit.header.size())
                                     ? ReadNsfInfo(now, nullptr, &details)
                                     : FillNsfInfo(now, edit.header.constData(), edit.header.size())))
                    refreshRow(row, now, details.Form);
                written.append(std::move(edit));
            } else {
                failures.append(FileNameOf(change.path) + QStringLiteral(": ") + HeaderWriteErrorText(error));
            }
            progress.advance(++done);
            yieldSometimes();
            // A close of the window waits for the file in hand, not for the whole list.
            if (m_stopRequested)
                break;
        }
        m_model->setReplanDeferred(false);
        m_model->replan();
        // What was written is the last operation, even when not every file could be.
        if (!written.isEmpty()) {
            m_lastRun.clear();
            m_lastEdit = written;
        }
        setStatus(QStringLiteral("Ready"));
        setCommandsEnabled(true);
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
    {
        BusyScope busy(*this);
        setCommandsEnabled(false);
        setStatus(QStringLiteral("Working..."));
        m_model->setReplanDeferred(true);
        ProgressScope progress(*this, edits.size());
        qsizetype done = 0;
        for (const HeaderEdit &edit : edits) {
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
            progress.advance(++done);
            yieldSometimes();
            if (m_stopRequested)
                break;
        }
        m_model->setReplanDeferred(false);
        m_model->replan();
        setStatus(QStringLiteral("Ready"));
        setCommandsEnabled(true);
    }
    if (!failures.isEmpty())
        m_platform.showError(QStringLiteral("These files were left as they are:\n\n") + failures.join(QLatin1Char('\n')),
                             QStringLiteral("Undo"));
}
