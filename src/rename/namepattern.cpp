#include "rename/namepattern.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const char *const Tokens[3] = {"%T", "%A", "%C"};

// The field of a token letter, or -1. Token letters are ASCII: "%ſ" is no token.
int fieldOf(char16_t letter)
{
    switch (letter >= u'a' && letter <= u'z' ? char16_t(letter - 32) : letter) {
    case u'T':
        return 0;
    case u'A':
        return 1;
    case u'C':
        return 2;
    default:
        return -1;
    }
}

bool endsWithAscii(const QString &name, const char *lowerExtension)
{
    const qsizetype size = qsizetype(qstrlen(lowerExtension));
    if (name.size() < size)
        return false;
    const QStringView end = QStringView(name).right(size);
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = end[i].unicode();
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        if (lower != char16_t(lowerExtension[i]))
            return false;
    }
    return true;
}

// One match of a pattern's pieces against a name: each token takes the shortest text that lets
// the rest match. An answer once found for a piece at a place is kept, so that a name that does
// not match costs the square of its length at worst, not a power as high as the tokens.
template <typename Piece> class Matcher
{
public:
    Matcher(const QList<Piece> &pieces, const QString &name)
        : m_pieces(pieces), m_name(name), m_boundary(size_t(name.size()) + 1, false),
          m_failed(size_t(pieces.size()) * (size_t(name.size()) + 1), false)
    {
        // Where a value may start or end: between characters as a reader sees them.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
        for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
            m_boundary[size_t(at)] = true;
    }

    bool matches(qsizetype piece, qsizetype at)
    {
        if (piece == m_pieces.size())
            return at == m_name.size();
        const size_t tried = size_t(piece) * (size_t(m_name.size()) + 1) + size_t(at);
        if (m_failed[tried])
            return false;
        const Piece &p = m_pieces.at(piece);
        if (p.field < 0) {
            const qsizetype end = at + p.literal.size();
            if (QStringView(m_name).mid(at).startsWith(p.literal) && m_boundary[size_t(end)] && matches(piece + 1, end))
                return true;
        } else {
            // The last piece takes what is left.
            const qsizetype first = piece + 1 == m_pieces.size() ? std::max(m_name.size(), at + 1) : at + 1;
            for (qsizetype end = first; end <= m_name.size(); ++end) {
                if (m_boundary[size_t(end)] && matches(piece + 1, end)) {
                    m_spans[p.field] = {at, end};
                    return true;
                }
            }
        }
        m_failed[tried] = true;
        return false;
    }

    // The field's text with the white space at its ends gone.
    QString value(int field) const
    {
        return m_name.mid(m_spans[field].first, m_spans[field].second - m_spans[field].first).trimmed();
    }

private:
    const QList<Piece> &m_pieces;
    const QString &m_name;
    std::vector<bool> m_boundary;
    std::vector<bool> m_failed; // by piece and place
    std::pair<qsizetype, qsizetype> m_spans[3] = {};
};

} // namespace

NamePattern::NamePattern(const QString &pattern)
{
    QString literal;
    const auto endLiteral = [this, &literal] {
        if (!literal.isEmpty())
            m_pieces.append({literal.normalized(QString::NormalizationForm_C), -1});
        literal.clear();
    };
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            literal += c;
            continue;
        }
        if (i + 1 == pattern.size()) {
            m_error = QStringLiteral("the pattern ends in a lone '%' (write %% for a percent sign)");
            break;
        }
        const QChar letter = pattern.at(++i);
        if (letter == QLatin1Char('%')) {
            literal += letter;
            continue;
        }
        const int field = fieldOf(letter.unicode());
        if (field < 0) {
            // A letter beyond the basic plane is shown whole.
            const qsizetype size =
                letter.isHighSurrogate() && i + 1 < pattern.size() && pattern.at(i + 1).isLowSurrogate() ? 2 : 1;
            m_error = QStringLiteral("unknown token '%") + pattern.mid(i, size) +
                      QStringLiteral("' (the tokens are %T title, %A artist, %C copyright, and %% for a percent sign)");
            break;
        }
        if (m_names[field]) {
            m_error = QLatin1String(Tokens[field]) + QStringLiteral(" appears twice; each field may appear once");
            break;
        }
        m_names[field] = true;
        endLiteral();
        m_pieces.append({QString(), field});
    }
    endLiteral();
    if (m_error.isEmpty() && !m_names[0] && !m_names[1] && !m_names[2])
        m_error = QStringLiteral("the pattern names no field: give %T, %A or %C");
    if (!m_error.isEmpty()) {
        m_pieces.clear();
        m_names[0] = m_names[1] = m_names[2] = false;
    }
}

std::optional<HeaderTexts> NamePattern::match(const QString &fileName) const
{
    if (!isValid())
        return std::nullopt;
    // A name written on a system that stores letters and their accents apart matches a pattern
    // typed with composed letters, and its values are those the code page holds.
    const QString name = NameStem(fileName).normalized(QString::NormalizationForm_C);
    Matcher<Piece> matcher(m_pieces, name);
    if (!matcher.matches(0, 0))
        return std::nullopt;
    HeaderTexts values;
    std::optional<QString> *fields[3] = {&values.title, &values.artist, &values.copyright};
    for (int field = 0; field < 3; ++field) {
        if (!m_names[field])
            continue;
        const QString value = matcher.value(field);
        if (value.isEmpty())
            return std::nullopt;
        *fields[field] = value;
    }
    return values;
}

QString NamePattern::NameStem(const QString &fileName)
{
    qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    // A path typed on the command line there may hold either separator; no name holds one.
    slash = std::max(slash, fileName.lastIndexOf(QLatin1Char('\\')));
#endif
    QString name = fileName.mid(slash + 1);
    if (endsWithAscii(name, ".nsf"))
        name.chop(4);
    else if (endsWithAscii(name, ".nsfe"))
        name.chop(5);
    return name;
}
