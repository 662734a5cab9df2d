/*
 * Tests for reading NSF, NSFe and NSF2 chunks and for rewriting their texts. ReadNsfChunks parses
 * a whole file into NsfChunkInfo, and NsfChunkReader does the same from pieces it asks for by
 * offset and size. ChunkTextProblem and TextProblem word the limits a text breaks. RewriteNsfTexts
 * returns new contents, which ReplaceFileContents puts in place of a FileSnapshot read earlier.
 * Files are built in memory with the NsfFixture helpers; rewrites() reads each written file back
 * and compares it chunk by chunk, and, when built with libgme, opens and plays it.
 */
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

// One chunk as chunksOf cuts it. Keeping the whole bytes lets two files' chunks be compared byte
// for byte.
struct Chunk
{
    QByteArray name;
    QByteArray whole; // length, name and body
};

// The chunks of a file from offset on, the end marker and what follows it as one last entry.
QList<Chunk> chunksOf(const QByteArray &file, qint64 offset)
{
    QList<Chunk> list;
    // The loop stops when fewer than 8 bytes remain for a length and a name. A chunk whose body
    // runs past the end is still appended, cut short by mid.
    while (offset + 8 <= file.size()) {
        // The little-endian length counts the body only, so the next chunk starts 8 + length
        // further on: a body of 8 bytes at offset 16 puts the next chunk at 32.
        const qint64 length = qFromLittleEndian<quint32>(file.constData() + offset);
        const QByteArray name = file.mid(offset, 8).mid(4);
        // NEND ends the list. Its entry takes every byte after it as well, so bytes kept after
        // NEND are compared with it.
        if (name == "NEND") {
            list.append({name, file.mid(offset)});
            break;
        }
        list.append({name, file.mid(offset, 8 + length)});
        offset += 8 + length;
    }
    return list;
}

// Latin-1 names so that chunk orders can be compared as QStringLists.
QStringList names(const QList<Chunk> &list)
{
    QStringList out;
    for (const Chunk &c : list)
        out.append(QString::fromLatin1(c.name));
    return out;
}

// Drops every auth chunk, leaving the chunks a rewrite must carry over unchanged.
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
    // fromUtf8 replaces invalid sequences, so the round trip differs exactly when the bytes are
    // not valid UTF-8.
    if (utf8.toUtf8() == bytes)
        return utf8;
    QString text;
    // Each byte becomes one character through the fixture's Cp1252Char.
    for (const char c : bytes)
        text += Cp1252Char(static_cast<unsigned char>(c));
    return text;
}

// What libgme shows of a text: at most max bytes up to the first NUL; the unknown mark as nothing.
QByteArray shownByPlayers(const QByteArray &raw, int max)
{
    // The text is cut at the first NUL, or keeps all bytes if there is none, then cut to max
    // bytes. "<?>", the readers' mark for a text the file lacks (see reads_data), counts as
    // nothing.
    QByteArray text = raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0')).left(max);
    return text == "<?>" ? QByteArray() : text;
}

} // namespace

