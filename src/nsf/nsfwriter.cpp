#include "nsf/nsfwriter.h"

#include "nsf/nsfchunkedit.h"
#include "nsf/nsfchunks.h"
#include "nsf/nsfheader.h"
#include "util/codepage.h"
#include "util/filenames.h"
#include "util/filerename.h"
#include "util/filereplace.h"
#include "util/nativepath.h"
#include "util/ordinaryfile.h"
#include "util/paths.h"
#include "util/rawfile.h"

#include <QCryptographicHash>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The 32-byte field of a text: its bytes and NULs after them; nothing for a text that does not fit.
std::optional<QByteArray> encodeField(const QString &text)
{
    std::optional<QByteArray> bytes = EncodeHeaderText(text);
    if (!bytes || bytes->size() > NsfHeader::TextFieldSize)
        return std::nullopt;
    bytes->append(QByteArray(NsfHeader::TextFieldSize - bytes->size(), '\0'));
    return bytes;
}

} // namespace

QString HeaderWriteErrorText(HeaderWriteError error)
{
    switch (error) {
    case HeaderWriteError::None:
        return QString();
    case HeaderWriteError::Gone:
        return QStringLiteral("the file is gone (moved or deleted)");
    case HeaderWriteError::NameDiffers:
        return QStringLiteral("the file's name on disk differs from the listed name");
    case HeaderWriteError::TextRefused:
        return QStringLiteral("a text does not fit the header");
    case HeaderWriteError::AccessDenied:
        return QStringLiteral("access denied (the file is read-only or in use)");
    case HeaderWriteError::ReadOnly:
        return QStringLiteral("the file system is read-only");
    case HeaderWriteError::NotNsf:
        return QStringLiteral("not an NSF file (no complete NSF header)");
    case HeaderWriteError::Replaced:
        return QStringLiteral("the file was replaced since it was read");
    case HeaderWriteError::Changed:
        return QStringLiteral("the file was changed since it was written");
    case HeaderWriteError::FolderDenied:
        return QStringLiteral("its folder takes no new file (read-only, or no permission to write it)");
    case HeaderWriteError::Failed:
        break;
    }
    return QStringLiteral("the header could not be written");
}

bool WriteNsfTexts(const NsfInfo &info)
{
    return WriteNsfFields(info.Path, info.Title, info.Artist, info.Copyright) == HeaderWriteError::None;
}

namespace {

// The file layer's reason, as a header write says it.
HeaderWriteError writeErrorOf(NativeFs::Error error)
{
    switch (error) {
    case NativeFs::Error::None:
        return HeaderWriteError::None;
    case NativeFs::Error::SourceMissing:
        return HeaderWriteError::Gone;
    case NativeFs::Error::AccessDenied:
        return HeaderWriteError::AccessDenied;
    case NativeFs::Error::ReadOnly:
        return HeaderWriteError::ReadOnly;
    default:
        return HeaderWriteError::Failed;
    }
}

// Never None: the open did fail.
HeaderWriteError openFailure()
{
    const HeaderWriteError error = writeErrorOf(NativeFs::LastError());
    return error == HeaderWriteError::None ? HeaderWriteError::Failed : error;
}

// A new file in the folder is where the whole-file write starts: say so before it is tried.
HeaderWriteError folderProblem(const QString &path)
{
    const std::optional<NativeFs::Path> folder = NativeFolderPath(DirectoryOf(path));
    if (!folder)
        return HeaderWriteError::Failed;
    const NativeFs::Folder opened(*folder);
    if (opened.readOnly())
        return HeaderWriteError::ReadOnly;
    return opened.writable() ? HeaderWriteError::None : HeaderWriteError::FolderDenied;
}

// Puts contents in place of the file read as snapshot; after a refusal, says whether the file
// was changed or replaced in the meantime (changed) or the write itself failed.
HeaderWriteError replaceWhole(const QString &path, const FileSnapshot &snapshot, const QByteArray &contents,
                              HeaderWriteError changed)
{
    const HeaderWriteError folder = folderProblem(path);
    if (folder != HeaderWriteError::None)
        return folder;
    if (ReplaceFileContents(path, snapshot, contents))
        return HeaderWriteError::None;
    const std::optional<FileSnapshot> now = ReadFileSnapshot(path);
    if (!now)
        return HeaderWriteError::Gone;
    if (now->Device != snapshot.Device || now->Inode != snapshot.Inode || now->Bytes != snapshot.Bytes)
        return changed;
    return HeaderWriteError::Failed;
}

// What a whole-file write changed: the stretch between the bytes both contents begin and end with.
HeaderEdit wholeFileEdit(const QString &path, const QByteArray &before, const QByteArray &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head) == after.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
        ++tail;
    return HeaderEdit{path,
                      EntryStateOf(path).file,
                      head,
                      true,
                      before.mid(head, before.size() - head - tail),
                      after.mid(head, after.size() - head - tail),
                      {},
                      QCryptographicHash::hash(after, QCryptographicHash::Sha256)};
}

