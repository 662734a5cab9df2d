/*
 * Turns file-name bytes into text that keeps every byte. UTF-8 is validated by hand, and each byte
 * that is not part of a valid sequence decodes to a lone surrogate 0xDC00 plus the byte. Only
 * bytes 0x80 to 0xFF can be invalid, so these fall in U+DC80 to U+DCFF. HoldsUndecodableBytes
 * finds unpaired surrogates, and EscapedForDisplay writes them and control characters as escapes.
 * On Unix, MayStandForUndecodableName tells whether a path holding replacement characters may come
 * from a real entry whose raw name is not UTF-8.
 */
#include "util/filenames.h"

#ifdef Q_OS_UNIX
#include <QFile>

#include <dirent.h>
#include <cstring>
#endif

namespace {

// The length of the valid UTF-8 sequence at p, or 0.
int sequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned c = p[0];
    if (c < 0x80)
        return 1;
    // Each continuation test first checks that the byte lies before end, so a sequence cut short
    // at the end gives 0.
    const auto continuation = [&](qsizetype i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    // Continuation bytes 0x80 to 0xBF cannot start a sequence, and 0xC0 and 0xC1 could only start
    // overlong two-byte forms.
    if (c < 0xC2)
        return 0;
    if (c < 0xE0)
        return continuation(1) ? 2 : 0;
    if (c < 0xF0) {
        if (!continuation(1) || !continuation(2))
            return 0;
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one of 0xA0 or more
        // would encode a surrogate.
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))
            return 0;
        return 3;
    }
    if (c < 0xF5) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one of 0x90 or more
        // would pass U+10FFFF.
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

bool IsValidUtf8(const char *bytes, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = p + size;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = sequenceLength(p, end);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

QString DecodeFileName(const char *bytes, qsizetype size)
{
    if (IsValidUtf8(bytes, size))
        return QString::fromUtf8(bytes, size);
    QString text;
    text.reserve(size);
    const auto *start = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = start + size;
    // run marks where the current valid stretch starts; each bad byte flushes that stretch before
    // its surrogate. For example, the bytes "a", 0xFF, "b" give "a", U+DCFF, "b".
    const unsigned char *run = start;
    for (const unsigned char *p = start; p < end;) {
        const int length = sequenceLength(p, end);
        if (length > 0) {
            p += length;
            continue;
        }
        text += QString::fromUtf8(reinterpret_cast<const char *>(run), p - run);
        text += QChar(char16_t(0xDC00 + *p));
        run = ++p;
    }
    text += QString::fromUtf8(reinterpret_cast<const char *>(run), end - run);
    return text;
}

bool HoldsUndecodableBytes(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        // A high surrogate followed by a low one is a real character; any other surrogate, high or
        // low, counts as an undecodable byte.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QString EscapedForDisplay(QStringView text)
{
    static const char Hex[] = "0123456789abcdef";
    // Plain excludes C0 controls, DEL and the C1 controls 0x80 to 0x9F.
    const auto plain = [](char16_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); };
    qsizetype i = 0;
    while (i < text.size() && plain(text.at(i).unicode()) && !text.at(i).isSurrogate())
        ++i;
    if (i == text.size())
        return text.toString();
    QString shown = text.left(i).toString();
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool paired = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (paired) {
            shown += text.mid(i, 2);
            ++i;
            continue;
        }
        if (plain(c) && !QChar::isSurrogate(c)) {
            shown += QChar(c);
            continue;
        }
        switch (c) {
        case u'\n':
            shown += QLatin1String("\\n");
            continue;
        case u'\t':
            shown += QLatin1String("\\t");
            continue;
        case u'\r':
            shown += QLatin1String("\\r");
            continue;
        default:
            break;
        }
        if (c < 0x80 || (c >= 0xDC80 && c <= 0xDCFF)) {
            const unsigned byte = c < 0x80 ? c : c - 0xDC00u;
            shown += QLatin1String("\\x") + QLatin1Char(Hex[byte >> 4]) + QLatin1Char(Hex[byte & 15]);
        } else {
            shown += QStringLiteral("\\u%1").arg(unsigned(c), 4, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

bool MayStandForUndecodableName(const QString &path)
{
#ifdef Q_OS_UNIX
    // Without a replacement character, no part of the path can be a name that failed to decode.
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    // Any folder on the way may be such a name too.
    qsizetype start = 0;
    while (start < path.size()) {
        qsizetype end = path.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = path.size();
        const QStringView name = QStringView(path).mid(start, end - start);
        if (name.contains(QChar::ReplacementCharacter)) {
            const QString folder = path.left(start);
            // folder is the path up to and including the separator before this name; when it is
            // empty, the name is looked up in the current folder.
            DIR *dir = ::opendir(folder.isEmpty() ? "." : QFile::encodeName(folder).constData());
            if (!dir)
                return false;
            bool found = false;
            while (const dirent *entry = ::readdir(dir)) {
                const qsizetype length = qsizetype(std::strlen(entry->d_name));
                // Only entries whose raw bytes are not valid UTF-8 qualify, and each one is
                // compared in the form Qt's fromUtf8 gives it, with replacement characters where
                // its bytes were invalid.
                if (!IsValidUtf8(entry->d_name, length) && QString::fromUtf8(entry->d_name, length) == name) {
                    found = true;
                    break;
                }
            }
            ::closedir(dir);
            if (found)
                return true;
        }
        start = end + 1;
    }
    return false;
#else
    Q_UNUSED(path);
    return false;
#endif
}

QString UndecodableNameText()
{
    return QStringLiteral("the name is not valid UTF-8 (rename it first)");
}
