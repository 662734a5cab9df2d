#pragma once

#include "util/nativefs.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QVarLengthArray>

// Between Qt's paths ('/' everywhere, UTF-16) and the native layer's.
inline NativeFs::Path NativePath(const QString &path)
{
#if defined(Q_OS_WIN)
    return QDir::toNativeSeparators(path).toStdWString();
#elif defined(Q_OS_DARWIN)
    return QFile::encodeName(path).toStdString();
#else
    // Qt's local 8-bit encoding is UTF-8 here, and its general converter costs more than the
    // header read it serves; most paths are ASCII and need no converter at all.
    NativeFs::Path native(size_t(path.size()), '\0');
    const QChar *in = path.constData();
    for (size_t i = 0; i < native.size(); ++i) {
        const char16_t c = in[i].unicode();
        if (c >= 0x80)
            return path.toStdString();
        native[i] = char(c);
    }
    return native;
#endif
}

inline QString FromNativePath(const NativeFs::Path &path)
{
#if defined(Q_OS_WIN)
    return QDir::fromNativeSeparators(QString::fromStdWString(path));
#elif defined(Q_OS_DARWIN)
    return QFile::decodeName(QByteArray::fromStdString(path));
#else
    return QString::fromStdString(path);
#endif
}

// A bare name in the system's form, for the many look-ups of names in one folder; usual names
// need no allocation.
class NativeName
{
public:
    explicit NativeName(QStringView name)
    {
#if defined(Q_OS_WIN)
        m_name = name.toString();
#elif defined(Q_OS_DARWIN)
        m_name = NativePath(name.toString());
#else
        // Most names are ASCII: a byte a character, without the converter.
        const qsizetype size = name.size();
        m_bytes.resize(size + 1);
        const char16_t *in = name.utf16();
        qsizetype i = 0;
        for (; i < size && in[i] < 0x80; ++i)
            m_bytes[i] = char(in[i]);
        char *end = m_bytes.data() + i;
        if (i < size) {
            QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            m_bytes.resize(i + utf8.requiredSpace(size - i) + 1);
            end = utf8.appendToBuffer(m_bytes.data() + i, name.mid(i));
        }
        m_length = end - m_bytes.data();
        *end = '\0';
#endif
    }

    const NativeFs::Path::value_type *c_str() const
    {
#if defined(Q_OS_WIN)
        return reinterpret_cast<const wchar_t *>(m_name.utf16());
#elif defined(Q_OS_DARWIN)
        return m_name.c_str();
#else
        return m_bytes.constData();
#endif
    }

    // In the units the file system counts a name's length in.
    long length() const
    {
#if defined(Q_OS_WIN)
        return long(m_name.size());
#elif defined(Q_OS_DARWIN)
        return long(m_name.size());
#else
        return long(m_length);
#endif
    }

private:
#if defined(Q_OS_WIN)
    QString m_name;
#elif defined(Q_OS_DARWIN)
    NativeFs::Path m_name;
#else
    QVarLengthArray<char, 512> m_bytes;
    qsizetype m_length = 0;
#endif
};