// These declarations let the three types serve as QTest columns and as QFETCH targets.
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

    // "<?>" is what the readers give for a text the file does not hold.
    const QStringList unknown{"<?>", "<?>", "<?>"};
    const QStringList header{"Header title", "Header artist", "Header copyright"};
    // Four NUL-ended texts. The fourth is the ripper, which is not among the three texts read.
    const QByteArray fourTexts = Texts({"Castle Quest", "K. Morrow", "1988 Kestrel", "Ripper"});
    const QByteArray labels = Texts({"Opening", "Boss", "Ending"});
    // Three 32-bit little-endian values, the last with every bit set.
    const QByteArray time = ChunkBytes("time", Le32(60000) + Le32(30000) + Le32(quint32(-1)));

    // InfoChunk(0x05, 3, 1) gives chip flags 5, 3 songs and starting song 1, as the expected
    // columns show. The other chunks are read in whatever order they follow INFO.
    QTest::newRow("NSFe: auth, tlbl, time, plst")
        << Nsfe(InfoChunk(0x05, 3, 1) + ChunkBytes("auth", fourTexts) + DataChunk() +
                ChunkBytes("plst", Raw("\x02\x00\x01")) + time + ChunkBytes("tlbl", labels) + NendChunk())
        << NsfForm::Nsfe << QStringList{"Castle Quest", "K. Morrow", "1988 Kestrel"} << 3 << 5 << 1
        << QStringList{"Opening", "Boss", "Ending"} << true;
    QTest::newRow("NSFe: no auth") << Nsfe(InfoChunk(0x20, 7) + DataChunk() + NendChunk()) << NsfForm::Nsfe << unknown
                                   << 7 << 0x20 << 0 << QStringList() << false;
    // Unknown chunks whose names begin in lower case or with a digit ("xtra", "mixe", "1abc") are
    // skipped without error. Auth is found after DATA as well as before it.
    QTest::newRow("NSFe: auth after DATA, unknown small chunks skipped")
        << Nsfe(InfoChunk(0, 2) + ChunkBytes("xtra", "xy") + DataChunk() + ChunkBytes("mixe", Raw("\x00\x01")) +
                ChunkBytes("auth", fourTexts) + ChunkBytes("1abc", "") + NendChunk())
        << NsfForm::Nsfe << QStringList{"Castle Quest", "K. Morrow", "1988 Kestrel"} << 2 << 0 << 0 << QStringList()
        << true;
    // Capital names the reader knows are accepted; compare "Zzzz" in refuses_data, which is
    // refused.
    QTest::newRow("NSFe: known capital chunks")
        << Nsfe(InfoChunk(0, 1) + ChunkBytes("BANK", QByteArray(8, '\0')) + ChunkBytes("RATE", "\x1A\x41") +
                ChunkBytes("VRC7", "") + DataChunk() + ChunkBytes("NSF2", Raw("\x00")) + NendChunk())
        << NsfForm::Nsfe << unknown << 1 << 0 << 0 << QStringList() << false;
    // Without NEND, chunks are read to the end of the file.
    QTest::newRow("NSFe: no NEND, read to the end")
        << Nsfe(InfoChunk(0, 1) + DataChunk() + ChunkBytes("auth", Texts({"A", "B", "C"}))) << NsfForm::Nsfe
        << QStringList{"A", "B", "C"} << 1 << 0 << 0 << QStringList() << true;
    // Once NEND is reached, the auth after it and the trailing bytes are not read.
    QTest::newRow("NSFe: nothing after NEND is read")
        << Nsfe(InfoChunk(0, 1) + DataChunk() + NendChunk() + ChunkBytes("auth", Texts({"A", "B", "C"})) + "ZZ")
        << NsfForm::Nsfe << unknown << 1 << 0 << 0 << QStringList() << false;
    QTest::newRow("auth: title only") << Nsfe(InfoChunk(0, 1) + ChunkBytes("auth", Texts({"Only"})) + DataChunk() +
                                              NendChunk())
                                      << NsfForm::Nsfe << QStringList{"Only", "<?>", "<?>"} << 1 << 0 << 0
                                      << QStringList() << true;
    // The last text may run to the chunk's end without a NUL.
    QTest::newRow("auth: two texts, the second without NUL")
        << Nsfe(InfoChunk(0, 1) + ChunkBytes("auth", Raw("Game\0Art")) + DataChunk() + NendChunk()) << NsfForm::Nsfe
        << QStringList{"Game", "Art", "<?>"} << 1 << 0 << 0 << QStringList() << true;
    // An empty auth leaves all three texts unknown, while three NULs give three empty texts:
    // absent and empty stay apart.
    QTest::newRow("auth: empty chunk") << Nsfe(InfoChunk(0, 1) + ChunkBytes("auth", "") + DataChunk() + NendChunk())
                                       << NsfForm::Nsfe << unknown << 1 << 0 << 0 << QStringList() << true;
    QTest::newRow("auth: empty texts read as empty")
        << Nsfe(InfoChunk(0, 1) + ChunkBytes("auth", QByteArray(3, '\0')) + DataChunk() + NendChunk()) << NsfForm::Nsfe
        << QStringList{"", "", ""} << 1 << 0 << 0 << QStringList() << true;
    // Each text is decoded on its own: valid UTF-8 as UTF-8, anything else as Windows-1252.
    QTest::newRow("texts: UTF-8, Windows-1252, each on its own")
        << Nsfe(InfoChunk(0, 1) +
                ChunkBytes("auth", Texts({"Pok\xC3\xA9mon \xE2\x99\xAA", "\xA9 1990 Caf\xE9", "\x80 5"})) +
                DataChunk() + NendChunk())
        << NsfForm::Nsfe << QStringList{"Pokémon ♪", "© 1990 Café", "€ 5"} << 1 << 0 << 0 << QStringList() << true;
    // A cut two-byte sequence and an overlong encoding are both invalid UTF-8, so they fall back
    // to Windows-1252 byte by byte.
    QTest::newRow("texts: cut UTF-8 and overlong UTF-8 read as Windows-1252")
        << Nsfe(InfoChunk(0, 1) + ChunkBytes("auth", Texts({"caf\xC3", "\xC0\xAF", "ok"})) + DataChunk() + NendChunk())
        << NsfForm::Nsfe << QStringList{"cafÃ", "À¯", "ok"} << 1 << 0 << 0 << QStringList() << true;
    // SongTitles holds only the labels present: three entries for four songs.
    QTest::newRow("tlbl: fewer labels than songs, one empty")
        << Nsfe(InfoChunk(0, 4) + DataChunk() + ChunkBytes("tlbl", Raw("One\0\0Three")) + NendChunk()) << NsfForm::Nsfe
        << unknown << 4 << 0 << 0 << QStringList{"One", "", "Three"} << false;

    QTest::newRow("NSF") << PlayableHeader(1, 0, 0) + SilentProgram() << NsfForm::Nsf << header << 4 << 0x10 << 1
                         << QStringList() << false;
    // A plain header with stray bytes at 0x7C-0x7F stays NsfForm::Nsf, and its texts come from the
    // header.
    QTest::newRow("NSF, old junk at 0x7C-0x7F")
        << HeaderBytes(Header()) + TuneData(300) << NsfForm::Nsf << QStringList{"Title", "Artist", "Copyright"} << 3
        << 0 << 198 << QStringList() << false;
    // A version 1 file whose program-length field points inside the file is still read as plain
    // NSF. The bytes after the program are not taken as chunks.
    QTest::newRow("NSF version 1, junk program length inside the file")
        << PlayableHeader(1, 0, 10) + SilentProgram() + "garbage!" << NsfForm::Nsf << header << 4 << 0x10 << 1
        << QStringList() << false;
    // 124 bytes are enough for a header; refuses_data refuses 123.
    QTest::newRow("NSF, 124 bytes") << PlayableHeader(1, 0, 0).left(124) << NsfForm::Nsf << header << 4 << 0x10 << 1
                                    << QStringList() << false;
    // A program length past the end leaves the form Nsf2 with the header's texts, not an error.
    QTest::newRow("NSF2, program longer than the file: the header alone")
        << PlayableHeader(2, 0, SilentProgram().size() + 1) + SilentProgram() << NsfForm::Nsf2 << header << 4 << 0x10
        << 1 << QStringList() << false;
    // Even with the flag named by this row set, nothing after the program is no error; the
    // header's texts stand.
    QTest::newRow("NSF2, a required chunk flagged, nothing after the program: the header alone")
        << PlayableHeader(2, 0x80, SilentProgram().size()) + SilentProgram() << NsfForm::Nsf2 << header << 4 << 0x10
        << 1 << QStringList() << false;
    QTest::newRow("NSF2 without chunks") << Nsf2(QByteArray()) << NsfForm::Nsf2 << header << 4 << 0x10 << 1
                                         << QStringList() << false;
    QTest::newRow("NSF2, chunks without auth: the header's texts")
        << Nsf2(ChunkBytes("tlbl", labels) + NendChunk()) << NsfForm::Nsf2 << header << 4 << 0x10 << 1
        << QStringList{"Opening", "Boss", "Ending"} << false;
    // An auth chunk's texts take the place of the header's.
    QTest::newRow("NSF2 with auth: auth's texts")
        << Nsf2(ChunkBytes("auth", fourTexts) + NendChunk()) << NsfForm::Nsf2
        << QStringList{"Castle Quest", "K. Morrow", "1988 Kestrel"} << 4 << 0x10 << 1 << QStringList() << true;
    // Texts missing from a short auth are unknown. They are not taken from the header.
    QTest::newRow("NSF2 with auth cut short, required chunk flag, RATE")
        << Nsf2(ChunkBytes("RATE", "\x1A\x41") + ChunkBytes("auth", Texts({"Short"})), 2, 0x80) << NsfForm::Nsf2
        << QStringList{"Short", "<?>", "<?>"} << 4 << 0x10 << 1 << QStringList() << true;
    // A version 1 header followed by chunks after the program is reported as NsfForm::Nsf2.
    QTest::newRow("NSF version 1 with chunks after the program")
        << Nsf2(ChunkBytes("auth", fourTexts) + NendChunk(), 1) << NsfForm::Nsf2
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
    // The returned error is checked first; the fields of read are checked only after a successful
    // parse.
    QCOMPARE(ReadNsfChunks(file, read), NsfChunkError::None);
    QCOMPARE(read.Form, form);
    QCOMPARE(QStringList({read.Info.Title, read.Info.Artist, read.Info.Copyright}), texts);
    QCOMPARE(int(read.Info.SongCount), songs);
    QCOMPARE(int(read.Info.ChipFlags), chips);
    QCOMPARE(read.StartingSong, startingSong);
    QCOMPARE(read.SongTitles, songTitles);
    QCOMPARE(read.HasAuth, hasAuth);
    // Parsing from bytes sets no path.
    QVERIFY(read.Info.Path.isEmpty());
}

