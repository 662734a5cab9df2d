#pragma once

#include <QString>

class QLineEdit;

// What a header text box lets the user type: the texts a plain NSF header holds (31 characters of
// Windows-1252, no control characters), refused as typed or pasted, with the reason shown at once
// in the box's tool tip. loaded is the text the box is given from a file, which may be longer and
// is kept whole until the box first holds a shorter one.
void LimitHeaderTyping(QLineEdit *box, const QString &loaded);
