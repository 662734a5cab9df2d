#include "rename/namebuilder.h"

#include <charconv>

namespace {

const QString Unknown = QStringLiteral("<?>");
const QString Question = QStringLiteral("?");

const QString &knownOr(const QString &field, const QString &replacement)
{
    return field == Unknown || field == Question ? replacement : field;
}

// Characters that a file name may not hold on the most restrictive desktop system.
constexpr bool forbidden(char16_t c)
{
    switch (c) {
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

void appendChipTexts(QString &text, const NsfInfo &info, const AppSettings &settings)
{
    for (int bit = 0; bit < 6; ++bit) {
        if (info.ChipFlags & (1 << bit))
            text += settings.ChipText[bit];
    }
}

// The format with its tokens replaced, and room for the ".nsf" that BuildPreviewName may add.
QString expand(const NsfInfo &info, const AppSettings &settings)
{
    const QString &format = settings.RenameFormat;
    const qsizetype length = format.size();
    QString result;
    result.reserve(length + 100);
    // Literal text goes in runs, not a character at a time.
    qsizetype literal = 0;
    for (qsizetype i = 0; i < length; ++i) {
        if (format.at(i) != QLatin1Char('%'))
            continue;
        result.append(QStringView(format).mid(literal, i - literal));
        literal = i;
        if (i + 1 >= length)
            break;
        const QChar letter = format.at(++i);
        literal = i + 1;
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
        case 'S': {
            char digits[8];
            const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, int(info.SongCount));
            result += QLatin1String(digits, r.ptr - digits);
            break;
        }
        case 'F':
            appendChipTexts(result, info, settings);
            break;
        default:
            literal = i - 1;
            break;
        }
    }
    result.append(QStringView(format).mid(literal));
    return result;
}

} // namespace

bool IsForbiddenNameChar(QChar c)
{
    return forbidden(c.unicode());
}

QString ChipFeatureText(const NsfInfo &info, const AppSettings &settings)
{
    QString text;
    appendChipTexts(text, info, settings);
    return text;
}

QString BuildPreviewName(const NsfInfo &info, const AppSettings &settings)
{
    QString name = expand(info, settings);

    // Blanks collapse before forbidden characters go, so "A / B" keeps two blanks. Filtered in
    // place, as the kept characters never run ahead of the read ones: appending a character at
    // a time costs more than the header read.
    QChar *out = name.data();
    const qsizetype size = name.size();
    qsizetype length = 0;
    QChar previous;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = out[i];
        const bool doubledBlank = c == QLatin1Char(' ') && previous == QLatin1Char(' ');
        previous = c;
        // No file system takes a NUL either; a hand-edited format may hold one.
        if (!doubledBlank && !forbidden(c.unicode()) && !c.isNull())
            out[length++] = c;
    }
    name.truncate(length);

    if (!HasNsfExtension(name))
        name += QLatin1String(".nsf");
    return name;
}

namespace {

// The name, which ends in ".nsf" in some letter case, made an NSFe file's.
QString nsfeName(QString name)
{
    name += name.endsWith(QLatin1String("NSF")) ? QLatin1Char('E') : QLatin1Char('e');
    return name;
}

} // namespace

QString BuildPreviewName(const NsfInfo &info, NsfForm form, const AppSettings &settings)
{
    QString name = BuildPreviewName(info, settings);
    return form == NsfForm::Nsfe ? nsfeName(std::move(name)) : name;
}

QString WithNsfExtension(const QString &name, NsfForm form)
{
    if (form == NsfForm::Nsfe && HasNsfeExtension(name))
        return name;
    const QString withNsf = HasNsfExtension(name) ? name : name + QLatin1String(".nsf");
    return form == NsfForm::Nsfe ? nsfeName(withNsf) : withNsf;
}
