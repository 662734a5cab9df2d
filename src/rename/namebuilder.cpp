#include "rename/namebuilder.h"

namespace {

const QString Unknown = QStringLiteral("<?>");
const QString Question = QStringLiteral("?");

const QString &knownOr(const QString &field, const QString &replacement)
{
    return field == Unknown || field == Question ? replacement : field;
}

QString expand(const NsfInfo &info, const AppSettings &settings)
{
    const QString &format = settings.RenameFormat;
    const qsizetype length = format.size();
    QString result;
    result.reserve(length + 64);
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        if (i + 1 >= length) {
            result += c;
            break;
        }
        const QChar letter = format.at(++i);
        // Token letters are ASCII: "%ſ" is no "%S".
        const char16_t code = letter.unicode();
        switch (code >= u'a' && code <= u'z' ? char16_t(code - 32) : code) {
        case 'T':
            result += knownOr(info.Title, settings.UnknownTitle);
            break;
        case 'A':
            result += knownOr(info.Artist, settings.UnknownArtist);
            break;
        case 'C':
            result += knownOr(info.Copyright, settings.UnknownCopyright);
            break;
        case 'S':
            result += QString::number(info.SongCount);
            break;
        case 'F':
            result += ChipFeatureText(info, settings);
            break;
        default:
            result += c;
            result += letter;
            break;
        }
    }
    return result;
}

} // namespace

bool HasNsfExtension(const QString &name)
{
    if (name.size() < 4)
        return false;
    const QStringView extension = QStringView(name).right(4);
    const auto is = [](QChar c, char16_t lower) { return c.unicode() == lower || c.unicode() == lower - 32; };
    return extension[0] == QLatin1Char('.') && is(extension[1], u'n') && is(extension[2], u's') &&
           is(extension[3], u'f');
}

bool IsForbiddenNameChar(QChar c)
{
    switch (c.unicode()) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '<':
    case '>':
    case '|':
    case '"':
        return true;
    default:
        return false;
    }
}

QString ChipFeatureText(const NsfInfo &info, const AppSettings &settings)
{
    QString text;
    for (int bit = 0; bit < 6; ++bit) {
        if (info.ChipFlags & (1 << bit))
            text += settings.ChipText[bit];
    }
    return text;
}

QString BuildPreviewName(const NsfInfo &info, const AppSettings &settings)
{
    const QString expanded = expand(info, settings);

    // Blanks collapse before forbidden characters go, so "A / B" keeps two blanks. Written into
    // place: appending a character at a time costs more than the header read.
    QString name(expanded.size() + 4, Qt::Uninitialized);
    QChar *out = name.data();
    qsizetype length = 0;
    QChar previous;
    for (const QChar c : expanded) {
        const bool doubledBlank = c == QLatin1Char(' ') && previous == QLatin1Char(' ');
        previous = c;
        if (!doubledBlank && !IsForbiddenNameChar(c))
            out[length++] = c;
    }
    name.truncate(length);

    if (!HasNsfExtension(name))
        name += QLatin1String(".nsf");
    return name;
}