// The whole file, read through the descriptor it was opened with.
std::optional<FileSnapshot> readWhole(RawFile &file, const NativeFs::FileIdentity &opened)
{
    const qint64 size = file.currentSize();
    if (size < 0 || size > std::numeric_limits<qsizetype>::max())
        return std::nullopt;
    FileSnapshot snapshot;
    snapshot.Bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    if (file.readAt(0, snapshot.Bytes.data(), size) != size)
        return std::nullopt;
    snapshot.Device = opened.device;
    snapshot.Inode = opened.inode;
    return snapshot;
}

} // namespace

HeaderWriteError WriteNsfFields(const QString &path, const std::optional<QString> &title,
                                const std::optional<QString> &artist, const std::optional<QString> &copyright,
                                const NativeFs::FileIdentity &read, HeaderEdit *edit, NameCheck check)
{
    // Looking the name up in another letter case costs a search of the folder; a caller that holds
    // the identity of the file it read may leave the name to that.
    if (check == NameCheck::StoredName || !read.known()) {
        const std::optional<QString> storedName = OrdinaryFileName(path);
        if (!storedName)
            return HeaderWriteError::Gone;
        if (*storedName != FileNameOf(path))
            return HeaderWriteError::NameDiffers;
    } else if (HoldsUndecodableBytes(path) || path.contains(QChar(0))) {
        return HeaderWriteError::Gone;
    }

    // All three are checked before the file is opened, so that a refused text writes nothing: a
    // text neither the header's fields nor auth can hold is refused whatever the file. Which of
    // the two limits applies is known once the file is read.
    const std::optional<QString> *texts[3] = {&title, &artist, &copyright};
    std::optional<QByteArray> fields[3];
    for (int i = 0; i < 3; ++i) {
        if (!*texts[i])
            continue;
        fields[i] = encodeField(**texts[i]);
        if (!fields[i] && !ChunkTextProblem(**texts[i]).isEmpty())
            return HeaderWriteError::TextRefused;
    }

    RawFile file;
    if (!file.open(path, RawFile::Mode::ReadWrite))
        return openFailure();
    // Opened once and written through that descriptor: the file written is the one opened, and it
    // must be the one the caller read; without a read of the caller's, the one the path leads to.
    const NativeFs::FileIdentity opened = file.identity();
    if (!opened.known() || (read.known() ? opened != read : EntryStateOf(path).file != opened))
        return HeaderWriteError::Replaced;

    // The header in one read: the signature to check, what an undo puts back, and whether the
    // file may keep its texts in chunks, which only the whole file tells (the program length at
    // 0x7D-0x7F, past the bytes a plain read takes, says so for a version-1 file).
    QByteArray header(NsfHeader::HeaderSize, '\0');
    const qint64 got = file.readAt(0, header.data(), header.size());
    if (got < 0)
        return HeaderWriteError::Failed;
    if (NsfHeader::MayHoldChunks(header.constData(), got)) {
        const std::optional<FileSnapshot> snapshot = readWhole(file, opened);
        if (!snapshot)
            return HeaderWriteError::Failed;
        NsfChunkInfo chunks;
        if (ReadNsfChunks(snapshot->Bytes, chunks) != NsfChunkError::None)
            return HeaderWriteError::NotNsf;
        if (TextsInChunks(chunks)) {
            const NsfRewrite rewrite = RewriteNsfTexts(snapshot->Bytes, title, artist, copyright);
            if (rewrite.kind == NsfRewrite::Kind::Refused)
                return HeaderWriteError::TextRefused;
            // Another name for the file, held open, would keep it from being replaced on some
            // systems; the replacement checks again that the file is the one read.
            file.close();
            const HeaderWriteError error = replaceWhole(path, *snapshot, rewrite.contents, HeaderWriteError::Replaced);
            if (error == HeaderWriteError::None && edit)
                *edit = wholeFileEdit(path, snapshot->Bytes, rewrite.contents);
            return error;
        }
    }

    if (got < qint64(sizeof NsfHeader::Signature) || !NsfHeader::HasSignature(header.constData(), got))
        return HeaderWriteError::NotNsf;
    // A file shorter than the text fields would grow by the write.
    if (file.size() < NsfHeader::TextFieldsEnd || got < NsfHeader::TextFieldsEnd)
        return HeaderWriteError::NotNsf;
    header.truncate(got);
    for (int i = 0; i < 3; ++i) {
        if (*texts[i] && !fields[i])
            return HeaderWriteError::TextRefused;
    }

    constexpr qint64 FieldsSize = NsfHeader::TextFieldsEnd - NsfHeader::TitleOffset;
    const QByteArray before = header.mid(NsfHeader::TitleOffset, FieldsSize);

    bool written = true;
    // Fields next to each other go in one write, as the whole header text did before.
    for (int i = 0; i < 3 && written;) {
        if (!fields[i]) {
            ++i;
            continue;
        }
        QByteArray run;
        const int first = i;
        for (; i < 3 && fields[i]; ++i)
            run += *fields[i];
        written = file.writeAt(NsfHeader::TitleOffset + first * NsfHeader::TextFieldSize, run.constData(), run.size());
    }
    if (written && edit) {
        for (int i = 0; i < 3; ++i) {
            if (fields[i])
                header.replace(NsfHeader::TitleOffset + i * NsfHeader::TextFieldSize, NsfHeader::TextFieldSize,
                               *fields[i]);
        }
        *edit = HeaderEdit{path, opened, NsfHeader::TitleOffset, false, before,
                           header.mid(NsfHeader::TitleOffset, FieldsSize), header, {}};
    }
    return file.close() && written ? HeaderWriteError::None : HeaderWriteError::Failed;
}

