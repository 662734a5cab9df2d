#include "cli/clioutput.h"

#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

constexpr qsizetype ChunkSize = 64 * 1024;

} // namespace

OutputStream::OutputStream(std::FILE *file) : m_file(file)
{
    m_flushLines = file && ::isatty(::fileno(file));
    grow(ChunkSize);
}

OutputStream::~OutputStream()
{
    flush();
}

void OutputStream::grow(qsizetype more)
{
    const qsizetype capacity = std::max(m_capacity * 2, m_size + more + ChunkSize);
    std::unique_ptr<char[]> buffer(new char[size_t(capacity)]);
    if (m_size > 0)
        std::memcpy(buffer.get(), m_buffer.get(), size_t(m_size));
    m_buffer = std::move(buffer);
    m_capacity = capacity;
}

void OutputStream::appendUtf8(QStringView text)
{
    // A UTF-16 unit never takes more than three bytes.
    reserve(text.size() * 3);
    char *out = m_buffer.get() + m_size;
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Most names are ASCII: a byte a character, without the converter.
    while (i < size && in[i] < 0x80)
        *out++ = char(in[i++]);
    if (i < size) {
        QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        out = utf8.appendToBuffer(out, text.mid(i));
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
    reserve(24);
    char *at = m_buffer.get() + m_size;
    m_size = std::to_chars(at, at + 24, number).ptr - m_buffer.get();
    return *this;
}

void OutputStream::jsonString(QStringView text)
{
    static const char Hex[] = "0123456789abcdef";
    // At most six bytes for a character (\u001f), and the quotes.
    reserve(text.size() * 6 + 2);
    char *out = m_buffer.get() + m_size;
    *out++ = '"';
    const char16_t *in = text.utf16();
    const qsizetype size = text.size();
    // Most texts need neither an escape nor the converter: copied as they are, and checked in
    // the same pass without a branch a character.
    bool plain = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        out[i] = char(c);
        plain &= c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\';
    }
    if (plain) {
        out[size] = '"';
        m_size = out + size + 1 - m_buffer.get();
        return;
    }
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
            *out++ = char(c);
            continue;
        }
        if (c >= 0x80) {
            // The run up to the next ASCII character, through the converter.
            qsizetype end = i + 1;
            while (end < size && in[end] >= 0x80)
                ++end;
            QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            out = utf8.appendToBuffer(out, text.mid(i, end - i));
            i = end - 1;
            continue;
        }
        *out++ = '\\';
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
    if (m_flushLines || m_size >= ChunkSize)
        flush();
}

void OutputStream::flush()
{
    if (!m_file || m_size == 0)
        return;
    std::fwrite(m_buffer.get(), 1, size_t(m_size), m_file);
    std::fflush(m_file);
    m_size = 0;
}

void CliStreams::fail(const QString &path, const QString &reason)
{
    m_failed = true;
    // At a terminal the error shows after the lines of the files before it.
    if (out.flushesLines())
        out.flush();
    err << "quorvin-cli: " << path << ": " << reason;
    err.endLine();
}
