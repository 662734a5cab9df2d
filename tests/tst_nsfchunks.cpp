#include "nsf/nsfchunkedit.h"
#include "nsf/nsfchunks.h"
#include "nsffixture.h"
#include "util/filereplace.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include "fsfaults.h"
#endif
#ifdef QUORVIN_HAVE_GME
#include <gme/gme.h>
#endif

using namespace NsfFixture;

namespace {

// A program that plays silence: init and play are each an RTS.
const QByteArray Program = QByteArrayLiteral("\x60\x60") + TuneData(300);

// A byte string with the NULs inside it.
template <size_t N> QByteArray raw(const char (&bytes)[N])
{
    return QByteArray(bytes, qsizetype(N - 1));
}

QByteArray le32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray chunk(const char *name, const QByteArray &body)
{
    return le32(quint32(body.size())) + QByteArray(name, 4) + body;
}

// INFO: load and init at 0x8000, play at 0x8001, NTSC; 9 bytes without a starting song.
QByteArray info(int chips, int songs, int startingSong = -1)
{
    QByteArray body = QByteArrayLiteral("\x00\x80\x00\x80\x01\x80\x00");
    body += char(chips);
    body += char(songs);
    if (startingSong >= 0)
        body += char(startingSong);
    return chunk("INFO", body);
}

QByteArray data()
{
    return chunk("DATA", Program);
}

QByteArray nend()
{
    return chunk("NEND", QByteArray());
}

QByteArray texts(const QList<QByteArray> &list)
{
    QByteArray body;
    for (const QByteArray &text : list)
        body += text + '\0';
    return body;
}

QByteArray nsfe(const QByteArray &chunks)
{
    return "NSFE" + chunks;
}

// A playable NSF header: version, flags at 0x7C and the program's length at 0x7D.
QByteArray nsfHeader(int version, int flags, qint64 programLength, const QByteArray &title = "Header title",
                     const QByteArray &artist = "Header artist", const QByteArray &copyright = "Header copyright")
{
    QByteArray h(HeaderSize, '\0');
    h.replace(0, 5, QByteArrayLiteral("NESM\x1A"));
    h[5] = char(version);
    h[6] = 4;       // songs
    h[7] = 2;       // starting song, from 1
    h[9] = '\x80';  // load 0x8000
    h[11] = '\x80'; // init 0x8000
    h[12] = 1;
    h[13] = '\x80'; // play 0x8001
    h.replace(TitleOffset, FieldSize, Field(title));
    h.replace(ArtistOffset, FieldSize, Field(artist));
    h.replace(CopyrightOffset, FieldSize, Field(copyright));
    h[0x6E] = '\x1A';
    h[0x6F] = '\x41';
    h[0x78] = '\x20';
    h[0x79] = '\x4E';
    h[ChipOffset] = 0x10;
    h[0x7C] = char(flags);
    h[0x7D] = char(programLength & 0xFF);
    h[0x7E] = char(programLength >> 8 & 0xFF);
    h[0x7F] = char(programLength >> 16 & 0xFF);
    return h;
}

// An NSF2 file: header, program, then the chunks given.
QByteArray nsf2(const QByteArray &chunks, int version = 2, int flags = 0)
{
    return nsfHeader(version, flags, chunks.isEmpty() ? 0 : Program.size()) + Program + chunks;
}

struct Chunk
{
    QByteArray name;
    QByteArray whole; // length, name and body
};

// The chunks of a file from offset on, the end marker and what follows it as one last entry.
QList<Chunk> chunksOf(const QByteArray &file, qint64 offset)
{
    QList<Chunk> list;
    while (offset + 8 <= file.size()) {
        const qint64 length = qFromLittleEndian<quint32>(file.constData() + offset);
        const QByteArray name = file.mid(offset, 8).mid(4);
        if (name == "NEND") {
            list.append({name, file.mid(offset)});
            break;
        }
        list.append({name, file.mid(offset, 8 + length)});
        offset += 8 + length;
    }
    return list;
}

QStringList names(const QList<Chunk> &list)
{
    QStringList out;
    for (const Chunk &c : list)
        out.append(QString::fromLatin1(c.name));
    return out;
}

QList<Chunk> withoutAuth(const QList<Chunk> &list)
{
    QList<Chunk> out;
    for (const Chunk &c : list) {
        if (c.name != "auth")
            out.append(c);
    }
    return out;
}

// A text as the file's readers take it: UTF-8 when valid, else Windows-1252.
QString decoded(const QByteArray &bytes)
{
    const QString utf8 = QString::fromUtf8(bytes);
    if (utf8.toUtf8() == bytes)
        return utf8;
    QString text;
    for (const char c : bytes)
        text += Cp1252Char(static_cast<unsigned char>(c));
    return text;
}

// What libgme shows of a text: at most max bytes up to the first NUL; the unknown mark as nothing.
QByteArray shownByPlayers(const QByteArray &raw, int max)
{
    QByteArray text = raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0')).left(max);
    return text == "<?>" ? QByteArray() : text;
}

} // namespace

Q_DECLARE_METATYPE(NsfForm)
Q_DECLARE_METATYPE(NsfChunkError)
Q_DECLARE_METATYPE(NsfChunkReader::Step)

