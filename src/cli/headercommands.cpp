#include "cli/headercommands.h"

#include "nsf/headerreadahead.h"
#include "nsf/headertext.h"
#include "nsf/nsfchunkedit.h"
#include "nsf/nsfinfo.h"
#include "nsf/nsfwriter.h"
#include "util/codepage.h"
#include "util/filenames.h"
#include "util/filerename.h"

#include <QSet>
#include <QStringList>

namespace {

constexpr qsizetype MaxTextLength = 31;

void infoBlock(const NsfInfo &info, NsfForm form, bool first, OutputStream &out)
{
    if (!first)
        out.endLine();
    const QStringList chips = ChipNames(info.ChipFlags);
    out << "path:      " << info.Path;
    out.endLine();
    out << "title:     " << info.Title;
    out.endLine();
    out << "artist:    " << info.Artist;
    out.endLine();
    out << "copyright: " << info.Copyright;
    out.endLine();
    out << "songs:     " << int(info.SongCount);
    out.endLine();
    out << "chips:     " << (chips.isEmpty() ? QStringLiteral("none") : chips.join(QStringLiteral(", ")));
    out.endLine();
    // NSF files, the most, show as they always did.
    if (form != NsfForm::Nsf) {
        out << "form:      " << NsfFormName(form);
        out.endLine();
    }
}

void infoObject(const NsfInfo &info, NsfForm form, OutputStream &out)
{
    out << "{\"path\":";
    out.jsonString(info.Path);
    out << ",\"title\":";
    out.jsonString(info.Title);
    out << ",\"artist\":";
    out.jsonString(info.Artist);
    out << ",\"copyright\":";
    out.jsonString(info.Copyright);
    out << ",\"songs\":" << int(info.SongCount) << ",\"chips\":" << int(info.ChipFlags) << ",\"chip_names\":[";
    const QStringList chips = ChipNames(info.ChipFlags);
    for (qsizetype i = 0; i < chips.size(); ++i) {
        if (i > 0)
            out << ',';
        out.jsonString(chips.at(i));
    }
    out << ']';
    if (form != NsfForm::Nsf) {
        out << ",\"form\":";
        out.jsonString(NsfFormName(form));
    }
    out << '}';
    out.endLine();
}

// Why a text cannot go into the header as Save would write it; empty when it can. As the
// information dialog's boxes: 31 characters at most, so that the field keeps a NUL, of the header's
// code page, and no control characters. Texts kept in auth: ChunkTextProblem's limits.
QString textProblem(const char *field, const QString &text, bool inChunks)
{
    if (inChunks) {
        const QString problem = ChunkTextProblem(text);
        return problem.isEmpty() ? problem : QStringLiteral("the ") + QLatin1String(field) + QLatin1Char(' ') + problem;
    }
    const QList<uint> characters = text.toUcs4();
    for (const uint c : characters) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        const QString code = QStringLiteral("U+") + QStringLiteral("%1").arg(c, 4, 16, QLatin1Char('0')).toUpper();
        if (c < 0x20 || c == 0x7F)
            return QStringLiteral("the ") + QLatin1String(field) + QStringLiteral(" holds a control character (") +
                   code + QStringLiteral("), which the header does not take");
        if (!EncodeHeaderText(one))
            return QStringLiteral("the ") + QLatin1String(field) + QStringLiteral(" holds '") +
                   EscapedForDisplay(one) + QStringLiteral("' (") + code +
                   QStringLiteral("), which the header's code page (Windows-1252) cannot hold");
    }
    if (characters.size() > MaxTextLength)
        return QStringLiteral("the ") + QLatin1String(field) + QStringLiteral(" has ") +
               QString::number(characters.size()) + QStringLiteral(" characters; the header holds at most ") +
               QString::number(MaxTextLength);
    return QString();
}

} // namespace

void RunInfo(const RunFiles &files, bool json, CliStreams &streams)
{
    bool first = true;
    HeaderReadAhead reader(files.paths());
    // Each file once, at its first mention, whatever paths name it.
    QSet<QPair<quint64, quint64>> seen;
    for (const QString &path : files.paths()) {
        if (streams.outputFailed())
            break;
        NsfInfo info;
        info.Path = path;
        FileIdentity file;
        NsfDetails details;
        if (!reader.read(info, &file, &details)) {
            streams.fail(path, UnreadableReason(path));
            continue;
        }
        const QPair<quint64, quint64> id(file.device, file.inode);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (json)
            infoObject(info, details.Form, streams.out);
        else
            infoBlock(info, details.Form, first, streams.out);
        first = false;
    }
}

void RunSet(const QString &path, const HeaderTexts &texts, CliStreams &streams)
{
    // The file is read first: its form says what its texts may hold.
    NsfInfo info;
    info.Path = path;
    FileIdentity read;
    NsfDetails details;
    if (!ReadNsfInfo(info, &read, &details)) {
        streams.fail(path, UnreadableReason(path));
        return;
    }
    std::optional<QString> saved[3];
    const std::optional<QString> *given[3] = {&texts.title, &texts.artist, &texts.copyright};
    const char *const fields[3] = {"title", "artist", "copyright"};
    QStringList problems;
    for (int i = 0; i < 3; ++i) {
        if (!*given[i])
            continue;
        saved[i] = TextToSave(**given[i]);
        const QString problem = textProblem(fields[i], *saved[i], details.TextsInChunks);
        if (!problem.isEmpty())
            problems.append(problem);
    }
    if (!problems.isEmpty()) {
        streams.fail(path, problems.join(QStringLiteral("; ")) + QStringLiteral("; nothing written"));
        return;
    }
    // Written only into the file that was read.
    const HeaderWriteError error = WriteNsfFields(path, saved[0], saved[1], saved[2], read);
    if (error != HeaderWriteError::None)
        streams.fail(path, HeaderWriteErrorText(error));
}
