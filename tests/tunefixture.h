#pragma once

// Playable NSF files made in code: a few 6502 instructions that set the NES's first pulse channel
// to a known period and volume for each song, and, for the benchmark, a busy tune that sweeps the
// APU's channels and two expansion chips every frame.

#include <QByteArray>
#include <QList>

namespace TuneFixture {

// The NTSC NES's processor clock; a pulse channel with period p sounds at clock / (16 (p + 1)).
constexpr double CpuHz = 1789773.0;
inline double PulseHz(int period)
{
    return CpuHz / (16.0 * (period + 1));
}

constexpr int LoadAddress = 0x8000;
constexpr int ChipVrc6 = 0x01;
constexpr int ChipFme07 = 0x20;

struct Song
{
    int period = 253; // about 440 Hz
    int volume = 15;  // 0 is silence, which libgme ends a song on
};

struct Tune
{
    QList<Song> songs = QList<Song>(1);
    int startingSong = 1; // as stored in the header, from 1
    QByteArray title = "Test Tune";
};

// A tiny 6502 assembler: just the instructions the tunes use, absolute addressing written out.
class Code
{
public:
    Code &ldaImm(int value) { return op(0xA9).byte(value); }
    Code &ldaZp(int zp) { return op(0xA5).byte(zp); }
    Code &ldaAbsX(int address) { return op(0xBD).word(address); }
    Code &sta(int address) { return op(0x8D).word(address); }
    Code &incZp(int zp) { return op(0xE6).byte(zp); }
    Code &tax() { return op(0xAA); }
    Code &rts() { return op(0x60); }
    // Pads with RTS up to the address.
    Code &at(int address)
    {
        while (LoadAddress + m_bytes.size() < address)
            rts();
        return *this;
    }
    Code &byte(int value)
    {
        m_bytes.append(char(value & 0xFF));
        return *this;
    }
    Code &word(int value) { return byte(value).byte(value >> 8); }
    int here() const { return LoadAddress + int(m_bytes.size()); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    Code &op(int opcode) { return byte(opcode); }
    QByteArray m_bytes;
};

inline QByteArray Header(int songCount, int startingSong, int init, int play, int chips, const QByteArray &title)
{
    QByteArray h(0x80, '\0');
    h.replace(0, 5, QByteArrayLiteral("NESM\x1A"));
    h[5] = 1;
    h[6] = char(songCount);
    h[7] = char(startingSong);
    const auto put16 = [&h](int at, int value) {
        h[at] = char(value & 0xFF);
        h[at + 1] = char((value >> 8) & 0xFF);
    };
    put16(0x08, LoadAddress);
    put16(0x0A, init);
    put16(0x0C, play);
    h.replace(0x0E, title.size(), title);
    h.replace(0x2E, 6, QByteArrayLiteral("Tester"));
    h.replace(0x4E, 4, QByteArrayLiteral("2024"));
    put16(0x6E, 16639); // NTSC: 60 plays a second
    put16(0x78, 19997);
    h[0x7A] = 0;
    h[0x7B] = char(chips);
    return h;
}

// Song k (init gets k - 1 in A) sets pulse 1 from tables indexed by it, and returns; play does nothing.
inline QByteArray NsfBytes(const Tune &tune)
{
    constexpr int Periods = 0x8040, PeriodsHigh = 0x8050, Controls = 0x8060;
    Code code;
    code.tax()
        .ldaImm(0x01).sta(0x4015)   // pulse 1 on
        .ldaAbsX(Controls).sta(0x4000) // duty 50 %, length halted, constant volume
        .ldaImm(0x08).sta(0x4001)   // no sweep (negate, so that it never mutes the channel)
        .ldaAbsX(Periods).sta(0x4002)
        .ldaAbsX(PeriodsHigh).sta(0x4003)
        .rts();
    const int play = code.here();
    code.rts();
    code.at(Periods);
    for (int i = 0; i < 16; ++i)
        code.byte(i < tune.songs.size() ? tune.songs[i].period : 0);
    for (int i = 0; i < 16; ++i)
        code.byte(i < tune.songs.size() ? tune.songs[i].period >> 8 : 0);
    for (int i = 0; i < 16; ++i)
        code.byte(0xB0 | (i < tune.songs.size() ? tune.songs[i].volume : 0));
    return Header(int(tune.songs.size()), tune.startingSong, LoadAddress, play, 0, tune.title) + code.bytes();
}

// A tune that keeps the emulator busy: every APU channel and the VRC6's and the Sunsoft FME-07's
// sound, their pitches swept every frame.
inline QByteArray BusyNsfBytes(int songCount = 1)
{
    Code code;
    code.ldaImm(0x0F).sta(0x4015)
        .ldaImm(0xBF).sta(0x4000).ldaImm(0x08).sta(0x4001).ldaImm(0xFD).sta(0x4002).ldaImm(0x00).sta(0x4003)
        .ldaImm(0x7F).sta(0x4004).ldaImm(0x08).sta(0x4005).ldaImm(0x7E).sta(0x4006).ldaImm(0x01).sta(0x4007)
        .ldaImm(0xFF).sta(0x4008).ldaImm(0x40).sta(0x400A).ldaImm(0x01).sta(0x400B)
        .ldaImm(0x3F).sta(0x400C).ldaImm(0x05).sta(0x400E).ldaImm(0x08).sta(0x400F)
        // VRC6: two pulses and the saw
        .ldaImm(0x3F).sta(0x9000).ldaImm(0x80).sta(0x9001).ldaImm(0x81).sta(0x9002)
        .ldaImm(0x2F).sta(0xA000).ldaImm(0xC0).sta(0xA001).ldaImm(0x81).sta(0xA002)
        .ldaImm(0x1F).sta(0xB000).ldaImm(0x00).sta(0xB001).ldaImm(0x82).sta(0xB002)
        // FME-07: tone A at full volume
        .ldaImm(0x07).sta(0xC000).ldaImm(0x3E).sta(0xE000)
        .ldaImm(0x08).sta(0xC000).ldaImm(0x0F).sta(0xE000)
        .ldaImm(0x01).sta(0xC000).ldaImm(0x01).sta(0xE000)
        .rts();
    const int play = code.here();
    code.incZp(0x00).ldaZp(0x00)
        .sta(0x4002).sta(0x4006).sta(0x400A).sta(0x9001).sta(0xA001).sta(0xB001)
        .ldaImm(0x00).sta(0xC000).ldaZp(0x00).sta(0xE000)
        .rts();
    return Header(songCount, 1, LoadAddress, play, ChipVrc6 | ChipFme07, "Busy Tune") + code.bytes();
}

} // namespace TuneFixture
