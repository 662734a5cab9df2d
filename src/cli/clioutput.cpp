/*
 * Gathers command output in a growing byte buffer, converts UTF-16 to UTF-8 and escapes on the way
 * in, and writes to the FILE only on flush. A flush happens at each line end for a terminal, once
 * the buffer reaches a chunk, and on destruction. A failed write is remembered with its errno, and
 * every later flush discards its bytes. CliStreams pairs the two streams, keeps whether any file
 * failed, and draws a progress line straight on stderr. Hooks set on the streams erase that line
 * before either writes to the same terminal.
 */
#include "cli/clioutput.h"

#include "util/filenames.h"

#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
// The POSIX names are mapped to the Windows runtime's, so the code below uses one spelling.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

// Both the starting buffer room and the size at which endLine flushes output that is not a
// terminal.
constexpr qsizetype ChunkSize = 64 * 1024;

} // namespace

// A stream closed at the start begins as failed, so every flush discards its bytes. m_error stays
// 0, which failure() reports as "it is closed".
OutputStream::OutputStream(std::FILE *file, bool closed) : m_file(file), m_failed(closed)
{
    // Only a terminal is flushed line by line; pipes and files wait for a full chunk.
    m_flushLines = file && !closed && ::isatty(::fileno(file));
    // From zero capacity, grow gives max(0, 0 + 65536 + 65536), so the first buffer holds 131072
    // bytes.
    grow(ChunkSize);
}

OutputStream::~OutputStream()
{
    flush();
}

void OutputStream::grow(qsizetype more)
{
    // Doubles, or takes what is needed plus a chunk if that is more. Capacity 131072, size 131000
    // and 1000 more bytes give max(262144, 197536) = 262144.
    const qsizetype capacity = std::max(m_capacity * 2, m_size + more + ChunkSize);
    std::unique_ptr<char[]> buffer(new char[size_t(capacity)]);
    if (m_size > 0)
        std::memcpy(buffer.get(), m_buffer.get(), size_t(m_size));
    m_buffer = std::move(buffer);
    m_capacity = capacity;
}

// Callers need m_size refreshed before any second reserve, because grow replaces the buffer and
// every pointer into it.
void OutputStream::appendUtf8(QStringView text)
{
    // A UTF-16 unit never takes more than three bytes.
    reserve(text.size() * 3);
    char *out = m_buffer.get() + m_size;
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Most names are ASCII: a byte a character, without the converter.
    while (i < size && in[i] >= 0x20 && in[i] < 0x7F)
        *out++ = char(in[i++]);
    if (i < size) {
        // m_size is stored before reserving again, because reserve may move the buffer and out
        // would point into the freed one.
        m_size = out - m_buffer.get();
        const QString shown = EscapedForDisplay(text.mid(i));
        // Escaping can lengthen the text (a newline becomes a backslash and n), so room is
        // reserved again from its escaped size.
        reserve(shown.size() * 3);
        out = m_buffer.get() + m_size;
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        // appendToBuffer returns the end of what it wrote, which becomes the new size.
        out = utf8.appendToBuffer(out, shown);
    }
    m_size = out - m_buffer.get();
}

OutputStream &OutputStream::operator<<(QStringView text)
{
    appendUtf8(text);
    return *this;
}

OutputStream &OutputStream::operator<<(const char *ascii)
{
    const qsizetype length = qsizetype(std::strlen(ascii));
    reserve(length);
    std::memcpy(m_buffer.get() + m_size, ascii, size_t(length));
    m_size += length;
    return *this;
}

OutputStream &OutputStream::operator<<(qint64 number)
{
    // 24 bytes hold any qint64 in decimal: at most 19 digits and a sign.
    reserve(24);
    char *at = m_buffer.get() + m_size;
    m_size = std::to_chars(at, at + 24, number).ptr - m_buffer.get();
    return *this;
}

void OutputStream::jsonString(QStringView text)
{
    static const char Hex[] = "0123456789abcdef";
    // At most six bytes for a UTF-16 unit (\u009f, or \\xff for a byte of a name), and the quotes.
    reserve(text.size() * 6 + 2);
    char *out = m_buffer.get() + m_size;
    *out++ = '"';
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    const auto plain = [](char16_t c) { return c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\'; };
    // Most texts need no escape: copied as they are, and checked in the same pass without a
    // branch a character.
    bool allPlain = true;
    // The first pass writes every unit, cut to a byte, at the final place. If all are plain, that
    // is already the result. Otherwise the second pass writes over it from the same start.
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        out[i] = char(c);
        allPlain &= plain(c);
    }
    if (allPlain) {
        out[size] = '"';
        m_size = out + size + 1 - m_buffer.get();
        return;
    }
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        if (plain(c)) {
            *out++ = char(c);
            continue;
        }
        if (c >= 0xA0 && !QChar::isSurrogate(c)) {
            if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
            } else {
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
            }
            *out++ = char(0x80 | (c & 0x3F));
            continue;
        }
        // A full surrogate pair becomes one four-byte UTF-8 character, and both units are used.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            const char32_t u = QChar::surrogateToUcs4(c, in[++i]);
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
            continue;
        }
        *out++ = '\\';
        if (QChar::isSurrogate(c)) {
            // A byte of a name that is not UTF-8, as the text \xHH; JSON cannot carry the byte.
            const unsigned byte = c >= 0xDC80 && c <= 0xDCFF ? c - 0xDC00u : 0x3Fu;
            *out++ = '\\';
            *out++ = 'x';
            *out++ = Hex[byte >> 4];
            *out++ = Hex[byte & 0xF];
            continue;
        }
        switch (c) {
        case u'"':
            *out++ = '"';
            break;
        case u'\\':
            *out++ = '\\';
            break;
        case u'\n':
            *out++ = 'n';
            break;
        case u'\r':
            *out++ = 'r';
            break;
        case u'\t':
            *out++ = 't';
            break;
        default:
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = Hex[c >> 4];
            *out++ = Hex[c & 0xF];
            break;
        }
    }
    *out++ = '"';
    m_size = out - m_buffer.get();
}