class tst_NsfChunks : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void readsInSteps_data();
    void readsInSteps();
    void shortRead_data();
    void shortRead();
    void textLimits_data();
    void textLimits();
    void headerFieldBesideAuth_data();
    void headerFieldBesideAuth();
    void rewrites_data();
    void rewrites();
    void writesHeaderInPlace_data();
    void writesHeaderInPlace();
    void replaceFails_data();
    void replaceFails();
};

void tst_NsfChunks::reads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<NsfForm>("form");
    QTest::addColumn<QStringList>("texts"); // title, artist, copyright
    QTest::addColumn<int>("songs");
    QTest::addColumn<int>("chips");
    QTest::addColumn<int>("startingSong");
    QTest::addColumn<QStringList>("songTitles");
    QTest::addColumn<bool>("hasAuth");

    const QStringList unknown{"<?>", "<?>", "<?>"};
    const QStringList header{"Header title", "Header artist", "Header copyright"};
    const QByteArray fourTexts = texts({"Castle Quest", "K. Morrow", "1988 Kestrel", "Ripper"});
    const QByteArray labels = texts({"Opening", "Boss", "Ending"});
    const QByteArray time = chunk("time", le32(60000) + le32(30000) + le32(quint32(-1)));

    QTest::newRow("NSFe: auth, tlbl, time, plst")
        << nsfe(info(0x05, 3, 1) + chunk("auth", fourTexts) + data() + chunk("plst", raw("\x02\x00\x01")) + time +
                chunk("tlbl", labels) + nend())
        << NsfForm::Nsfe << QStringList{"Castle Quest", "K. Morrow", "1988 Kestrel"} << 3 << 5 << 1
        << QStringList{"Opening", "Boss", "Ending"} << true;
    QTest::newRow("NSFe: no auth") << nsfe(info(0x20, 7) + data() + nend()) << NsfForm::Nsfe << unknown << 7 << 0x20
                                   << 0 << QStringList() << false;
    QTest::newRow("NSFe: auth after DATA, unknown small chunks skipped")
        << nsfe(info(0, 2) + chunk("xtra", "xy") + data() + chunk("mixe", raw("\x00\x01")) + chunk("auth", fourTexts) +
                chunk("1abc", "") + nend())
        << NsfForm::Nsfe << QStringList{"Castle Quest", "K. Morrow", "1988 Kestrel"} << 2 << 0 << 0 << QStringList()
        << true;
    QTest::newRow("NSFe: known capital chunks")
        << nsfe(info(0, 1) + chunk("BANK", QByteArray(8, '\0')) + chunk("RATE", "\x1A\x41") + chunk("VRC7", "") +
                data() + chunk("NSF2", raw("\x00")) + nend())
        << NsfForm::Nsfe << unknown << 1 << 0 << 0 << QStringList() << false;
    QTest::newRow("NSFe: no NEND, read to the end")
        << nsfe(info(0, 1) + data() + chunk("auth", texts({"A", "B", "C"}))) << NsfForm::Nsfe
        << QStringList{"A", "B", "C"} << 1 << 0 << 0 << QStringList() << true;
    QTest::newRow("NSFe: nothing after NEND is read")
        << nsfe(info(0, 1) + data() + nend() + chunk("auth", texts({"A", "B", "C"})) + "ZZ") << NsfForm::Nsfe << unknown
        << 1 << 0 << 0 << QStringList() << false;
    QTest::newRow("auth: title only") << nsfe(info(0, 1) + chunk("auth", texts({"Only"})) + data() + nend())
                                      << NsfForm::Nsfe << QStringList{"Only", "<?>", "<?>"} << 1 << 0 << 0
                                      << QStringList() << true;
    QTest::newRow("auth: two texts, the second without NUL")
        << nsfe(info(0, 1) + chunk("auth", raw("Game\0Art")) + data() + nend()) << NsfForm::Nsfe
        << QStringList{"Game", "Art", "<?>"} << 1 << 0 << 0 << QStringList() << true;
    QTest::newRow("auth: empty chunk") << nsfe(info(0, 1) + chunk("auth", "") + data() + nend()) << NsfForm::Nsfe
                                       << unknown << 1 << 0 << 0 << QStringList() << true;
    QTest::newRow("auth: empty texts read as empty")
        << nsfe(info(0, 1) + chunk("auth", QByteArray(3, '\0')) + data() + nend()) << NsfForm::Nsfe
        << QStringList{"", "", ""} << 1 << 0 << 0 << QStringList() << true;
    QTest::newRow("texts: UTF-8, Windows-1252, each on its own")
        << nsfe(info(0, 1) + chunk("auth", texts({"Pok\xC3\xA9mon \xE2\x99\xAA", "\xA9 1990 Caf\xE9", "\x80 5"})) +
                data() + nend())
        << NsfForm::Nsfe << QStringList{"Pokémon ♪", "© 1990 Café", "€ 5"} << 1 << 0 << 0 << QStringList() << true;
    QTest::newRow("texts: cut UTF-8 and overlong UTF-8 read as Windows-1252")
        << nsfe(info(0, 1) + chunk("auth", texts({"caf\xC3", "\xC0\xAF", "ok"})) + data() + nend()) << NsfForm::Nsfe
        << QStringList{"cafÃ", "À¯", "ok"} << 1 << 0 << 0 << QStringList() << true;
    QTest::newRow("tlbl: fewer labels than songs, one empty")
        << nsfe(info(0, 4) + data() + chunk("tlbl", raw("One\0\0Three")) + nend()) << NsfForm::Nsfe << unknown << 4 << 0
        << 0 << QStringList{"One", "", "Three"} << false;

    QTest::newRow("NSF") << nsfHeader(1, 0, 0) + Program << NsfForm::Nsf << header << 4 << 0x10 << 1 << QStringList()
                         << false;
    QTest::newRow("NSF, old junk at 0x7C-0x7F")
        << HeaderBytes(Header()) + TuneData(300) << NsfForm::Nsf << QStringList{"Title", "Artist", "Copyright"} << 3
        << 0 << 198 << QStringList() << false;
    QTest::newRow("NSF version 1, junk program length inside the file")
        << nsfHeader(1, 0, 10) + Program + "garbage!" << NsfForm::Nsf << header << 4 << 0x10 << 1 << QStringList()
        << false;
    QTest::newRow("NSF, 124 bytes") << nsfHeader(1, 0, 0).left(124) << NsfForm::Nsf << header << 4 << 0x10 << 1
                                    << QStringList() << false;
    QTest::newRow("NSF2 without chunks") << nsf2(QByteArray()) << NsfForm::Nsf2 << header << 4 << 0x10 << 1
                                         << QStringList() << false;
    QTest::newRow("NSF2, chunks without auth: the header's texts")
        << nsf2(chunk("tlbl", labels) + nend()) << NsfForm::Nsf2 << header << 4 << 0x10 << 1
        << QStringList{"Opening", "Boss", "Ending"} << false;
    QTest::newRow("NSF2 with auth: auth's texts")
        << nsf2(chunk("auth", fourTexts) + nend()) << NsfForm::Nsf2
        << QStringList{"Castle Quest", "K. Morrow", "1988 Kestrel"} << 4 << 0x10 << 1 << QStringList() << true;
    QTest::newRow("NSF2 with auth cut short, required chunk flag, RATE")
        << nsf2(chunk("RATE", "\x1A\x41") + chunk("auth", texts({"Short"})), 2, 0x80) << NsfForm::Nsf2
        << QStringList{"Short", "<?>", "<?>"} << 4 << 0x10 << 1 << QStringList() << true;
    QTest::newRow("NSF version 1 with chunks after the program")
        << nsf2(chunk("auth", fourTexts) + nend(), 1) << NsfForm::Nsf2
        << QStringList{"Castle Quest", "K. Morrow", "1988 Kestrel"} << 4 << 0x10 << 1 << QStringList() << true;
}