void tst_NsfChunks::refuses_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<NsfChunkError>("error");

    const QByteArray good = InfoChunk(0, 1) + DataChunk();
    QTest::newRow("not NSF") << QByteArray("Hello, world") << NsfChunkError::NotNsf;
    // One byte short of the 124 that reads_data accepts.
    QTest::newRow("NSF header cut at 123 bytes") << PlayableHeader(1, 0, 0).left(123) << NsfChunkError::NotNsf;
    QTest::newRow("three bytes of NSFE") << QByteArray("NSF") << NsfChunkError::NotNsf;
    // The chunk's length says 3 body bytes, but left(10) keeps only 2 after its 8-byte length and
    // name, so the chunk runs past the end.
    QTest::newRow("NSFe: chunk past the end")
        << Nsfe(good + ChunkBytes("auth", "abc").left(10)) << NsfChunkError::ChunkPastEnd;
    QTest::newRow("NSFe: DATA past the end")
        << Nsfe(InfoChunk(0, 1) + DataChunk().chopped(1)) << NsfChunkError::ChunkPastEnd;
    // Three bytes cannot hold a chunk's length and name, and that too counts as past the end.
    QTest::newRow("NSFe: a chunk's length and name cut short")
        << Nsfe(good + Raw("\x00\x00\x00")) << NsfChunkError::ChunkPastEnd;
    // An INFO body of 8 bytes is too short. reads_data shows that the fixture's InfoChunk passes.
    QTest::newRow("NSFe: INFO of 8 bytes")
        << Nsfe(ChunkBytes("INFO", QByteArray(8, '\0')) + DataChunk() + NendChunk()) << NsfChunkError::ShortInfo;
    QTest::newRow("NSFe: no INFO") << Nsfe(DataChunk() + NendChunk()) << NsfChunkError::NoInfo;
    QTest::newRow("NSFe: no DATA") << Nsfe(InfoChunk(0, 1) + ChunkBytes("auth", Texts({"A"})) + NendChunk())
                                   << NsfChunkError::NoData;
    // DATA after NEND is never reached, so the file has no DATA.
    QTest::newRow("NSFe: DATA only after NEND")
        << Nsfe(InfoChunk(0, 1) + NendChunk() + DataChunk()) << NsfChunkError::NoData;
    // The signature alone is NSFe without INFO, not "not NSF".
    QTest::newRow("NSFe: only the signature") << QByteArray("NSFE") << NsfChunkError::NoInfo;
    // A name beginning with a capital marks a required chunk, so an unknown one is refused. The
    // lower-case "xtra" in reads_data is skipped instead.
    QTest::newRow("NSFe: unknown capital chunk")
        << Nsfe(good + ChunkBytes("Zzzz", "") + NendChunk()) << NsfChunkError::UnknownRequiredChunk;
    QTest::newRow("NSF2: chunk past the end")
        << Nsf2(ChunkBytes("auth", Texts({"A"})).chopped(1)) << NsfChunkError::ChunkPastEnd;
    QTest::newRow("NSF2: unknown capital chunk")
        << Nsf2(ChunkBytes("ABCD", "") + NendChunk()) << NsfChunkError::UnknownRequiredChunk;
    // These four names may not follow an NSF2 program.
    for (const char *name : {"INFO", "DATA", "BANK", "NSF2"}) {
        // INFO gets 10 body bytes, not the 8 that ShortInfo refuses, so the chunk's place is the
        // error.
        const QByteArray body = QByteArray(name) == "INFO" ? QByteArray(10, '\0') : QByteArray(8, '\0');
        QTest::addRow("NSF2: %s after the program", name)
            << Nsf2(ChunkBytes(name, body) + NendChunk()) << NsfChunkError::ChunkNotAfterProgram;
    }
}

