#pragma once

#include <QString>
#include <QStringView>

#include <cstdio>
#include <functional>
#include <memory>

// Text for standard output or standard error, gathered in memory and written in large pieces: a
// write per line would cost as much as reading the file the line is about. Text is UTF-8, and a
// text is one line: control characters and the bytes of names that are not UTF-8 are escaped
// (\n, \t, \xHH). A write that fails is remembered; nothing more is written after it.
class OutputStream
{
public:
    // closed: the stream was closed when the program started (its descriptor now leads nowhere).
    explicit OutputStream(std::FILE *file, bool closed = false);
    ~OutputStream();
    OutputStream(const OutputStream &) = delete;
    OutputStream &operator=(const OutputStream &) = delete;

    OutputStream &operator<<(QStringView text);
    OutputStream &operator<<(const QString &text) { return *this << QStringView(text); }
    // Program text, which is ASCII.
    OutputStream &operator<<(const char *ascii);
    OutputStream &operator<<(char c)
    {
        reserve(1);
        m_buffer[m_size++] = c;
        return *this;
    }
    OutputStream &operator<<(qint64 number);
    OutputStream &operator<<(int number) { return *this << qint64(number); }

    // A JSON string: quotes, escapes for the quote, the backslash and every control character;
    // the bytes of a name that is not UTF-8 as the text \xHH.
    void jsonString(QStringView text);

    void endLine();
    // False when this or an earlier write failed.
    bool flush();
    // A person at a terminal reads each line as it comes.
    bool flushesLines() const { return m_flushLines; }
    bool failed() const { return m_failed; }
    // Why the write failed, in plain words.
    QString failure() const;
    // Called before each write to the file: a progress line on the same terminal goes first.
    void setBeforeWrite(std::function<void()> beforeWrite) { m_beforeWrite = std::move(beforeWrite); }

private:
    // Room for more bytes at the end of the buffer.
    void reserve(qsizetype more)
    {
        if (m_size + more > m_capacity)
            grow(more);
    }
    void grow(qsizetype more);
    void appendUtf8(QStringView text);

    std::FILE *m_file;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    bool m_flushLines = false;
    bool m_failed = false;
    int m_error = 0; // errno of the failed write; 0 when the stream was closed at the start
    std::function<void()> m_beforeWrite;
};

// The two streams of a command and whether any file was left undone.
class CliStreams
{
public:
    CliStreams(std::FILE *out, std::FILE *err, bool outClosed = false);
    // Output first: a log that takes both streams then shows the errors after the lines before them.
    ~CliStreams() { finish(); }
    CliStreams(const CliStreams &) = delete;
    CliStreams &operator=(const CliStreams &) = delete;

    // One line on standard error for a file or folder that was not handled.
    void fail(const QString &path, const QString &reason);
    bool failed() const { return m_failed; }
    // 0 when every file was handled, else 1.
    int exitStatus() const { return m_failed ? 1 : 0; }
    // Standard output could not be written: the command stops after the file in hand.
    bool outputFailed() const { return out.failed(); }
    // Writes what standard output still holds; says so on standard error when it could not be
    // written, and the command then counts as failed.
    void finish();

    // How far a command is, on one line of standard error rewritten in place: only when standard
    // error is a terminal and the work has gone on for half a second; cleared before anything
    // else is written and at the end. Scripts reading a pipe or a file never see it.
    void progress(qsizetype done, qsizetype total);
    void clearProgress();

    OutputStream out;
    OutputStream err;

private:
    bool m_failed = false;
    bool m_outputReported = false;
    bool m_progressShown = false;
    bool m_progressAllowed = false;
    qint64 m_progressStartMs = -1;
    qint64 m_progressShownMs = 0;
};
