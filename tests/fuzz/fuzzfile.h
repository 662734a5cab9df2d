/*
 * The fuzz targets' file input and output: FuzzFilePath fixes the path once, in a folder named by
 * the process id; WriteFuzzFile truncates and replaces the contents, and ReadFuzzFile returns
 * them. Any failed open or short write aborts the run.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <unistd.h>

// One scratch file per fuzzing process, rewritten for every input.
inline QString FuzzFilePath()
{
    static const QString path = []() -> QString {
        QString dir = QDir::tempPath() + QStringLiteral("/quorvin-fuzz-") + QString::number(::getpid());
        QDir().mkpath(dir);
        return dir + QStringLiteral("/Input.nsf");
    }();
    return path;
}

inline void WriteFuzzFile(const QByteArray &bytes)
{
    QFile file(FuzzFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

inline QByteArray ReadFuzzFile()
{
    QFile file(FuzzFilePath());
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}