// Every refusal, whole or read in steps from a prefix of 16 bytes.
void tst_NsfChunks::refuses()
{
    QFETCH(QByteArray, file);
    QFETCH(NsfChunkError, error);

    NsfChunkInfo read;
    QCOMPARE(ReadNsfChunks(file, read), error);
    // Every error must have a text to show.
    QVERIFY(!NsfChunkErrorText(error).isEmpty());

    NsfChunkReader reader;
    // The reader starts from at most 16 bytes and the file's full size, then asks for the rest
    // itself.
    NsfChunkReader::Step step = reader.start(file.constData(), qMin<qint64>(16, file.size()), file.size());
    // Each step feeds exactly the bytes asked for. The 20-call cap turns a reader that keeps
    // asking into a failed comparison instead of a hang.
    for (int calls = 0; step == NsfChunkReader::Step::NeedBytes && calls < 20; ++calls)
        step = reader.more(file.constData() + reader.wantedOffset(), reader.wantedSize());
    QCOMPARE(step, NsfChunkReader::Step::Refused);
    QCOMPARE(reader.error(), error);
}

void tst_NsfChunks::readsInSteps_data()
{
    QTest::addColumn<QByteArray>("file");
    // The count includes the first 4 KiB given to start().
    QTest::addColumn<int>("reads"); // with 4 KiB a read, the first included

    const QByteArray auth = ChunkBytes("auth", Texts({"Game", "Artist", "Copyright", "Ripper"}));
    const QByteArray labels = ChunkBytes("tlbl", Texts({"One", "Two"}));
    // The large DATA pushes every later chunk past the first 4 KiB, so one more read is needed.
    const QByteArray bigData = ChunkBytes("DATA", SilentProgram() + TuneData(20000, 7));
    QTest::newRow("NSF") << PlayableHeader(1, 0, 0) + SilentProgram() << 1;
    QTest::newRow("NSFe, all in the first 4 KiB")
        << Nsfe(InfoChunk(1, 2) + auth + DataChunk() + labels + NendChunk()) << 1;
    QTest::newRow("NSFe, auth after a large DATA")
        << Nsfe(InfoChunk(1, 2) + bigData + labels + auth + NendChunk()) << 2;
    // The 9000-byte tlbl is larger than a 4 KiB window, so the second read takes the size asked
    // for in one go.
    QTest::newRow("NSFe, large tlbl") << Nsfe(InfoChunk(1, 2) + DataChunk() + ChunkBytes("tlbl", QByteArray(9000, 'x')))
                                      << 2;
    QTest::newRow("NSF2, chunks after a large program")
        << PlayableHeader(2, 0, 20000) + TuneData(20000) + labels + auth + NendChunk() << 2;
}

