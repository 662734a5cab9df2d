#pragma once

#include "util/filenames.h"
#include "util/nativefs.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <optional>

// Between Qt's paths ('/' everywhere, UTF-16) and the native layer's. A path that holds bytes of
// a name that is not UTF-8 converts to the empty path, which names nothing: the conversion would
// lead to another file.
inline NativeFs::Path NativePath(const QString &path)
{
#if defined(Q_OS_WIN)
    return QDir::toNativeSeparators(path).toStdWString();
#elif defined(Q_OS_DARWIN)
    if (HoldsUndecodableBytes(path))
        return NativeFs::Path();
    return QFile::encodeName(path).toStdString();
#else
    // Qt's local 8-bit encoding is UTF-8 here, and its general converter costs more than the
    // header read it serves; most paths are ASCII and need no converter at all.
    NativeFs::Path native(size_t(path.size()), '\0');
    const QChar *in = path.constData();
    for (size_t i = 0; i < native.size(); ++i) {
        const char16_t c = in[i].unicode();
        if (c >= 0x80)
            return HoldsUndecodableBytes(path) ? NativeFs::Path() : path.toStdString();
        native[i] = char(c);
    }
    return native;
#endif
}

// The same for a folder, where the empty path stands for the current folder: nothing when the
// path holds bytes of a name that is not UTF-8.
inline std::optional<NativeFs::Path> NativeFolderPath(const QString &path)
{
#if !defined(Q_OS_WIN)
    if (HoldsUndecodableBytes(path))
        return std::nullopt;
#endif
    return NativePath(path);
}

inline QString FromNativePath(const NativeFs::Path &path)
{
#if defined(Q_OS_WIN)
    return QDir::fromNativeSeparators(QString::fromStdWString(path));
#else
    return DecodeFileName(path.data(), qsizetype(path.size()));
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
        if (!name.contains(QChar(0)))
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
        // A NUL would end the name early, and bytes of a name that is not UTF-8 would become
        // another name: such a name names nothing, as the look-up of an empty name finds no entry.
        if ((i < size && HoldsUndecodableBytes(name.mid(i))) || name.contains(QChar(0))) {
            end = m_bytes.data();
        } else if (i < size) {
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
