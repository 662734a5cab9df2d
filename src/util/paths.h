#pragma once

#include <QString>

// '/' is the separator on every platform (Qt's form of a path).
QString DirectoryOf(const QString &path);
QString FileNameOf(const QString &path);
