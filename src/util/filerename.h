#pragma once

#include <QString>

// Renames a file and never replaces anything at the new name, also when something appears there
// between a caller's check and the rename. A rename that changes only the letter case of the
// name works on case-insensitive file systems too. False on every failure; the file then keeps
// its old name.
bool RenameWithoutReplace(const QString &from, const QString &to);
