#pragma once

#include <QString>

// '/' is the separator on every platform (Qt's form of a path).
QString DirectoryOf(const QString &path);
QString FileNameOf(const QString &path);

// True when the name ends in ".nsf" in any letter case (ASCII letters only: "ſ" is no "s").
bool HasNsfExtension(const QString &name);
// The same for ".nsfe".
bool HasNsfeExtension(const QString &name);
