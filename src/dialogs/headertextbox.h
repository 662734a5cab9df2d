#pragma once

#include <QString>

class QLineEdit;

// What a header text box lets the user type: the texts a plain NSF header holds (31 characters of
// Windows-1252, no control characters), refused as typed or pasted, with the reason shown at once
// in the box's tool tip. loaded is the text the box is given from a file, which may be longer and
// is kept whole until the box first holds a shorter one. Texts kept in an auth chunk (NSFe, and
// NSF files with auth after their program) take that chunk's limits instead.
enum class TextsKept { InHeader, InChunks };
void LimitHeaderTyping(QLineEdit *box, const QString &loaded, TextsKept kept = TextsKept::InHeader);
