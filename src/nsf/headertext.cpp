/*
 * Makes what is saved from a typed header text, checks a text against an NSF header text field's
 * limits, puts a found problem into words for a named field, and names the expansion chips from
 * flag bits. CheckHeaderText's result is what HeaderTextProblemText phrases; a None problem gives
 * an empty string.
 */
#include "nsf/headertext.h"

#include "util/codepage.h"
#include "util/filenames.h"

// Example: "Song  " saves as "Song"; "   " chops to empty and "? " chops to "?", and both become
// "<?>".
QString TextToSave(const QString &typed)
{
    QString text = typed;
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    if (text.isEmpty() || text == QLatin1String("?"))
        text = QStringLiteral("<?>");
    return text;
}

// Characters are checked in text order and the first refused one is returned, control or outside
// the code page; the length is counted in code points, so a surrogate pair counts once, and it is
// looked at only when no character was refused.
HeaderTextProblem CheckHeaderText(const QString &text)
{
    HeaderTextProblem problem;
    // Most texts fit whole; only a refused one is looked at a character at a time.
    const std::optional<QByteArray> bytes = EncodeHeaderText(text);
    const QList<uint> characters = text.toUcs4();
    for (const uint c : characters) {
        if (c < 0x20 || c == 0x7F) {
            problem.kind = HeaderTextProblem::Kind::ControlCharacter;
        } else if (!bytes) {
            // A character is encoded alone only when the whole text was refused, to find which one
            // the code page lacks.
            const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            if (!EncodeHeaderText(one))
                problem.kind = HeaderTextProblem::Kind::OutsideCodePage;
        }
        if (problem.refused()) {
            problem.character = char32_t(c);
            return problem;
        }
    }
    // A byte a character: the code page's length is the number of characters.
    if (characters.size() > MaxHeaderTextBytes) {
        problem.kind = HeaderTextProblem::Kind::TooLong;
        problem.length = characters.size();
    }
    return problem;
}

QString HeaderTextProblemText(const HeaderTextProblem &problem, const QString &field)
{
    // At least four upper-case hex digits: 0x7 gives "U+0007", 0x1F600 gives "U+1F600".
    const QString code =
        QStringLiteral("U+") + QStringLiteral("%1").arg(uint(problem.character), 4, 16, QLatin1Char('0')).toUpper();
    switch (problem.kind) {
    case HeaderTextProblem::Kind::None:
        break;
    case HeaderTextProblem::Kind::ControlCharacter:
        return QStringLiteral("the ") + field + QStringLiteral(" holds a control character (") + code +
               QStringLiteral("), which the header does not take");
    case HeaderTextProblem::Kind::OutsideCodePage:
        return QStringLiteral("the ") + field + QStringLiteral(" holds '") +
               EscapedForDisplay(QString::fromUcs4(&problem.character, 1)) + QStringLiteral("' (") + code +
               QStringLiteral("), which the header's code page (Windows-1252) cannot hold");
    case HeaderTextProblem::Kind::TooLong:
        return QStringLiteral("the ") + field + QStringLiteral(" has ") + QString::number(problem.length) +
               QStringLiteral(" characters; the header holds at most ") + QString::number(MaxHeaderTextBytes);
    }
    return QString();
}

// Only bits 0 to 5 are tested; flags 0x11 give "Konami VRCVI" and "Namco 106".
QStringList ChipNames(qint16 chipFlags)
{
    static const char *const Chips[6] = {"Konami VRCVI", "Konami VRCVII", "FDS Sound",
                                         "MMC5 Audio",   "Namco 106",     "Sunsoft FME-07"};
    QStringList names;
    for (int bit = 0; bit < 6; ++bit) {
        if (chipFlags & (1 << bit))
            names.append(QLatin1String(Chips[bit]));
    }
    return names;
}