void OutputStream::endLine()
{
    *this << '\n';
    // Output that is not a terminal is written once the buffer holds a chunk, so a long run does
    // not keep all its output in memory.
    if (m_flushLines || m_size >= ChunkSize)
        flush();
}

bool OutputStream::flush()
{
    // After a failure the bytes are dropped, so the buffer does not grow without end and nothing
    // more reaches the file.
    if (m_failed) {
        m_size = 0;
        return false;
    }
    if (!m_file || m_size == 0)
        return true;
    if (m_beforeWrite)
        m_beforeWrite();
    // errno is cleared so that a failure which sets none can be told apart; it is then recorded as
    // EIO.
    errno = 0;
    const size_t written = std::fwrite(m_buffer.get(), 1, size_t(m_size), m_file);
    if (written != size_t(m_size) || std::fflush(m_file) != 0) {
        m_failed = true;
        m_error = errno != 0 ? errno : EIO;
    }
    m_size = 0;
    return !m_failed;
}

QString OutputStream::failure() const
{
    // 0 means the stream was closed at the start.
    switch (m_error) {
    case 0:
    case EBADF:
        return QStringLiteral("it is closed");
    case EPIPE:
        return QStringLiteral("broken pipe (the reader went away)");
    case ENOSPC:
        return QStringLiteral("no space left on the device");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
#endif
    case EFBIG:
        return QStringLiteral("the file grew too large");
    case EIO:
        return QStringLiteral("input/output error");
    default:
        return QString::fromLocal8Bit(std::strerror(m_error));
    }
}

namespace {

qint64 nowMs()
{
    // A steady clock, so the progress delays are not thrown off by changes to the wall clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CliStreams::CliStreams(std::FILE *out, std::FILE *err, bool outClosed) : out(out, outClosed), err(err)
{
    // Progress is drawn only when standard error is a terminal. Standard output's writes are
    // hooked only when it reaches a terminal as well, because only then can they land on the
    // progress line.
    m_progressAllowed = err && this->err.flushesLines();
    if (m_progressAllowed) {
        this->err.setBeforeWrite([this] { clearProgress(); });
        if (this->out.flushesLines())
            this->out.setBeforeWrite([this] { clearProgress(); });
    }
#ifdef QUORVIN_TEST_HOOKS
    // The tests' terminal sees progress at once; a user's only after half a second.
    if (qEnvironmentVariableIsSet("QUORVIN_TEST_PROGRESS_AT_ONCE"))
        m_progressStartMs = -2;
#endif
}

void CliStreams::progress(qsizetype done, qsizetype total)
{
    if (!m_progressAllowed || total <= 0)
        return;
    const qint64 now = nowMs();
    // -1 means no call has come yet: the first call starts the half-second wait.
    if (m_progressStartMs == -1)
        m_progressStartMs = now;
    const qint64 delay = m_progressStartMs == -2 ? 0 : 500;
    // With the first call at 1000 ms, calls up to 1499 ms draw nothing, and one at 1500 ms draws.
    if (m_progressStartMs >= 0 && now - m_progressStartMs < delay)
        return;
    // Redrawn at most every 100 ms, but the call with done equal to total always draws, so the
    // last count shown is complete.
    if (m_progressShown && now - m_progressShownMs < 100 && done < total)
        return;
    // What the lines before it printed at the terminal comes first.
    if (out.flushesLines())
        out.flush();
    err.flush();
    // Written to stderr directly, not through err, so the line is never held in the buffer. \r
    // goes back to the line's start and \x1b[K erases what an older, longer line left.
    std::fprintf(stderr, "\rquorvin-cli: %lld of %lld files\x1b[K", static_cast<long long>(done),
                 static_cast<long long>(total));
    std::fflush(stderr);
    m_progressShown = true;
    m_progressShownMs = now;
}

void CliStreams::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_progressShown = false;
}

void CliStreams::finish()
{
    clearProgress();
    // finish runs from RunCli and again from the destructor. The flag keeps the standard output
    // failure to one message, since a failed stream keeps returning false.
    if (!out.flush() && !m_outputReported) {
        m_outputReported = true;
        m_failed = true;
        err << "quorvin-cli: standard output: " << out.failure();
        err.endLine();
    }
    err.flush();
}

void CliStreams::fail(const QString &path, const QString &reason)
{
    m_failed = true;
    // The progress line is erased before the error, so the two never share a line.
    clearProgress();
    // At a terminal the error shows after the lines of the files before it.
    if (out.flushesLines())
        out.flush();
    err << "quorvin-cli: " << path << ": " << reason;
    err.endLine();
}
