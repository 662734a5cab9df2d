#pragma once

// Playable NSF files made in code: a few 6502 instructions that set the NES's first pulse channel
// to a known period and volume for each song, and, for the benchmark, a busy tune that sweeps the
// APU's channels and two expansion chips every frame.

#include <QByteArray>
#include <QList>

#include <initializer_list>
#include <utility>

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
    Code &ldaImm(int value) { return byte(0xA9).byte(value); }
    Code &ldaZp(int zp) { return byte(0xA5).byte(zp); }
    Code &ldaAbsX(int address) { return byte(0xBD).word(address); }
    Code &sta(int address) { return byte(0x8D).word(address); }
    Code &incZp(int zp) { return byte(0xE6).byte(zp); }
    Code &tax() { return byte(0xAA); }
    Code &rts() { return byte(0x60); }
    // Register writes, in order: each a value loaded and stored.
    Code &poke(std::initializer_list<std::pair<int, int>> writes)
    {
        for (const auto &[address, value] : writes)
            ldaImm(value).sta(address);
        return *this;
    }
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
    code.tax();
    code.poke({{0x4015, 0x01}});        // pulse 1 on
    code.ldaAbsX(Controls).sta(0x4000); // duty 50 %, length halted, constant volume
    code.poke({{0x4001, 0x08}});        // no sweep (negate, so that it never mutes the channel)
    code.ldaAbsX(Periods).sta(0x4002);
    code.ldaAbsX(PeriodsHigh).sta(0x4003);
    code.rts();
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
    // The APU: both pulses, the triangle and the noise.
    code.poke({{0x4015, 0x0F}, {0x4000, 0xBF}, {0x4001, 0x08}, {0x4002, 0xFD}, {0x4003, 0x00}});
    code.poke({{0x4004, 0x7F}, {0x4005, 0x08}, {0x4006, 0x7E}, {0x4007, 0x01}});
    code.poke({{0x4008, 0xFF}, {0x400A, 0x40}, {0x400B, 0x01}, {0x400C, 0x3F}, {0x400E, 0x05}, {0x400F, 0x08}});
    // VRC6: two pulses and the saw.
    code.poke({{0x9000, 0x3F}, {0x9001, 0x80}, {0x9002, 0x81}, {0xA000, 0x2F}, {0xA001, 0xC0}, {0xA002, 0x81}});
    code.poke({{0xB000, 0x1F}, {0xB001, 0x00}, {0xB002, 0x82}});
    // FME-07: tone A alone, at full volume (register, then value).
    code.poke({{0xC000, 0x07}, {0xE000, 0x3E}, {0xC000, 0x08}, {0xE000, 0x0F}, {0xC000, 0x01}, {0xE000, 0x01}});
    code.rts();
    // Every frame, one counter is every pitch.
    const int play = code.here();
    code.incZp(0x00).ldaZp(0x00);
    for (const int period : {0x4002, 0x4006, 0x400A, 0x9001, 0xA001, 0xB001})
        code.sta(period);
    code.poke({{0xC000, 0x00}});
    code.ldaZp(0x00).sta(0xE000);
    code.rts();
    return Header(songCount, 1, LoadAddress, play, ChipVrc6 | ChipFme07, "Busy Tune") + code.bytes();
}

} // namespace TuneFixture
