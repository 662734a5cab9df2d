#pragma once

#include "nsf/headertext.h"

#include <QList>
#include <QString>

#include <optional>

// The header texts a file name gives under a pattern such as "%A - %T": the rename format read
// the other way, to fill the headers of well-named files. Both programs match with this one.
//
// A pattern is literal text and the tokens %T (title), %A (artist) and %C (copyright), each at
// most once and at least one of them; "%%" is a percent sign. Token letters may be written in
// either case, as in the rename format.
class NamePattern
{
public:
    explicit NamePattern(const QString &pattern);

    bool isValid() const { return m_error.isEmpty(); }
    // Why the pattern cannot be used, in plain words ("%T appears twice; each field may appear
    // once"); empty when it can.
    QString errorString() const { return m_error; }

    // Which fields the pattern names: a matched name gives a value for each of these and for no other.
    bool namesTitle() const { return m_names[0]; }
    bool namesArtist() const { return m_names[1]; }
    bool namesCopyright() const { return m_names[2]; }

    // The values a file name gives, or nothing when it does not match (or the pattern is not
    // valid). fileName may be a path: only what follows its last '/' counts, without its ".nsf"
    // or ".nsfe" extension (see NameStem). Each field takes the shortest text, of one character or
    // more, that lets the rest of the pattern match; literal text matches character for character,
    // letter case included. Both are compared in Unicode's composed form (NFC), and a value never
    // starts or ends inside a character (a surrogate pair, a letter and its accents). White space
    // at either end of a value goes; a value left empty by that means no match.
    // The values are as found: what a header would hold is TextToSave(value), and whether it may
    // is CheckHeaderText's answer.
    std::optional<HeaderTexts> match(const QString &fileName) const;

    // The part of a file name that a pattern is matched against: the name after the last '/' (on
    // Windows also after a backslash), without a final ".nsf" or ".nsfe" in any letter case (ASCII
    // letters only). Any other name (a file named on the command line whatever its name) is taken
    // whole, as a ".bin" may as well be part of a title.
    static QString NameStem(const QString &fileName);

private:
    // Literal text, or a field's token (field 0 title, 1 artist, 2 copyright).
    struct Piece
    {
        QString literal;
        int field = -1;
    };

    QList<Piece> m_pieces;
    bool m_names[3] = {false, false, false};
    QString m_error;
};
