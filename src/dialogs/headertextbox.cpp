#include "dialogs/headertextbox.h"

#include "nsf/nsfchunkedit.h"
#include "util/codepage.h"

#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

namespace {

// Typing stops at 31 characters, but a 32-character text read from a file is shown and kept
// whole: setMaxLength would cut it. Only that very text may be longer, and only until the box
// first holds a shorter one: QLineEdit undoes a refused edit only when the text before it was
// accepted, so refusing the loaded text would let typing run on past any limit.
// A character the header's code page cannot hold, or a control character, is refused as it is
// typed or pasted: Save would fail on it. The box says why at once, in its tool tip.
// Texts kept in an auth chunk take what that chunk takes instead: up to 255 bytes of UTF-8,
// without control characters.
class TypingLimit final : public QValidator
{
public:
    TypingLimit(const QString &loaded, bool inChunks, QLineEdit *box)
        : QValidator(box), m_loaded(loaded), m_inChunks(inChunks), m_box(box)
    {
    }
    State validate(QString &input, int &) const override
    {
        if (input != m_loaded) {
            const QString why = m_inChunks ? chunkRefusal(input) : refusal(input);
            if (!why.isEmpty()) {
                m_box->setToolTip(why);
                QToolTip::showText(m_box->mapToGlobal(QPoint(0, m_box->height())), why, m_box);
                return Invalid;
            }
        }
        if (m_inChunks || input.size() <= 31) {
            m_loaded.clear();
            return Acceptable;
        }
        return input == m_loaded ? Acceptable : Invalid;
    }

private:
    static QString chunkRefusal(const QString &input)
    {
        const QString problem = ChunkTextProblem(input);
        return problem.isEmpty() ? problem : QStringLiteral("The text ") + problem + QLatin1Char('.');
    }

    static QString refusal(const QString &input)
    {
        for (const QChar c : input) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return QStringLiteral("The header cannot hold control characters.");
        }
        if (EncodeHeaderText(input))
            return QString();
        const QList<uint> characters = input.toUcs4();
        for (const uint c : characters) {
            const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            if (!EncodeHeaderText(one))
                return QStringLiteral("The header cannot hold \u201C") + one +
                       QStringLiteral("\u201D: only the characters of Windows-1252 (Western European) go into it.");
        }
        return QString();
    }

    mutable QString m_loaded;
    bool m_inChunks;
    QLineEdit *m_box;
};

} // namespace

void LimitHeaderTyping(QLineEdit *box, const QString &loaded, TextsKept kept)
{
    box->setValidator(new TypingLimit(loaded, kept == TextsKept::InChunks, box));
}
