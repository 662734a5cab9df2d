#pragma once

#include "util/nativefs.h"

#include <QString>
#include <QtGlobal>

// An existing file opened as raw bytes with explicit offsets. Never creates or truncates, and
// never waits: a pipe that took the file's place between a look-up and the open cannot block
// the window, and only a regular file is opened for writing.
class RawFile
{
public:
    enum class Mode { Read, ReadWrite };

    RawFile() = default;
    ~RawFile() { close(); }
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;

    bool open(const QString &path, Mode mode);
    // The same with a path already in the system's form.
    bool open(const NativeFs::Path &path, Mode mode);
    // Bytes read at offset, or -1.
    qint64 readAt(qint64 offset, char *data, qint64 size);
    // One read at offset: fewer bytes where the file ends or the system gives fewer at once, or -1.
    qint64 readOnceAt(qint64 offset, char *data, qint64 size);
    bool writeAt(qint64 offset, const char *data, qint64 size);
    // Known for files opened for writing; -1 otherwise.
    qint64 size() const { return m_size; }
    // The open file's size as the system says it now; -1 when it cannot say.
    qint64 currentSize() const;
    // The open file's device and inode; unknown when it is no regular file.
    NativeFs::FileIdentity identity() const;
    // False when closing reported an error (a delayed write failure).
    bool close();

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    qint64 m_size = -1;
    // Known once asked for, or once the open looked at the file.
    mutable NativeFs::FileIdentity m_identity;
};