// Read as a list reads it: 4 KiB at a time, or only the bytes asked for; the same answer as
// from the whole file, and no more reads than the layout needs.
void tst_NsfChunks::readsInSteps()
{
    QFETCH(QByteArray, file);
    QFETCH(int, reads);

    NsfChunkInfo whole;
    QCOMPARE(ReadNsfChunks(file, whole), NsfChunkError::None);
    // The 4096 window reads as a list reads. Window 0 gives only what the reader asks for and
    // checks that the reader does not rely on extra bytes.
    for (const qint64 window : {qint64(4096), qint64(0)}) {
        NsfChunkReader reader;
        // With window 0 the reader starts from 128 bytes.
        const qint64 first = window ? window : 128;
        NsfChunkReader::Step step = reader.start(file.constData(), qMin(first, qint64(file.size())), file.size());
        int count = 1;
        while (step == NsfChunkReader::Step::NeedBytes && count < 50) {
            const qint64 offset = reader.wantedOffset();
            // Each request must be non-empty and lie inside the file.
            QVERIFY(reader.wantedSize() > 0);
            QVERIFY(offset + reader.wantedSize() <= file.size());
            // A read is at least the window and at least the size asked for, and never goes past
            // the end. For example, 100 bytes asked at offset 10000 of a 12000-byte file reads
            // min(max(4096, 100), 2000) = 2000.
            const qint64 size = qMin(qMax(window, reader.wantedSize()), file.size() - offset);
            step = reader.more(file.constData() + offset, size);
            ++count;
        }
        QCOMPARE(step, NsfChunkReader::Step::Done);
        // The read count is checked only for the 4 KiB window; the reads in the window-0 pass are
        // sized by the reader's own requests.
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
    // When true, the short read falls on the header itself; otherwise it falls on the chunks asked
    // for after the first 4 KiB.
    QTest::addColumn<bool>("headerCut"); // else the chunks after the first 4 KiB
    QTest::addColumn<NsfChunkReader::Step>("step");
    QTest::addColumn<NsfChunkError>("error");

    const QByteArray tail = ChunkBytes("auth", Texts({"A", "B", "C"})) + NendChunk();
    QTest::newRow("NSF header") << PlayableHeader(1, 0, 0) + SilentProgram() << true << NsfChunkReader::Step::Refused
                                << NsfChunkError::NotNsf;
    // 5000 bytes of DATA place the auth beyond the first 4 KiB.
    QTest::newRow("NSFe chunks") << Nsfe(InfoChunk(0, 1) + ChunkBytes("DATA", TuneData(5000)) + tail) << false
                                 << NsfChunkReader::Step::Refused << NsfChunkError::ChunkPastEnd;
    QTest::newRow("NSF2 chunks") << PlayableHeader(2, 0, 5000) + TuneData(5000) + tail << false
                                 << NsfChunkReader::Step::Refused << NsfChunkError::ChunkPastEnd;
    // Its chunks were never promised: the header stands.
    QTest::newRow("version 1 chunks") << PlayableHeader(1, 0, 5000) + TuneData(5000) + tail << false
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
    // 64 bytes cannot hold the header, so the reader asks again from offset 0.
    NsfChunkReader::Step got = reader.start(file.constData(), 64, file.size());
    QCOMPARE(got, NsfChunkReader::Step::NeedBytes);
    QCOMPARE(reader.wantedOffset(), qint64(0));
    if (!headerCut) {
        // After the first 4 KiB the reader wants chunks lying further on.
        got = reader.more(file.constData(), 4096);
        QCOMPARE(got, NsfChunkReader::Step::NeedBytes);
        QVERIFY(reader.wantedOffset() > 4096);
    }
    // Giving one byte fewer than asked stands for a file that shrank. The reader must end with the
    // row's step, not ask again.
    got = reader.more(file.constData() + reader.wantedOffset(), reader.wantedSize() - 1);
    QCOMPARE(got, step);
    QCOMPARE(reader.error(), error);
}

void tst_NsfChunks::textLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inChunks"); // the problem, or empty
    QTest::addColumn<QString>("inHeader");

    // A null text means no problem.
    const QString ok;
    const QString tooLongForHeader = QStringLiteral("has 33 characters; the header holds at most 32");
    QTest::newRow("empty") << QString() << ok << ok;
    // 255 bytes fit a chunk text, while the header field holds at most 32 characters.
    QTest::newRow("255 bytes") << QString(255, QLatin1Char('x')) << ok
                               << QStringLiteral("has 255 characters; the header holds at most 32");
    QTest::newRow("256 bytes") << QString(256, QLatin1Char('x'))
                               << QStringLiteral("has 256 bytes in UTF-8; the file holds at most 255")
                               << QStringLiteral("has 256 characters; the header holds at most 32");
    // The euro sign takes 3 bytes in UTF-8: 85 of them make 255 bytes and fit, and 86 make 258 and
    // do not.
    QTest::newRow("85 euro signs, 255 bytes")
        << QString(85, QChar(0x20AC)) << ok << QStringLiteral("has 85 characters; the header holds at most 32");
    QTest::newRow("86 euro signs, 258 bytes")
        << QString(86, QChar(0x20AC)) << QStringLiteral("has 258 bytes in UTF-8; the file holds at most 255")
        << QStringLiteral("has 86 characters; the header holds at most 32");
    // Control characters are refused for chunk texts, but the header check in this row lets them
    // pass.
    QTest::newRow("tab") << QStringLiteral("A\tB")
                         << QStringLiteral("holds a control character (U+0009), which the file cannot hold") << ok;
    QTest::newRow("delete") << QStringLiteral("A\x7F")
                            << QStringLiteral("holds a control character (U+007F), which the file cannot hold") << ok;
    // U+0081 passes both checks: only C0 controls and DEL are refused.
    QTest::newRow("C1 control is a character like others") << QStringLiteral("\u0081") << ok << ok;
    // Both characters are fine in UTF-8. The header check reports the first character outside
    // Windows-1252.
    QTest::newRow("note and emoji") << QStringLiteral("♪ \U0001F3B5") << ok
                                    << QStringLiteral("holds '♪' (U+266A), which the header's code page "
                                                      "(Windows-1252) cannot hold");
    // The chunk check refuses the lone surrogate as half a character. The header check sees U+FFFD
    // in its place.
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

    // ChunkTextProblem is checked directly, apart from TextProblem's choice of limits.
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
    // TextProblem uses chunk limits for NSFe and for NSF2 with auth, and header limits for NSF2
    // without auth and for a default NsfChunkInfo.
    QCOMPARE(TextProblem(nsf2, text), inHeader);
    QCOMPARE(TextProblem(NsfChunkInfo(), text), inHeader);
}