void tst_NsfChunks::reads()
{
    QFETCH(QByteArray, file);
    QFETCH(NsfForm, form);
    QFETCH(QStringList, texts);
    QFETCH(int, songs);
    QFETCH(int, chips);
    QFETCH(int, startingSong);
    QFETCH(QStringList, songTitles);
    QFETCH(bool, hasAuth);

    NsfChunkInfo read;
    QCOMPARE(ReadNsfChunks(file, read), NsfChunkError::None);
    QCOMPARE(read.Form, form);
    QCOMPARE(QStringList({read.Info.Title, read.Info.Artist, read.Info.Copyright}), texts);
    QCOMPARE(int(read.Info.SongCount), songs);
    QCOMPARE(int(read.Info.ChipFlags), chips);
    QCOMPARE(read.StartingSong, startingSong);
    QCOMPARE(read.SongTitles, songTitles);
    QCOMPARE(read.HasAuth, hasAuth);
    QVERIFY(read.Info.Path.isEmpty());
}

void tst_NsfChunks::refuses_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<NsfChunkError>("error");

    const QByteArray good = info(0, 1) + data();
    QTest::newRow("not NSF") << QByteArray("Hello, world") << NsfChunkError::NotNsf;
    QTest::newRow("NSF header cut at 123 bytes") << nsfHeader(1, 0, 0).left(123) << NsfChunkError::NotNsf;
    QTest::newRow("three bytes of NSFE") << QByteArray("NSF") << NsfChunkError::NotNsf;
    QTest::newRow("NSFe: chunk past the end")
        << nsfe(good + chunk("auth", "abc").left(10)) << NsfChunkError::ChunkPastEnd;
    QTest::newRow("NSFe: DATA past the end") << nsfe(info(0, 1) + data().chopped(1)) << NsfChunkError::ChunkPastEnd;
    QTest::newRow("NSFe: a chunk's length and name cut short")
        << nsfe(good + raw("\x00\x00\x00")) << NsfChunkError::ChunkPastEnd;
    QTest::newRow("NSFe: INFO of 8 bytes")
        << nsfe(chunk("INFO", QByteArray(8, '\0')) + data() + nend()) << NsfChunkError::ShortInfo;
    QTest::newRow("NSFe: no INFO") << nsfe(data() + nend()) << NsfChunkError::NoInfo;
    QTest::newRow("NSFe: no DATA") << nsfe(info(0, 1) + chunk("auth", texts({"A"})) + nend()) << NsfChunkError::NoData;
    QTest::newRow("NSFe: DATA only after NEND") << nsfe(info(0, 1) + nend() + data()) << NsfChunkError::NoData;
    QTest::newRow("NSFe: only the signature") << QByteArray("NSFE") << NsfChunkError::NoInfo;
    QTest::newRow("NSFe: unknown capital chunk")
        << nsfe(good + chunk("Zzzz", "") + nend()) << NsfChunkError::UnknownRequiredChunk;
    QTest::newRow("NSF2: chunk past the end")
        << nsf2(chunk("auth", texts({"A"})).chopped(1)) << NsfChunkError::ChunkPastEnd;
    QTest::newRow("NSF2: unknown capital chunk")
        << nsf2(chunk("ABCD", "") + nend()) << NsfChunkError::UnknownRequiredChunk;
    for (const char *name : {"INFO", "DATA", "BANK", "NSF2"}) {
        const QByteArray body = QByteArray(name) == "INFO" ? QByteArray(10, '\0') : QByteArray(8, '\0');
        QTest::addRow("NSF2: %s after the program", name)
            << nsf2(chunk(name, body) + nend()) << NsfChunkError::ChunkNotAfterProgram;
    }
    QTest::newRow("NSF2: program longer than the file")
        << nsfHeader(2, 0, Program.size() + 1) + Program << NsfChunkError::ProgramPastEnd;
    QTest::newRow("NSF2: a required chunk flagged, nothing after the program")
        << nsfHeader(2, 0x80, Program.size()) + Program << NsfChunkError::RequiredChunksMissing;
}

