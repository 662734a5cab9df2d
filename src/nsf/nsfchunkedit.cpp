#include "nsf/nsfchunkedit.h"

#include "nsf/nsfheader.h"
#include "util/codepage.h"

#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace {

constexpr qsizetype MaxChunkTextBytes = 255;
// 31 bytes leave the 32-byte field at least one NUL.
constexpr qsizetype HeaderPrefixBytes = 31;
// A chunk starts with a 4-byte little-endian length, then a 4-byte name; the length counts only
// the body.
constexpr qint64 ChunkHeadSize = 8;

QString codePoint(char32_t c)
{
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// The auth chunk, whole: the three texts, then what followed the third in the old one.
QByteArray authChunk(const QByteArray (&texts)[3], const QByteArray &rest)
{
    // Example: texts "A", "B", "C" and no rest give a 6-byte body "A\0B\0C\0", so the chunk is 06
    // 00 00 00, "auth", then that body.
    QByteArray body;
    for (const QByteArray &text : texts)
        body += text + '\0';
    body += rest;
    char length[4];
    qToLittleEndian(quint32(body.size()), length);
    return QByteArray(length, 4) + "auth" + body;
}

} // namespace

bool TextsInChunks(const NsfChunkInfo &file)
{
    return file.Form == NsfForm::Nsfe || file.HasAuth;
}

// Walks UTF-16 units: a high surrogate followed by a low one is a whole character and is skipped
// as a pair, while a lone half is refused before the control check. The size limit is in UTF-8
// bytes, so 128 copies of "é" make 256 bytes and are refused.
QString ChunkTextProblem(const QString &text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("holds half a character (") + codePoint(c.unicode()) +
                   QStringLiteral("), which UTF-8 cannot hold");
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("holds a control character (") + codePoint(c.unicode()) +
                   QStringLiteral("), which the file cannot hold");
    }
    const qsizetype bytes = text.toUtf8().size();
    if (bytes > MaxChunkTextBytes)
        return QStringLiteral("has ") + QString::number(bytes) +
               QStringLiteral(" bytes in UTF-8; the file holds at most 255");
    return QString();
}

QString ChunkTextProblemText(const QString &text, const QString &field)
{
    const QString problem = ChunkTextProblem(text);
    return problem.isEmpty() ? problem : QStringLiteral("the ") + field + QLatin1Char(' ') + problem;
}

QString TextProblem(const NsfChunkInfo &file, const QString &text)
{
    // The header branch measures in code points against TextFieldSize, refusing the first
    // character Windows-1252 cannot encode alone.
    if (TextsInChunks(file))
        return ChunkTextProblem(text);
    const QList<uint> characters = text.toUcs4();
    for (const uint c : characters) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        if (!EncodeHeaderText(one))
            return QStringLiteral("holds '") + one + QStringLiteral("' (") + codePoint(c) +
                   QStringLiteral("), which the header's code page (Windows-1252) cannot hold");
    }
    if (characters.size() > NsfHeader::TextFieldSize)
        return QStringLiteral("has ") + QString::number(characters.size()) +
               QStringLiteral(" characters; the header holds at most 32");
    return QString();
}

QByteArray HeaderFieldBesideAuth(const QString &text)
{
    // Each character is encoded alone, up to 31, taking one byte each; e.g. a 40-letter ASCII
    // title keeps its first 31 letters and one NUL.
    std::optional<QByteArray> bytes = EncodeHeaderText(text);
    if (!bytes || bytes->size() > NsfHeader::TextFieldSize) {
        bytes = QByteArray();
        const QList<uint> characters = text.toUcs4();
        for (qsizetype i = 0; i < characters.size() && i < HeaderPrefixBytes; ++i) {
            const std::optional<QByteArray> one =
                EncodeHeaderText(QString::fromUcs4(reinterpret_cast<const char32_t *>(&characters.at(i)), 1));
            bytes->append(one ? *one : QByteArray("?"));
        }
    }
    return *bytes + QByteArray(NsfHeader::TextFieldSize - bytes->size(), '\0');
}

