#pragma once

#include "util/nativefs.h"

#include <QDir>
#include <QFile>
#include <QString>

// Between Qt's paths ('/' everywhere, UTF-16) and the native layer's.
inline NativeFs::Path NativePath(const QString &path)
{
#ifdef _WIN32
    return QDir::toNativeSeparators(path).toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

inline QString FromNativePath(const NativeFs::Path &path)
{
#ifdef _WIN32
    return QDir::fromNativeSeparators(QString::fromStdWString(path));
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}