// Every refusal, whole or read in steps from a prefix of 16 bytes.
void tst_NsfChunks::refuses()
{
    QFETCH(QByteArray, file);
    QFETCH(NsfChunkError, error);

    NsfChunkInfo read;
    QCOMPARE(ReadNsfChunks(file, read), error);
    QVERIFY(!NsfChunkErrorText(error).isEmpty());

    NsfChunkReader reader;
    NsfChunkReader::Step step = reader.start(file.constData(), qMin<qint64>(16, file.size()), file.size());
    for (int calls = 0; step == NsfChunkReader::Step::NeedBytes && calls < 20; ++calls)
        step = reader.more(file.constData() + reader.wantedOffset(), reader.wantedSize());
    QCOMPARE(step, NsfChunkReader::Step::Refused);
    QCOMPARE(reader.error(), error);
}

void tst_NsfChunks::readsInSteps_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("reads"); // with 4 KiB a read, the first included

    const QByteArray auth = chunk("auth", texts({"Game", "Artist", "Copyright", "Ripper"}));
    const QByteArray labels = chunk("tlbl", texts({"One", "Two"}));
    const QByteArray bigData = chunk("DATA", Program + TuneData(20000, 7));
    QTest::newRow("NSF") << nsfHeader(1, 0, 0) + Program << 1;
    QTest::newRow("NSFe, all in the first 4 KiB") << nsfe(info(1, 2) + auth + data() + labels + nend()) << 1;
    QTest::newRow("NSFe, auth after a large DATA") << nsfe(info(1, 2) + bigData + labels + auth + nend()) << 2;
    QTest::newRow("NSFe, large tlbl") << nsfe(info(1, 2) + data() + chunk("tlbl", QByteArray(9000, 'x'))) << 2;
    QTest::newRow("NSF2, chunks after a large program")
        << nsfHeader(2, 0, 20000) + TuneData(20000) + labels + auth + nend() << 2;
}

// Read as a list reads it: 4 KiB at a time, or only the bytes asked for; the same answer as
// from the whole file, and no more reads than the layout needs.
void tst_NsfChunks::readsInSteps()
{
    QFETCH(QByteArray, file);
    QFETCH(int, reads);

    NsfChunkInfo whole;
    QCOMPARE(ReadNsfChunks(file, whole), NsfChunkError::None);
    for (const qint64 window : {qint64(4096), qint64(0)}) {
        NsfChunkReader reader;
        const qint64 first = window ? window : 128;
        NsfChunkReader::Step step = reader.start(file.constData(), qMin(first, qint64(file.size())), file.size());
        int count = 1;
        while (step == NsfChunkReader::Step::NeedBytes && count < 50) {
            const qint64 offset = reader.wantedOffset();
            QVERIFY(reader.wantedSize() > 0);
            QVERIFY(offset + reader.wantedSize() <= file.size());
            const qint64 size = qMin(qMax(window, reader.wantedSize()), file.size() - offset);
            step = reader.more(file.constData() + offset, size);
            ++count;
        }
        QCOMPARE(step, NsfChunkReader::Step::Done);
        if (window)
            QCOMPARE(count, reads);
        const NsfChunkInfo &got = reader.info();
        QCOMPARE(got.Form, whole.Form);
        QCOMPARE(got.Info.Title, whole.Info.Title);
        QCOMPARE(got.Info.Artist, whole.Info.Artist);
        QCOMPARE(got.Info.Copyright, whole.Info.Copyright);
        QCOMPARE(got.Info.SongCount, whole.Info.SongCount);
        QCOMPARE(got.Info.ChipFlags, whole.Info.ChipFlags);
        QCOMPARE(got.SongTitles, whole.SongTitles);
        QCOMPARE(got.HasAuth, whole.HasAuth);
    }
}