NsfRewrite RewriteNsfTexts(const QByteArray &file, const std::optional<QString> &title,
                           const std::optional<QString> &artist, const std::optional<QString> &copyright)
{
    NsfRewrite rewrite;
    NsfChunkInfo info;
    const NsfChunkError error = ReadNsfChunks(file, info);
    // kind stays Refused; only problem is set.
    if (error != NsfChunkError::None) {
        rewrite.problem = NsfChunkErrorText(error);
        return rewrite;
    }
    if (!TextsInChunks(info)) {
        rewrite.kind = NsfRewrite::Kind::HeaderInPlace;
        return rewrite;
    }

    // Pointers let the three optional texts be walked by index, alongside their field names.
    const std::optional<QString> *given[3] = {&title, &artist, &copyright};
    const char *const fields[3] = {"the title ", "the artist ", "the copyright "};
    QStringList problems;
    // Every rejected text is reported, joined by "; ", e.g. "the title has 300 bytes in UTF-8; the
    // file holds at most 255; the artist holds a control character (U+0009), which the file cannot
    // hold".
    for (int i = 0; i < 3; ++i) {
        if (!*given[i])
            continue;
        const QString problem = ChunkTextProblem(**given[i]);
        if (!problem.isEmpty())
            problems.append(QLatin1String(fields[i]) + problem);
    }
    if (!problems.isEmpty()) {
        rewrite.problem = problems.join(QStringLiteral("; "));
        return rewrite;
    }

    QByteArray out = file.left(info.ChunksOffset);
    if (info.Form != NsfForm::Nsfe) {
        for (int i = 0; i < 3; ++i) {
            if (*given[i])
                out.replace(NsfHeader::TitleOffset + i * NsfHeader::TextFieldSize, NsfHeader::TextFieldSize,
                            HeaderFieldBesideAuth(**given[i]));
        }
    }

    // The reader has walked these chunks: every length fits in the file.
    const char *bytes = file.constData();
    const qint64 size = file.size();
    bool authWritten = false;
    for (qint64 pos = info.ChunksOffset; pos < size;) {
        const qint64 length = qFromLittleEndian<quint32>(bytes + pos);
        const char *name = bytes + pos + 4;
        const qint64 end = pos + ChunkHeadSize + length;
        if (std::memcmp(name, "NEND", 4) == 0) {
            out.append(bytes + pos, size - pos);
            break;
        }
        const bool isAuth = std::memcmp(name, "auth", 4) == 0;
        // A second or later auth is dropped, so only the rebuilt one remains.
        if (isAuth && authWritten) {
            pos = end;
            continue;
        }
        // With no auth in the file, the first DATA chunk gets a new auth built before it and is
        // then copied itself below.
        if (isAuth || (!info.HasAuth && !authWritten && std::memcmp(name, "DATA", 4) == 0)) {
            QByteArray texts[3];
            QByteArray rest;
            qint64 at = pos + ChunkHeadSize;
            int count = 0;
            // Only an existing auth is parsed; a text without a NUL runs to the chunk's end.
            // Example: a body of "Title\0" yields count 1.
            for (; isAuth && count < 3 && at < end; ++count) {
                const void *nul = std::memchr(bytes + at, 0, size_t(end - at));
                const qint64 textEnd = nul ? static_cast<const char *>(nul) - bytes : end;
                texts[count] = QByteArray(bytes + at, textEnd - at);
                at = textEnd + 1;
            }
            // Whatever follows the third NUL (the ripper's text and beyond) is kept only when all
            // three texts were found.
            if (count == 3 && at < end)
                rest = QByteArray(bytes + at, end - at);
            // A given text replaces the old one; a text not given and not found becomes "<?>". For
            // a new auth count is 0, so every text not given is "<?>".
            for (int i = 0; i < 3; ++i) {
                if (*given[i])
                    texts[i] = (*given[i])->toUtf8();
                else if (i >= count)
                    texts[i] = QByteArrayLiteral("<?>");
            }
            out += authChunk(texts, rest);
            authWritten = true;
            // The old auth is replaced, not copied; a DATA chunk falls through and is copied after
            // the new auth.
            if (isAuth) {
                pos = end;
                continue;
            }
        }
        out.append(bytes + pos, end - pos);
        pos = end;
    }

    rewrite.kind = NsfRewrite::Kind::NewContents;
    rewrite.contents = out;
    return rewrite;
}
