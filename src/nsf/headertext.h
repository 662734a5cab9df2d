#pragma once

#include <QString>
#include <QStringList>

// Header texts as a user edits them: what Save makes of a typed text, and the names of the
// expansion sound chips as the information shows them.

// Trailing blanks go; an empty text or a lone "?" becomes the unknown mark "<?>".
QString TextToSave(const QString &typed);

// The names of the chips whose bits are set, lowest bit first ("Konami VRCVI", "Konami VRCVII",
// "FDS Sound", "MMC5 Audio", "Namco 106", "Sunsoft FME-07"); bits 6 and 7 have none.
QStringList ChipNames(qint16 chipFlags);