void tst_NsfChunks::shortRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("headerCut"); // else the chunks after the first 4 KiB
    QTest::addColumn<NsfChunkReader::Step>("step");
    QTest::addColumn<NsfChunkError>("error");

    const QByteArray tail = chunk("auth", texts({"A", "B", "C"})) + nend();
    QTest::newRow("NSF header") << nsfHeader(1, 0, 0) + Program << true << NsfChunkReader::Step::Refused
                                << NsfChunkError::NotNsf;
    QTest::newRow("NSFe chunks") << nsfe(info(0, 1) + chunk("DATA", TuneData(5000)) + tail) << false
                                 << NsfChunkReader::Step::Refused << NsfChunkError::ChunkPastEnd;
    QTest::newRow("NSF2 chunks") << nsfHeader(2, 0, 5000) + TuneData(5000) + tail << false
                                 << NsfChunkReader::Step::Refused << NsfChunkError::ChunkPastEnd;
    // Its chunks were never promised: the header stands.
    QTest::newRow("version 1 chunks") << nsfHeader(1, 0, 5000) + TuneData(5000) + tail << false
                                      << NsfChunkReader::Step::Done << NsfChunkError::None;
}

// The file got shorter between the look at its size and the read: a read that gives fewer
// bytes than asked ends the reading instead of asking again.
void tst_NsfChunks::shortRead()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, headerCut);
    QFETCH(NsfChunkReader::Step, step);
    QFETCH(NsfChunkError, error);

    NsfChunkReader reader;
    NsfChunkReader::Step got = reader.start(file.constData(), 64, file.size());
    QCOMPARE(got, NsfChunkReader::Step::NeedBytes);
    QCOMPARE(reader.wantedOffset(), qint64(0));
    if (!headerCut) {
        got = reader.more(file.constData(), 4096);
        QCOMPARE(got, NsfChunkReader::Step::NeedBytes);
        QVERIFY(reader.wantedOffset() > 4096);
    }
    got = reader.more(file.constData() + reader.wantedOffset(), reader.wantedSize() - 1);
    QCOMPARE(got, step);
    QCOMPARE(reader.error(), error);
}

void tst_NsfChunks::textLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inChunks"); // the problem, or empty
    QTest::addColumn<QString>("inHeader");

    const QString ok;
    const QString tooLongForHeader = QStringLiteral("has 33 characters; the header holds at most 32");
    QTest::newRow("empty") << QString() << ok << ok;
    QTest::newRow("255 bytes") << QString(255, QLatin1Char('x')) << ok
                               << QStringLiteral("has 255 characters; the header holds at most 32");
    QTest::newRow("256 bytes") << QString(256, QLatin1Char('x'))
                               << QStringLiteral("has 256 bytes in UTF-8; the file holds at most 255")
                               << QStringLiteral("has 256 characters; the header holds at most 32");
    QTest::newRow("85 euro signs, 255 bytes")
        << QString(85, QChar(0x20AC)) << ok << QStringLiteral("has 85 characters; the header holds at most 32");
    QTest::newRow("86 euro signs, 258 bytes")
        << QString(86, QChar(0x20AC)) << QStringLiteral("has 258 bytes in UTF-8; the file holds at most 255")
        << QStringLiteral("has 86 characters; the header holds at most 32");
    QTest::newRow("tab") << QStringLiteral("A\tB")
                         << QStringLiteral("holds a control character (U+0009), which the file cannot hold") << ok;
    QTest::newRow("delete") << QStringLiteral("A\x7F")
                            << QStringLiteral("holds a control character (U+007F), which the file cannot hold") << ok;
    QTest::newRow("C1 control is a character like others") << QStringLiteral("\u0081") << ok << ok;
    QTest::newRow("note and emoji") << QStringLiteral("♪ \U0001F3B5") << ok
                                    << QStringLiteral("holds '♪' (U+266A), which the header's code page "
                                                      "(Windows-1252) cannot hold");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800))
                                    << QStringLiteral("holds half a character (U+D800), which UTF-8 cannot hold")
                                    << QStringLiteral("holds '\uFFFD' (U+FFFD), which the header's code page "
                                                      "(Windows-1252) cannot hold");
    QTest::newRow("33 characters") << QString(33, QLatin1Char('y')) << ok << tooLongForHeader;
}

void tst_NsfChunks::textLimits()
{
    QFETCH(QString, text);
    QFETCH(QString, inChunks);
    QFETCH(QString, inHeader);

    QCOMPARE(ChunkTextProblem(text), inChunks);
    NsfChunkInfo nsfe;
    nsfe.Form = NsfForm::Nsfe;
    NsfChunkInfo nsf2WithAuth;
    nsf2WithAuth.Form = NsfForm::Nsf2;
    nsf2WithAuth.HasAuth = true;
    NsfChunkInfo nsf2;
    nsf2.Form = NsfForm::Nsf2;
    QCOMPARE(TextProblem(nsfe, text), inChunks);
    QCOMPARE(TextProblem(nsf2WithAuth, text), inChunks);
    QCOMPARE(TextProblem(nsf2, text), inHeader);
    QCOMPARE(TextProblem(NsfChunkInfo(), text), inHeader);
}