void tst_NsfChunks::headerFieldBesideAuth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");

    // Exactly 32 characters, a full header field.
    const QString letters32 = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");
    QTest::newRow("short") << QStringLiteral("Abc") << Field("Abc");
    // 32 characters fill the field with no NUL, which is why plain toLatin1 is expected rather
    // than Field.
    QTest::newRow("32 characters of the code page, as the header writer stores them")
        << letters32 << letters32.toLatin1();
    // One character more and the text is cut to 31 followed by a NUL: 32 fit exactly, 33 do not.
    QTest::newRow("33 characters: 31 and a NUL")
        << letters32 + QLatin1Char('6') << Field(letters32.toLatin1().left(31));
    QTest::newRow("code page characters") << QStringLiteral("Café © €") << Field("Caf\xE9 \xA9 \x80");
    // Each character outside Windows-1252 becomes '?'.
    QTest::newRow("outside the code page") << QStringLiteral("Pokémon ♪") << Field("Pok\xE9mon ?");
    // A surrogate pair becomes one '?', not two.
    QTest::newRow("emoji is one character") << QStringLiteral("A\U0001F3B5B") << Field("A?B");
    // The first character becomes '?' and the text is cut to 31 bytes: "?kami no Uta: the long
    // Japanese".
    QTest::newRow("long text outside the code page")
        << QStringLiteral("Ōkami no Uta: the long Japanese title") << Field("?kami no Uta: the long Japanese");
}

