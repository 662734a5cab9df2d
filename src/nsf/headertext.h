#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Header texts as a user edits them: what Save makes of a typed text, what a text field can hold,
// and the names of the expansion sound chips as the information shows them.

// The texts an edit writes; a field not given keeps its bytes.
struct HeaderTexts
{
    std::optional<QString> title, artist, copyright;
};

// Trailing blanks go; an empty text or a lone "?" becomes the unknown mark "<?>".
QString TextToSave(const QString &typed);

// The most a text field of an NSF header holds, so that it keeps its NUL: 31 bytes of Windows-1252.
constexpr qsizetype MaxHeaderTextBytes = 31;

// Why a text cannot go into a header's text field as it is.
struct HeaderTextProblem
{
    enum class Kind {
        None,
        ControlCharacter, // below U+0020, or U+007F
        OutsideCodePage,  // no byte in the header's code page
        TooLong,
    };
    Kind kind = Kind::None;
    char32_t character = 0; // the first character refused, for the two character problems
    qsizetype length = 0;   // the text's length, for TooLong

    bool refused() const { return kind != Kind::None; }
};

// The limits of a plain NSF header, those the information dialog's boxes apply as a text is typed;
// every writer of a text checks with this one (quorvin-cli's set and fill do). The first character
// refused is named, before the length is looked at. Check the text that is written (TextToSave's).
HeaderTextProblem CheckHeaderText(const QString &text);

// The problem in plain words for a field named as the command line names it ("title", "artist",
// "copyright"), e.g. "the title has 35 characters; the header holds at most 31"; empty for none.
QString HeaderTextProblemText(const HeaderTextProblem &problem, const QString &field);

// The names of the chips whose bits are set, lowest bit first ("Konami VRCVI", "Konami VRCVII",
// "FDS Sound", "MMC5 Audio", "Namco 106", "Sunsoft FME-07"); bits 6 and 7 have none.
QStringList ChipNames(qint16 chipFlags);