void tst_NsfChunks::headerFieldBesideAuth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");

    const QString letters32 = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");
    QTest::newRow("short") << QStringLiteral("Abc") << Field("Abc");
    QTest::newRow("32 characters of the code page, as the header writer stores them")
        << letters32 << letters32.toLatin1();
    QTest::newRow("33 characters: 31 and a NUL")
        << letters32 + QLatin1Char('6') << Field(letters32.toLatin1().left(31));
    QTest::newRow("code page characters") << QStringLiteral("Café © €") << Field("Caf\xE9 \xA9 \x80");
    QTest::newRow("outside the code page") << QStringLiteral("Pokémon ♪") << Field("Pok\xE9mon ?");
    QTest::newRow("emoji is one character") << QStringLiteral("A\U0001F3B5B") << Field("A?B");
    QTest::newRow("long text outside the code page")
        << QStringLiteral("Ōkami no Uta: the long Japanese title") << Field("?kami no Uta: the long Japanese");
}

void tst_NsfChunks::headerFieldBesideAuth()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QCOMPARE(HeaderFieldBesideAuth(text).toHex(' '), field.toHex(' '));
}

void tst_NsfChunks::rewrites_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("given");      // title, artist, copyright; a null text is not given
    QTest::addColumn<QList<QByteArray>>("auth"); // the three texts the written auth holds
    QTest::addColumn<QByteArray>("rest");        // what follows them in it

    const QString none;
    const QStringList all{"New game", "New artist", "New copyright"};
    const QList<QByteArray> allBytes{"New game", "New artist", "New copyright"};
    const QByteArray ripped = texts({"Old game", "Old artist", "Old copyright", "The Ripper"});
    const QByteArray labels = chunk("tlbl", texts({"One", "Two"}));
    const QByteArray time = chunk("time", le32(1000) + le32(2000));
    const QByteArray plst = chunk("plst", raw("\x01\x00"));

    QTest::newRow("NSFe: auth rewritten, ripper kept")
        << nsfe(info(0, 2) + chunk("auth", ripped) + data() + labels + time + plst + nend()) << all << allBytes
        << QByteArray("The Ripper\0", 11);
    QTest::newRow("NSFe: auth after DATA, extra text after the ripper kept, bytes after NEND kept")
        << nsfe(info(0, 2) + data() + chunk("auth", ripped + "Extra") + chunk("xtra", "x") + nend() + "tail") << all
        << allBytes << QByteArray("The Ripper\0Extra", 16);
    QTest::newRow("NSFe: no auth, made before DATA")
        << nsfe(info(0, 2) + chunk("BANK", QByteArray(8, '\0')) + data() + labels + nend()) << all << allBytes
        << QByteArray();
    QTest::newRow("NSFe: no auth, title only; the others unknown")
        << nsfe(info(0, 2) + data() + nend()) << QStringList{"Title", none, none}
        << QList<QByteArray>{"Title", "<?>", "<?>"} << QByteArray();
    QTest::newRow("NSFe: one text in auth, copyright given")
        << nsfe(info(0, 2) + chunk("auth", raw("Kept \xA9")) + data() + nend()) << QStringList{none, none, "(c)"}
        << QList<QByteArray>{"Kept \xA9", "<?>", "(c)"} << QByteArray();
    QTest::newRow("NSFe: texts not given keep their bytes")
        << nsfe(info(0, 2) + chunk("auth", texts({"Caf\xE9", "", "C", "R"})) + data() + nend())
        << QStringList{none, "Artist", none} << QList<QByteArray>{"Caf\xE9", "Artist", "C"} << QByteArray("R\0", 2);
    QTest::newRow("NSFe: UTF-8 texts of 255 bytes")
        << nsfe(info(0, 2) + data() + nend())
        << QStringList{"Pokémon ♪", QString(255, QLatin1Char('a')), QString(85, QChar(0x20AC))}
        << QList<QByteArray>{"Pok\xC3\xA9mon \xE2\x99\xAA", QByteArray(255, 'a'), QString(85, QChar(0x20AC)).toUtf8()}
        << QByteArray();
    QTest::newRow("NSFe: a second auth goes")
        << nsfe(info(0, 2) + chunk("auth", texts({"First"})) + data() + chunk("auth", texts({"Second"})) + nend())
        << all << allBytes << QByteArray();
    QTest::newRow("NSF2 with auth") << nsf2(labels + chunk("auth", ripped) + time + nend()) << all << allBytes
                                    << QByteArray("The Ripper\0", 11);
    QTest::newRow("NSF2 with auth, texts beyond the header's field")
        << nsf2(chunk("auth", ripped) + nend())
        << QStringList{"Ōkami no Uta: the long Japanese title", "Lena Voss ♪", "<?>"}
        << QList<QByteArray>{"\xC5\x8Ckami no Uta: the long Japanese title", "Lena Voss \xE2\x99\xAA", "<?>"}
        << QByteArray("The Ripper\0", 11);
    QTest::newRow("NSF version 1 with auth after the program, artist only")
        << nsf2(chunk("auth", texts({"G", "A"})), 1) << QStringList{none, "Artist", none}
        << QList<QByteArray>{"G", "Artist", "<?>"} << QByteArray();
}