HeaderWriteError UndoHeaderEdit(const HeaderEdit &edit)
{
    RawFile file;
    if (!file.open(edit.path, RawFile::Mode::ReadWrite))
        return openFailure();
    // The very file the edit wrote, still holding what it wrote: anything else is another's change.
    const NativeFs::FileIdentity opened = file.identity();
    if (!opened.known() || opened != edit.file || EntryStateOf(edit.path).file != opened)
        return HeaderWriteError::Replaced;
    if (edit.wholeFile) {
        const std::optional<FileSnapshot> now = readWhole(file, opened);
        if (!now)
            return HeaderWriteError::Failed;
        const QByteArray &bytes = now->Bytes;
        if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != edit.digest ||
            bytes.size() < edit.offset + edit.after.size() || bytes.mid(edit.offset, edit.after.size()) != edit.after)
            return HeaderWriteError::Changed;
        const QByteArray previous =
            bytes.left(edit.offset) + edit.before + bytes.mid(edit.offset + edit.after.size());
        file.close();
        return replaceWhole(edit.path, *now, previous, HeaderWriteError::Changed);
    }
    QByteArray now(edit.after.size(), '\0');
    if (file.readAt(edit.offset, now.data(), now.size()) != now.size() || now != edit.after)
        return HeaderWriteError::Changed;
    const bool written = file.writeAt(edit.offset, edit.before.constData(), edit.before.size());
    return file.close() && written ? HeaderWriteError::None : HeaderWriteError::Failed;
}

HeaderWriteError ForeseeHeaderWrite(const QString &path, const NativeFs::FileIdentity &read, bool textsInChunks)
{
    // The checks of WriteNsfFields, in its order, and what its open would say.
    const std::optional<QString> storedName = OrdinaryFileName(path);
    if (!storedName)
        return HeaderWriteError::Gone;
    if (*storedName != FileNameOf(path))
        return HeaderWriteError::NameDiffers;
    const HeaderWriteError access = writeErrorOf(NativeFs::WriteAccessOf(NativePath(path)));
    if (access != HeaderWriteError::None)
        return access;
    const NativeFs::FileIdentity now = EntryStateOf(path).file;
    if (!now.known() || (read.known() && now != read))
        return HeaderWriteError::Replaced;
    return textsInChunks ? folderProblem(path) : HeaderWriteError::None;
}