void tst_NsfChunks::headerFieldBesideAuth()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    // Compared as hex so a mismatch shows byte by byte.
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
    // The fourth text, the ripper, is not one of the three a rewrite replaces.
    const QByteArray ripped = Texts({"Old game", "Old artist", "Old copyright", "The Ripper"});
    const QByteArray labels = ChunkBytes("tlbl", Texts({"One", "Two"}));
    const QByteArray time = ChunkBytes("time", Le32(1000) + Le32(2000));
    const QByteArray plst = ChunkBytes("plst", Raw("\x01\x00"));

    // The ripper's 11 bytes, NUL included, are carried over after the three new texts.
    QTest::newRow("NSFe: auth rewritten, ripper kept")
        << Nsfe(InfoChunk(0, 2) + ChunkBytes("auth", ripped) + DataChunk() + labels + time + plst + NendChunk()) << all
        << allBytes << QByteArray("The Ripper\0", 11);
    // Bytes after the ripper that end without a NUL are kept too: 10 + 1 + 5 = 16 bytes.
    QTest::newRow("NSFe: auth after DATA, extra text after the ripper kept, bytes after NEND kept")
        << Nsfe(InfoChunk(0, 2) + DataChunk() + ChunkBytes("auth", ripped + "Extra") + ChunkBytes("xtra", "x") +
                NendChunk() + "tail")
        << all << allBytes << QByteArray("The Ripper\0Extra", 16);
    // Without an old auth, the new one goes where DATA was, just before it (see the placement
    // check in rewrites).
    QTest::newRow("NSFe: no auth, made before DATA")
        << Nsfe(InfoChunk(0, 2) + ChunkBytes("BANK", QByteArray(8, '\0')) + DataChunk() + labels + NendChunk()) << all
        << allBytes << QByteArray();
    // Texts not given and not in the file are written as "<?>".
    QTest::newRow("NSFe: no auth, title only; the others unknown")
        << Nsfe(InfoChunk(0, 2) + DataChunk() + NendChunk()) << QStringList{"Title", none, none}
        << QList<QByteArray>{"Title", "<?>", "<?>"} << QByteArray();
    // The kept title is copied as its Windows-1252 bytes, not re-encoded as UTF-8.
    QTest::newRow("NSFe: one text in auth, copyright given")
        << Nsfe(InfoChunk(0, 2) + ChunkBytes("auth", Raw("Kept \xA9")) + DataChunk() + NendChunk())
        << QStringList{none, none, "(c)"} << QList<QByteArray>{"Kept \xA9", "<?>", "(c)"} << QByteArray();
    QTest::newRow("NSFe: texts not given keep their bytes")
        << Nsfe(InfoChunk(0, 2) + ChunkBytes("auth", Texts({"Caf\xE9", "", "C", "R"})) + DataChunk() + NendChunk())
        << QStringList{none, "Artist", none} << QList<QByteArray>{"Caf\xE9", "Artist", "C"} << QByteArray("R\0", 2);
    // Each of these is 255 bytes in UTF-8, the most a chunk text holds.
    QTest::newRow("NSFe: UTF-8 texts of 255 bytes")
        << Nsfe(InfoChunk(0, 2) + DataChunk() + NendChunk())
        << QStringList{"Pokémon ♪", QString(255, QLatin1Char('a')), QString(85, QChar(0x20AC))}
        << QList<QByteArray>{"Pok\xC3\xA9mon \xE2\x99\xAA", QByteArray(255, 'a'), QString(85, QChar(0x20AC)).toUtf8()}
        << QByteArray();
    // Both old auth chunks go; the result holds one, at the first one's place.
    QTest::newRow("NSFe: a second auth goes") << Nsfe(InfoChunk(0, 2) + ChunkBytes("auth", Texts({"First"})) +
                                                      DataChunk() + ChunkBytes("auth", Texts({"Second"})) + NendChunk())
                                              << all << allBytes << QByteArray();
    QTest::newRow("NSF2 with auth") << Nsf2(labels + ChunkBytes("auth", ripped) + time + NendChunk()) << all << allBytes
                                    << QByteArray("The Ripper\0", 11);
    // The auth gets the full UTF-8 texts, while the header fields get HeaderFieldBesideAuth's cut
    // Windows-1252 form (checked in rewrites).
    QTest::newRow("NSF2 with auth, texts beyond the header's field")
        << Nsf2(ChunkBytes("auth", ripped) + NendChunk())
        << QStringList{"Ōkami no Uta: the long Japanese title", "Lena Voss ♪", "<?>"}
        << QList<QByteArray>{"\xC5\x8Ckami no Uta: the long Japanese title", "Lena Voss \xE2\x99\xAA", "<?>"}
        << QByteArray("The Ripper\0", 11);
    // Version 1 with chunks after the program is rewritten like NSF2, and the texts not in the old
    // auth become "<?>".
    QTest::newRow("NSF version 1 with auth after the program, artist only")
        << Nsf2(ChunkBytes("auth", Texts({"G", "A"})), 1) << QStringList{none, "Artist", none}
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
    // An unusual mode, so that 1076 shows the replace keeps the file's permissions.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions permissions = QFile::permissions(path);

    NsfChunkInfo before;
    QCOMPARE(ReadNsfChunks(file, before), NsfChunkError::None);
    // A null column becomes nullopt: that text is left as it is.
    std::optional<QString> texts[3];
    for (int i = 0; i < 3; ++i) {
        if (!given.at(i).isNull())
            texts[i] = given.at(i);
    }
    // The snapshot is what ReplaceFileContents later checks the file against (see replaceFails,
    // "changed").
    const std::optional<FileSnapshot> read = ReadFileSnapshot(path);
    QVERIFY(read);
    QCOMPARE(read->Bytes, file);
    const NsfRewrite rewrite = RewriteNsfTexts(read->Bytes, texts[0], texts[1], texts[2]);
    QCOMPARE(rewrite.problem, QString());
    QCOMPARE(rewrite.kind, NsfRewrite::Kind::NewContents);
    QString why;
    // why is filled only when the replace fails, and is shown then.
    QVERIFY2(ReplaceFileContents(path, *read, rewrite.contents, &why), qPrintable(why));
    // Only the file remains: no temporary or backup entry is left in the folder.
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
    // Expected texts are decoded the way the readers decode them, so UTF-8 and Windows-1252 rows
    // both compare.
    QCOMPARE(after.Info.Title, decoded(auth.at(0)));
    QCOMPARE(after.Info.Artist, decoded(auth.at(1)));
    QCOMPARE(after.Info.Copyright, decoded(auth.at(2)));
    QCOMPARE(after.Info.SongCount, before.Info.SongCount);
    QCOMPARE(after.Info.ChipFlags, before.Info.ChipFlags);
    QCOMPARE(after.SongTitles, before.SongTitles);

    // One auth, where the first was or just before DATA; every other chunk as it was.
    const QList<Chunk> old = chunksOf(file, before.ChunksOffset);
    const QList<Chunk> now = chunksOf(written, after.ChunksOffset);
    // Apart from auth, the names and their order match the old file, and each other chunk matches
    // byte for byte.
    QCOMPARE(names(withoutAuth(now)), names(withoutAuth(old)));
    const QList<Chunk> oldOthers = withoutAuth(old);
    const QList<Chunk> nowOthers = withoutAuth(now);
    for (qsizetype i = 0; i < oldOthers.size(); ++i)
        QCOMPARE(nowOthers.at(i).whole, oldOthers.at(i).whole);
    QCOMPARE(names(now).count(QStringLiteral("auth")), 1);
    // The new auth sits at the index of the old first auth, or else at DATA's old index. For
    // example, the list INFO, BANK, DATA, tlbl, NEND has no auth, so auth lands at 2 and DATA
    // moves to 3.
    qsizetype place = names(old).indexOf(QStringLiteral("auth"));
    if (place < 0)
        place = names(old).indexOf(QStringLiteral("DATA"));
    QCOMPARE(names(now).at(place), QStringLiteral("auth"));
    // The body follows the 8 bytes of length and name.
    const QByteArray authBody = now.at(place).whole.mid(8);
    // The three texts, each NUL-ended, then whatever the old auth held after them.
    QCOMPARE(authBody, auth.at(0) + '\0' + auth.at(1) + '\0' + auth.at(2) + '\0' + rest);

    const qint64 start = before.ChunksOffset;
    // In NSFe everything before the chunks is the signature and is never touched.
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
    // Opened from memory at a 44100 Hz sample rate.
    const char *error = gme_open_data(written.constData(), long(written.size()), &emu, 44100);
    QVERIFY2(!error && emu, error);
    // The guard frees the emulator on every exit, including a failed QVERIFY that returns early.
    const auto closeEmu = qScopeGuard([emu] { gme_delete(emu); });
    gme_info_t *shown = nullptr;
    error = gme_track_info(emu, &shown, 0);
    QVERIFY2(!error && shown, error);
    // libgme shows up to 255 bytes of an NSFe text, the header's fields of an NSF, and ignores
    // the chunks after an NSF program.
    QByteArray expected[3];
    for (int i = 0; i < 3; ++i) {
        // For NSFe, libgme shows the auth texts; for the other forms it shows the header's 32-byte
        // fields.
        expected[i] = before.Form == NsfForm::Nsfe
                          ? shownByPlayers(auth.at(i), 255)
                          : shownByPlayers(written.mid(TitleOffset + i * FieldSize, FieldSize), 32);
    }
    QCOMPARE(QByteArray(shown->game), expected[0]);
    QCOMPARE(QByteArray(shown->author), expected[1]);
    QCOMPARE(QByteArray(shown->copyright), expected[2]);
    // The dumper is checked only where an NSFe auth kept the ripper text.
    if (before.Form == NsfForm::Nsfe && rest.startsWith("The Ripper"))
        QCOMPARE(QByteArray(shown->dumper), QByteArray("The Ripper"));
    gme_free_info(shown);
    error = gme_start_track(emu, 0);
    QVERIFY2(!error, error);
    short samples[2048];
    // Playing 2048 samples without error shows the rewritten file still plays.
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
    const QByteArray withAuth =
        Nsfe(InfoChunk(0, 1) + ChunkBytes("auth", Texts({"A", "B", "C"})) + DataChunk() + NendChunk());
    // A file with no auth gets its header written in place; no new contents come back.
    QTest::newRow("NSF") << PlayableHeader(1, 0, 0) + SilentProgram() << QStringLiteral("T") << inPlace << QString();
    QTest::newRow("NSF2 without chunks") << Nsf2(QByteArray()) << QStringLiteral("T") << inPlace << QString();
    QTest::newRow("NSF2, chunks without auth")
        << Nsf2(ChunkBytes("tlbl", Texts({"One"})) + NendChunk()) << QStringLiteral("T") << inPlace << QString();
    // A file that cannot be read is refused with the reader's error text.
    QTest::newRow("unreadable") << Nsfe(DataChunk() + NendChunk()) << QStringLiteral("T") << refused
                                << QStringLiteral("an NSFe file without an INFO chunk");
    // The refusal names the field and the character's code point.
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
    // Neither answer carries new contents.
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
    const QByteArray original = Nsfe(InfoChunk(0, 1) + DataChunk() + NendChunk());
    QVERIFY(WriteBytes(path, original));
    const std::optional<FileSnapshot> read = ReadFileSnapshot(path);
    QVERIFY(read);
    const NsfRewrite rewrite = RewriteNsfTexts(read->Bytes, QStringLiteral("New"), std::nullopt, std::nullopt);
    QCOMPARE(rewrite.kind, NsfRewrite::Kind::NewContents);

    const QByteArray rawFolder = QFile::encodeName(folder);
    // Restores the folder's mode on every exit so QTemporaryDir can remove it, even after a skip
    // or a failed check.
    const auto restore = qScopeGuard([&rawFolder] { ::chmod(rawFolder.constData(), 0755); });
    std::optional<FsFaults::ObeyPermissionBits> obey;
    if (situation == QLatin1String("read-only folder")) {
        QCOMPARE(::chmod(rawFolder.constData(), 0555), 0);
        obey.emplace();
        // works() is false when the test runs as root and cannot stop ignoring permission bits.
        if (!obey->works())
            QSKIP("Running as root, which ignores permission bits, and unable to give that up");
    } else if (situation == QLatin1String("changed")) {
        QByteArray changed = original;
        // One byte changes and the size stays the same, so only the bytes differ from the
        // snapshot.
        changed[20] = 'x';
        QVERIFY(WriteBytes(path, changed));
    } else if (situation == QLatin1String("replaced")) {
        // Kept, so that the copy cannot get its inode.
        QVERIFY(QFile::rename(path, folder + QStringLiteral("/tune.old")));
        // Same bytes, but a new file in the old one's place.
        QVERIFY(WriteBytes(path, original));
    } else if (situation == QLatin1String("removed")) {
        QVERIFY(QFile::remove(path));
    } else if (situation == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    }

    // A scan of the whole temporary tree, taken after the situation is set up and before the
    // replace.
    const FsFaults::Tree before = FsFaults::Scan(QFile::encodeName(dir.path()));
    QString why;
    QVERIFY(!ReplaceFileContents(path, *read, rewrite.contents, &why));
    // The permission-bit mode ends before the second scan.
    obey.reset();
    // The reason is written to the test log so each situation's wording can be read.
    qInfo("%s", qPrintable(why));
    QVERIFY(!why.isEmpty());
    const FsFaults::Tree after = FsFaults::Scan(QFile::encodeName(dir.path()));
    const QStringList differences = FsFaults::Differences(before, after);
    // Every difference between the two scans is listed on failure.
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
#endif
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(tst_NsfChunks)
#include "tst_nsfchunks.moc"