// Through the files as the writer will: read whole, rewrite, put in place; then read back, and
// libgme opens the written file, plays it and shows the new texts.
void tst_NsfChunks::rewrites()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, given);
    QFETCH(QList<QByteArray>, auth);
    QFETCH(QByteArray, rest);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tune.nsfe"));
    QVERIFY(WriteBytes(path, file));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions permissions = QFile::permissions(path);

    NsfChunkInfo before;
    QCOMPARE(ReadNsfChunks(file, before), NsfChunkError::None);
    std::optional<QString> texts[3];
    for (int i = 0; i < 3; ++i) {
        if (!given.at(i).isNull())
            texts[i] = given.at(i);
    }
    const std::optional<FileSnapshot> read = ReadFileSnapshot(path);
    QVERIFY(read);
    QCOMPARE(read->Bytes, file);
    const NsfRewrite rewrite = RewriteNsfTexts(read->Bytes, texts[0], texts[1], texts[2]);
    QCOMPARE(rewrite.problem, QString());
    QCOMPARE(rewrite.kind, NsfRewrite::Kind::NewContents);
    QString why;
    QVERIFY2(ReplaceFileContents(path, *read, rewrite.contents, &why), qPrintable(why));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"tune.nsfe"});
    QCOMPARE(QFile::permissions(path), permissions);
    const QByteArray written = ReadBytes(path);
    QCOMPARE(written, rewrite.contents);

    // Read back: the texts players show, the rest as it was.
    NsfChunkInfo after;
    QCOMPARE(ReadNsfChunks(written, after), NsfChunkError::None);
    QCOMPARE(after.Form, before.Form);
    QVERIFY(after.HasAuth);
    QCOMPARE(after.Info.Title, decoded(auth.at(0)));
    QCOMPARE(after.Info.Artist, decoded(auth.at(1)));
    QCOMPARE(after.Info.Copyright, decoded(auth.at(2)));
    QCOMPARE(after.Info.SongCount, before.Info.SongCount);
    QCOMPARE(after.Info.ChipFlags, before.Info.ChipFlags);
    QCOMPARE(after.SongTitles, before.SongTitles);

    // One auth, where the first was or just before DATA; every other chunk as it was.
    const QList<Chunk> old = chunksOf(file, before.ChunksOffset);
    const QList<Chunk> now = chunksOf(written, after.ChunksOffset);
    QCOMPARE(names(withoutAuth(now)), names(withoutAuth(old)));
    const QList<Chunk> oldOthers = withoutAuth(old);
    const QList<Chunk> nowOthers = withoutAuth(now);
    for (qsizetype i = 0; i < oldOthers.size(); ++i)
        QCOMPARE(nowOthers.at(i).whole, oldOthers.at(i).whole);
    QCOMPARE(names(now).count(QStringLiteral("auth")), 1);
    qsizetype place = names(old).indexOf(QStringLiteral("auth"));
    if (place < 0)
        place = names(old).indexOf(QStringLiteral("DATA"));
    QCOMPARE(names(now).at(place), QStringLiteral("auth"));
    const QByteArray authBody = now.at(place).whole.mid(8);
    QCOMPARE(authBody, auth.at(0) + '\0' + auth.at(1) + '\0' + auth.at(2) + '\0' + rest);

    const qint64 start = before.ChunksOffset;
    if (before.Form == NsfForm::Nsfe) {
        QCOMPARE(written.left(start), file.left(start));
    } else {
        // The header's fields follow the texts given; every other byte before the chunks stays.
        QByteArray expected = file.left(start);
        for (int i = 0; i < 3; ++i) {
            if (texts[i])
                expected.replace(TitleOffset + i * FieldSize, FieldSize, HeaderFieldBesideAuth(*texts[i]));
        }
        QCOMPARE(written.left(start).toHex(' '), expected.toHex(' '));
    }

#ifdef QUORVIN_HAVE_GME
    Music_Emu *emu = nullptr;
    const char *error = gme_open_data(written.constData(), long(written.size()), &emu, 44100);
    QVERIFY2(!error && emu, error);
    const auto closeEmu = qScopeGuard([emu] { gme_delete(emu); });
    gme_info_t *shown = nullptr;
    error = gme_track_info(emu, &shown, 0);
    QVERIFY2(!error && shown, error);
    // libgme shows up to 255 bytes of an NSFe text, the header's fields of an NSF, and ignores
    // the chunks after an NSF program.
    QByteArray expected[3];
    for (int i = 0; i < 3; ++i) {
        expected[i] = before.Form == NsfForm::Nsfe
                          ? shownByPlayers(auth.at(i), 255)
                          : shownByPlayers(written.mid(TitleOffset + i * FieldSize, FieldSize), 32);
    }
    QCOMPARE(QByteArray(shown->game), expected[0]);
    QCOMPARE(QByteArray(shown->author), expected[1]);
    QCOMPARE(QByteArray(shown->copyright), expected[2]);
    if (before.Form == NsfForm::Nsfe && rest.startsWith("The Ripper"))
        QCOMPARE(QByteArray(shown->dumper), QByteArray("The Ripper"));
    gme_free_info(shown);
    error = gme_start_track(emu, 0);
    QVERIFY2(!error, error);
    short samples[2048];
    error = gme_play(emu, 2048, samples);
    QVERIFY2(!error, error);
#else
    QSKIP("Built without libgme: the written file was not opened with it");
#endif
}

void tst_NsfChunks::writesHeaderInPlace_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("problem");

    const int inPlace = int(NsfRewrite::Kind::HeaderInPlace);
    const int refused = int(NsfRewrite::Kind::Refused);
    const QByteArray withAuth = nsfe(info(0, 1) + chunk("auth", texts({"A", "B", "C"})) + data() + nend());
    QTest::newRow("NSF") << nsfHeader(1, 0, 0) + Program << QStringLiteral("T") << inPlace << QString();
    QTest::newRow("NSF2 without chunks") << nsf2(QByteArray()) << QStringLiteral("T") << inPlace << QString();
    QTest::newRow("NSF2, chunks without auth")
        << nsf2(chunk("tlbl", texts({"One"})) + nend()) << QStringLiteral("T") << inPlace << QString();
    QTest::newRow("unreadable") << nsfe(data() + nend()) << QStringLiteral("T") << refused
                                << QStringLiteral("an NSFe file without an INFO chunk");
    QTest::newRow("control character") << withAuth << QStringLiteral("A\nB") << refused
                                       << QStringLiteral("the title holds a control character (U+000A), which "
                                                         "the file cannot hold");
    QTest::newRow("too long") << withAuth << QString(256, QLatin1Char('x')) << refused
                              << QStringLiteral("the title has 256 bytes in UTF-8; the file holds at most 255");
}

// The other answers: write the header in place, or nothing.
void tst_NsfChunks::writesHeaderInPlace()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, title);
    QFETCH(int, kind);
    QFETCH(QString, problem);

    const NsfRewrite rewrite = RewriteNsfTexts(file, title, std::nullopt, std::nullopt);
    QCOMPARE(int(rewrite.kind), kind);
    QCOMPARE(rewrite.problem, problem);
    QVERIFY(rewrite.contents.isEmpty());
}

void tst_NsfChunks::replaceFails_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("read-only folder") << QStringLiteral("read-only folder");
    QTest::newRow("changed since it was read") << QStringLiteral("changed");
    QTest::newRow("moved aside, a copy of its bytes in its place") << QStringLiteral("replaced");
    QTest::newRow("removed") << QStringLiteral("removed");
    QTest::newRow("a folder in its place") << QStringLiteral("folder");
}

// A write that cannot be done leaves the folder exactly as it was, and says why.
void tst_NsfChunks::replaceFails()
{
#ifndef Q_OS_UNIX
    QSKIP("The file-system faults are made with POSIX calls");
#else
    QFETCH(QString, situation);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("tunes"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/tune.nsfe");
    const QByteArray original = nsfe(info(0, 1) + data() + nend());
    QVERIFY(WriteBytes(path, original));
    const std::optional<FileSnapshot> read = ReadFileSnapshot(path);
    QVERIFY(read);
    const NsfRewrite rewrite = RewriteNsfTexts(read->Bytes, QStringLiteral("New"), std::nullopt, std::nullopt);
    QCOMPARE(rewrite.kind, NsfRewrite::Kind::NewContents);

    const QByteArray rawFolder = QFile::encodeName(folder);
    const auto restore = qScopeGuard([&rawFolder] { ::chmod(rawFolder.constData(), 0755); });
    std::optional<FsFaults::ObeyPermissionBits> obey;
    if (situation == QLatin1String("read-only folder")) {
        QCOMPARE(::chmod(rawFolder.constData(), 0555), 0);
        obey.emplace();
        if (!obey->works())
            QSKIP("Running as root, which ignores permission bits, and unable to give that up");
    } else if (situation == QLatin1String("changed")) {
        QByteArray changed = original;
        changed[20] = 'x';
        QVERIFY(WriteBytes(path, changed));
    } else if (situation == QLatin1String("replaced")) {
        // Kept, so that the copy cannot get its inode.
        QVERIFY(QFile::rename(path, folder + QStringLiteral("/tune.old")));
        QVERIFY(WriteBytes(path, original));
    } else if (situation == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    } else if (situation == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }

    const FsFaults::Tree before = FsFaults::Scan(QFile::encodeName(dir.path()));
    QString why;
    QVERIFY(!ReplaceFileContents(path, *read, rewrite.contents, &why));
    obey.reset();
    qInfo("%s", qPrintable(why));
    QVERIFY(!why.isEmpty());
    const FsFaults::Tree after = FsFaults::Scan(QFile::encodeName(dir.path()));
    const QStringList differences = FsFaults::Differences(before, after);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
#endif
}

QTEST_GUILESS_MAIN(tst_NsfChunks)
#include "tst_nsfchunks.moc"
