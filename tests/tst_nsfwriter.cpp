#include "nsf/nsfchunkedit.h"
#include "nsf/nsfinfo.h"
#include "nsf/nsfwriter.h"
#include "nsffixture.h"
#include "util/filerename.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include "fsfaults.h"
#endif
#ifdef QUORVIN_HAVE_GME
#include <gme/gme.h>
#endif

using namespace NsfFixture;

// Needed so that HeaderWriteError can be a QTest data column type and be read back with QFETCH in
// the failure and whole-file undo tests.
Q_DECLARE_METATYPE(HeaderWriteError)

class tst_NsfWriter : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each data row, so every row starts with an empty
    // folder.
    void init();
    // Runs after each row and removes that row's folder together with whatever the row left in it.
    void cleanup();

    void writesOnlyTextFields_data();
    void writesOnlyTextFields();
    void writesIntoShortestFile();
    void readsBackWhatItWrote_data();
    void readsBackWhatItWrote();
    void refuses_data();
    void refuses();
    void refusesReadOnlyFile();
    void writesOnlyTheFieldsGiven_data();
    void writesOnlyTheFieldsGiven();
    void undoTakesBackOnlyWhatTheEditWrote_data();
    void undoTakesBackOnlyWhatTheEditWrote();
    void writesTextsWhereFilesKeepThem_data();
    void writesTextsWhereFilesKeepThem();
    void limitsFollowTheFile_data();
    void limitsFollowTheFile();
    void failedWholeWriteLeavesFileAsItWas_data();
    void failedWholeWriteLeavesFileAsItWas();
    void undoPutsBackWholeFile_data();
    void undoPutsBackWholeFile();

private:
    // Joins a name onto the current row's temporary folder; only valid between init and cleanup,
    // while m_dir holds a folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Every entry of the temporary folder with its bytes, hidden ones and links included.
    QMap<QString, QByteArray> snapshot() const;

    // Owns the current row's folder; destroying it removes the folder from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_NsfWriter::init()
{
    // Rows reuse names such as song.nsf, so each row gets a new folder and never sees another
    // row's files.
    m_dir = std::make_unique<QTemporaryDir>();
    // Stops the row at once if the folder could not be created, since every path below depends on
    // it.
    QVERIFY(m_dir->isValid());
}

void tst_NsfWriter::cleanup()
{
    // Destroys the QTemporaryDir, which deletes its folder recursively because autoRemove is on by
    // default.
    m_dir.reset();
}

QMap<QString, QByteArray> tst_NsfWriter::snapshot() const
{
    QMap<QString, QByteArray> entries;
    // Hidden includes dot-files such as .song.nsf, and System includes broken symbolic links,
    // which the iterator would otherwise skip; Subdirectories makes it walk into folders such as
    // tunes.
    QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo fi(entry);
        // A link is recorded by its target so that a dangling link can be compared without being
        // followed, and a folder gets a fixed marker. Since keys are full paths, a new, removed or
        // renamed entry shows up as a changed key.
        QByteArray content = fi.isSymLink() ? "link to " + QFile::encodeName(fi.symLinkTarget())
                             : fi.isDir()   ? QByteArray("folder")
                                            : ReadBytes(entry);
        entries.insert(entry, content);
    }
    return entries;
}

void tst_NsfWriter::writesOnlyTextFields_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    // The exact 32 bytes the field must hold once the text is written.
    QTest::addColumn<QByteArray>("expected");

    // 31 characters leave room for one terminating NUL, while 32 fill the field with no NUL at
    // all.
    const QString chars31 = QStringLiteral("abcdefghijklmnopqrstuvwxyz01234");
    const QString chars32 = chars31 + QLatin1Char('5');
    // Short texts are padded with NULs up to the field size: 3 text bytes plus 29 NULs give 32.
    QTest::newRow("Abc") << QStringLiteral("Abc") << QByteArray("\x41\x62\x63") + QByteArray(29, '\0');
    QTest::newRow("31 characters and one NUL") << chars31 << chars31.toLatin1() + QByteArray(1, '\0');
    QTest::newRow("32 characters, no NUL") << chars32 << chars32.toLatin1();
    // The writer stores the <?> mark as three ordinary bytes and gives it no special meaning.
    QTest::newRow("unknown mark") << QStringLiteral("<?>") << QByteArray("\x3C\x3F\x3E") + QByteArray(29, '\0');
    QTest::newRow("empty text, 32 NULs") << QString() << QByteArray(32, '\0');
    QTest::newRow("trailing spaces written as they are")
        << QStringLiteral("AB  ") << QByteArray("AB  ") + QByteArray(28, '\0');
    // A character above U+00FF still becomes a single byte through the code page, so the field
    // holds 1 byte plus 31 NULs.
    QTest::newRow("euro sign is 0x80") << QStringLiteral("\u20AC") << QByteArray("\x80") + QByteArray(31, '\0');
    // Some characters keep their own value as a byte (U+0081, U+00E9, U+00FF), while others come
    // from elsewhere in Unicode, such as U+201A going to 0x82 and U+0178 going to 0x9F.
    QTest::newRow("code page characters")
        << QStringLiteral("\u0081\u201A\u008D\u008F\u0090\u009D\u0178\u00A0\u00E9\u00FF")
        << QByteArray("\x81\x82\x8D\x8F\x90\x9D\x9F\xA0\xE9\xFF") + QByteArray(22, '\0');
    // 32 characters from outside Latin-1, each mapped to one byte, fill the field exactly, with no
    // NUL.
    QTest::newRow("32 code page characters") << QString(32, QChar(0x2122)) << QByteArray(32, '\x99');
    // clang-format on
}

// The record's numbers differ from the file's on purpose: the writer must not store them.
void tst_NsfWriter::writesOnlyTextFields()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    // Guards against a badly written row: every expected value must be exactly one field long.
    QCOMPARE(expected.size(), FieldSize);

    for (int field = 0; field < 3; ++field) {
        Header h;
        // The fields are prefilled with 0xEE, so any byte the writer leaves alone, NUL padding
        // included, shows up in the hex comparison.
        h.title = QByteArray(32, '\xEE');
        h.artist = QByteArray(32, '\xEE');
        h.copyright = QByteArray(32, '\xEE');
        // These differ from the info's SongCount 1 and ChipFlags 0. The unchanged bytes outside
        // the fields prove the writer stored neither value.
        h.songCount = 17;
        h.chipFlags = 0xA5;
        const QByteArray before = HeaderBytes(h) + TuneData(300);
        // Each pass uses its own file, so one pass cannot see what another wrote.
        const QString file = path(QStringLiteral("w%1.nsf").arg(field));
        QVERIFY(WriteBytes(file, before));

        NsfInfo info;
        info.Path = file;
        info.Title = field == 0 ? text : QStringLiteral("T");
        info.Artist = field == 1 ? text : QStringLiteral("A");
        info.Copyright = field == 2 ? text : QStringLiteral("C");
        info.SongCount = 1;
        info.ChipFlags = 0;
        QVERIFY(WriteNsfTexts(info));

        QByteArray wanted = before;
        // The expected image is the file as it was, with only the three text fields swapped out.
        wanted.replace(TitleOffset, FieldSize, field == 0 ? expected : Field("T"));
        wanted.replace(ArtistOffset, FieldSize, field == 1 ? expected : Field("A"));
        wanted.replace(CopyrightOffset, FieldSize, field == 2 ? expected : Field("C"));
        const QByteArray after = ReadBytes(file);
        QCOMPARE(after.size(), before.size());
        // Three checks: the bytes before the title, every byte after the text fields, and the 96
        // field bytes (3 × 32), which are compared as hex so a failure prints readable bytes.
        QCOMPARE(after.left(TitleOffset), before.left(TitleOffset));
        QCOMPARE(after.mid(TextFieldsEnd), before.mid(TextFieldsEnd));
        QCOMPARE(after.mid(TitleOffset, 96).toHex(' '), wanted.mid(TitleOffset, 96).toHex(' '));
    }
}

void tst_NsfWriter::writesIntoShortestFile()
{
    const QString file = path(QStringLiteral("fields.nsf"));
    // A default header cut at TextFieldsEnd, so it carries no tune data at all.
    const QByteArray before = HeaderBytes(Header()).left(TextFieldsEnd);
    QVERIFY(WriteBytes(file, before));

    NsfInfo info;
    info.Path = file;
    info.Title = QString(32, QLatin1Char('t'));
    info.Artist = QString(32, QLatin1Char('a'));
    info.Copyright = QString(32, QLatin1Char('c'));
    QVERIFY(WriteNsfTexts(info));
    const QByteArray after = ReadBytes(file);
    QCOMPARE(after.size(), TextFieldsEnd);
    QCOMPARE(after.left(TitleOffset), before.left(TitleOffset));
    QCOMPARE(after.mid(TitleOffset), QByteArray(32, 't') + QByteArray(32, 'a') + QByteArray(32, 'c'));
}

// The second column is what the reader gives back. Trailing spaces are trimmed, while leading
// spaces and inner tabs are kept, so a text of only spaces reads back as empty.
void tst_NsfWriter::readsBackWhatItWrote_data()
{
    // clang-format off
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");

    QTest::newRow("plain") << QStringLiteral("Abc") << QStringLiteral("Abc");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("unknown mark") << QStringLiteral("<?>") << QStringLiteral("<?>");
    QTest::newRow("leading spaces kept") << QStringLiteral("  lead") << QStringLiteral("  lead");
    QTest::newRow("trailing spaces trimmed") << QStringLiteral("trail   ") << QStringLiteral("trail");
    QTest::newRow("only spaces") << QStringLiteral("    ") << QString();
    QTest::newRow("inner tab kept") << QStringLiteral("A\tB") << QStringLiteral("A\tB");
    QTest::newRow("32 characters") << QString(32, QLatin1Char('x')) << QString(32, QLatin1Char('x'));
    QTest::newRow("code page characters") << QStringLiteral("\u20AC\u0081\u017D\u009D\u00FF\u00E4")
        << QStringLiteral("\u20AC\u0081\u017D\u009D\u00FF\u00E4");
    // clang-format on
}

// Round trip: the writer stores the texts and ReadNsfInfo reads the whole record back.
void tst_NsfWriter::readsBackWhatItWrote()
{
    QFETCH(QString, written);
    QFETCH(QString, read);

    const QString file = path(QStringLiteral("round.nsf"));
    Header h;
    h.songCount = 21;
    h.chipFlags = 0x12;
    // The song count 21 and chip flags 0x12 live only in the header, so reading them back
    // unchanged shows the text write left them alone.
    QVERIFY(WriteNsf(file, h, TuneData(100)));

    NsfInfo info;
    info.Path = file;
    info.Title = written;
    info.Artist = written;
    info.Copyright = written;
    QVERIFY(WriteNsfTexts(info));

    NsfInfo back;
    back.Path = file;
    QVERIFY(ReadNsfInfo(back));
    QCOMPARE(back.Title, read);
    QCOMPARE(back.Artist, read);
    QCOMPARE(back.Copyright, read);
    // SongCount and ChipFlags are qint16, so the expected values are cast to match the QCOMPARE
    // types.
    QCOMPARE(back.SongCount, qint16(21));
    QCOMPARE(back.ChipFlags, qint16(0x12));
}

// The situation column picks how refuses sets up the file. In "file" rows the file is good and the
// refusal has to come from the texts.
void tst_NsfWriter::refuses_data()
{
    // clang-format off
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("copyright");

    const QString t = QStringLiteral("New title");
    const QString a = QStringLiteral("New artist");
    const QString c = QStringLiteral("New copyright");
    // One character over the 32-byte field.
    const QString chars33 = QString(33, QLatin1Char('x'));

    QTest::newRow("file deleted since it was listed") << "deleted" << t << a << c;
    // Only Song.nsf is created. The writer is given song.nsf and must refuse rather than write
    // into the capitalised file.
    QTest::newRow("listed name lower case, stored name capitalised") << "case" << t << a << c;
    QTest::newRow("signature gone") << "no signature" << t << a << c;
    QTest::newRow("shorter than the text fields, good signature") << "short" << t << a << c;
    QTest::newRow("only the signature") << "signature only" << t << a << c;
    QTest::newRow("folder at the path") << "folder" << t << a << c;
    QTest::newRow("hidden file") << "hidden" << t << a << c;
    QTest::newRow("dangling symbolic link") << "dangling link" << t << a << c;
    // U+0100 has no byte in the code page.
    QTest::newRow("title outside the code page") << "file" << QStringLiteral("A\u0100") << a << c;
    // Byte 0x80 stands for the euro sign, as writesOnlyTextFields shows, so U+0080 itself has no
    // byte and is refused.
    QTest::newRow("artist outside the code page") << "file" << t << QStringLiteral("\u0080") << c;
    // A character outside the Basic Multilingual Plane, stored as a surrogate pair in QString.
    QTest::newRow("copyright outside the code page") << "file" << t << a << QStringLiteral("(c) \U0001F3B5");
    // The replacement character is refused rather than written as some substitute byte.
    QTest::newRow("replacement character") << "file" << QStringLiteral("\uFFFD") << a << c;
    QTest::newRow("title of 33 characters") << "file" << chars33 << a << c;
    QTest::newRow("artist of 33 characters") << "file" << t << chars33 << c;
    QTest::newRow("copyright of 33 characters") << "file" << t << a << chars33;
    // clang-format on
}

// Every refusal leaves the folder exactly as it was: no byte changed, no file created.
void tst_NsfWriter::refuses()
{
    QFETCH(QString, situation);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, copyright);

    // A valid header followed by 150 bytes of tune data, the base for most situations.
    const QByteArray good = HeaderBytes(Header()) + TuneData(150);
    QString target = path(QStringLiteral("song.nsf"));
    if (situation == QLatin1String("file")) {
        QVERIFY(WriteBytes(target, good));
    } else if (situation == QLatin1String("deleted")) {
        QVERIFY(WriteBytes(target, good));
        // The file is created and then removed, so the path is well formed but names nothing.
        QVERIFY(QFile::remove(target));
    } else if (situation == QLatin1String("case")) {
        QVERIFY(WriteBytes(path(QStringLiteral("Song.nsf")), good));
    } else if (situation == QLatin1String("no signature")) {
        Header h;
        // A five-byte signature other than the fixture's default.
        h.signature = "NESX\x1A";
        QVERIFY(WriteNsf(target, h, TuneData(150)));
    } else if (situation == QLatin1String("short")) {
        QVERIFY(WriteBytes(target, good.left(TextFieldsEnd - 1)));
    } else if (situation == QLatin1String("signature only")) {
        // Keeps only the first five bytes, the length of the signature set above.
        QVERIFY(WriteBytes(target, good.left(5)));
    } else if (situation == QLatin1String("folder")) {
        // A directory takes the file's place at the path.
        QVERIFY(QDir().mkdir(target));
    } else if (situation == QLatin1String("hidden")) {
        // The target itself moves to the dot-file, so the writer is aimed at the hidden entry.
        target = path(QStringLiteral(".song.nsf"));
        QVERIFY(WriteBytes(target, good));
    } else if (situation == QLatin1String("dangling link")) {
        // Makes song.nsf a link to gone.nsf, which is never created.
        QVERIFY(QFile::link(path(QStringLiteral("gone.nsf")), target));
    } else {
        QFAIL("unknown situation");
    }

    // Taken after setup, so the comparison catches any changed byte, any added temporary file and
    // any removed entry.
    const QMap<QString, QByteArray> before = snapshot();
    NsfInfo info;
    info.Path = target;
    info.Title = title;
    info.Artist = artist;
    info.Copyright = copyright;
    // Each row must be refused; the comparison after it shows that nothing was touched.
    QVERIFY(!WriteNsfTexts(info));
    QCOMPARE(snapshot(), before);
}

void tst_NsfWriter::refusesReadOnlyFile()
{
    // Root can write a file whatever its permission bits say, so the refusal cannot be tested that
    // way.
    if (RunningAsRoot())
        QSKIP("root writes files whatever their permissions");
    const QString file = path(QStringLiteral("song.nsf"));
    const QByteArray before = HeaderBytes(Header()) + TuneData(40);
    QVERIFY(WriteBytes(file, before));
    // Removes every write bit and leaves only read permission.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    NsfInfo info;
    info.Path = file;
    info.Title = QStringLiteral("New title");
    // Only the title is set; the refusal must come from the permissions alone.
    QVERIFY(!WriteNsfTexts(info));
    QCOMPARE(ReadBytes(file), before);
}

// A null QString means the field is not given. An empty but non-null text would be given and would
// clear the field.
void tst_NsfWriter::writesOnlyTheFieldsGiven_data()
{
    QTest::addColumn<QStringList>("given"); // title, artist, copyright; a null text is not given
    QTest::addColumn<bool>("written");
    const QString none;
    QTest::newRow("title alone") << QStringList{"New", none, none} << true;
    QTest::newRow("artist alone") << QStringList{none, "New", none} << true;
    QTest::newRow("title and copyright") << QStringList{"T", none, "C"} << true;
    QTest::newRow("all three") << QStringList{"T", "A", "C"} << true;
    // Nothing given still counts as a successful write.
    QTest::newRow("none") << QStringList{none, none, none} << true;
    // U+0100 refuses the whole call, so the acceptable "Fine" title is not written either.
    QTest::newRow("one refused: nothing written") << QStringList{"Fine", "\u0100", none} << false;
    QTest::newRow("too long: nothing written") << QStringList{none, "A", QString(33, QLatin1Char('x'))} << false;
}

// A field that is not given keeps its bytes, junk after its first NUL included.
void tst_NsfWriter::writesOnlyTheFieldsGiven()
{
    QFETCH(QStringList, given);
    QFETCH(bool, written);
    Header h;
    // The title holds "Old", a NUL and then "junk"; the bytes after the NUL must survive whenever
    // the title is not given.
    h.title = QByteArray("Old\0junk", 8);
    // Trailing spaces stay as stored when the artist is not given.
    h.artist = "Old Artist   ";
    h.copyright = QByteArray(32, 'c');
    const QString file = path(QStringLiteral("a.nsf"));
    QVERIFY(WriteNsf(file, h, TuneData(80)));
    const QByteArray before = ReadBytes(file);

    // Entries whose text is null stay std::nullopt, which WriteNsfFields takes as "leave this
    // field".
    std::optional<QString> texts[3];
    for (int i = 0; i < 3; ++i) {
        if (!given.at(i).isNull())
            texts[i] = given.at(i);
    }
    // HeaderWriteError::None is the only result that counts as written.
    QCOMPARE(WriteNsfFields(file, texts[0], texts[1], texts[2]) == HeaderWriteError::None, written);

    QByteArray expected = before;
    const int offsets[3] = {TitleOffset, ArtistOffset, CopyrightOffset};
    // When the call was refused, the loop does not run, so the expected bytes stay those from
    // before.
    for (int i = 0; i < 3 && written; ++i) {
        // Only the fields that were given are replaced in the expected image.
        if (texts[i])
            expected.replace(offsets[i], FieldSize, Field(texts[i]->toLatin1()));
    }
    QCOMPARE(ReadBytes(file), expected);
}

void tst_NsfWriter::undoTakesBackOnlyWhatTheEditWrote_data()
{
    QTest::addColumn<QString>("meanwhile");
    // Kept as int so rows can be built without the metatype; the result is cast to int at the
    // comparison.
    QTest::addColumn<int>("expected");
    QTest::newRow("nothing") << "nothing" << int(HeaderWriteError::None);
    // A change outside the text fields does not block the undo, and the undo keeps that change.
    QTest::newRow("a byte beyond the texts changed") << "tune" << int(HeaderWriteError::None);
    // Changed: the text bytes no longer match what the edit wrote.
    QTest::newRow("the title edited again elsewhere") << "title" << int(HeaderWriteError::Changed);
    // Replaced: the bytes match, but the path now names a different file.
    QTest::newRow("replaced by a copy of itself") << "copy" << int(HeaderWriteError::Replaced);
    // Gone: nothing is at the path any more.
    QTest::newRow("deleted") << "deleted" << int(HeaderWriteError::Gone);
}

// An edit is taken back byte for byte, but only in the very file it wrote and only while the text
// fields still hold what it wrote; any other change since is left as it is.
void tst_NsfWriter::undoTakesBackOnlyWhatTheEditWrote()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, expected);
    Header h;
    h.title = QByteArray("Old\0junk", 8);
    h.artist = "Old Artist";
    const QString file = path(QStringLiteral("a.nsf"));
    QVERIFY(WriteNsf(file, h, TuneData(80)));
    const QByteArray original = ReadBytes(file);
    // Filled by ReadNsfInfo and passed to WriteNsfFields, which can then compare the file it
    // writes with the one that was read.
    NativeFs::FileIdentity read;
    NsfInfo info;
    info.Path = file;
    QVERIFY(ReadNsfInfo(info, &read));

    HeaderEdit edit;
    QCOMPARE(WriteNsfFields(file, QStringLiteral("New"), std::nullopt, QStringLiteral("(C)"), read, &edit),
             HeaderWriteError::None);
    const QByteArray written = ReadBytes(file);
    // before and after hold the 96-byte text block, starting at TitleOffset, as it was and as it
    // became.
    QCOMPARE(edit.before, original.mid(TitleOffset, 96));
    QCOMPARE(edit.after, written.mid(TitleOffset, 96));

    QByteArray expectedBytes = original;
    if (meanwhile == QLatin1String("tune")) {
        QByteArray changed = written;
        // 0x90 lies past the text block the edit recorded. XOR with 0x55 always changes the byte.
        changed[0x90] = char(changed.at(0x90) ^ 0x55);
        QVERIFY(WriteBytes(file, changed));
        // Undo puts back the original texts but keeps this one changed byte.
        expectedBytes[0x90] = changed.at(0x90);
    } else if (meanwhile == QLatin1String("title")) {
        // A second write changes the title, so the file now holds texts the edit did not write.
        // Undo must leave the file exactly as this write left it.
        QCOMPARE(WriteNsfFields(file, QStringLiteral("Elsewhere"), std::nullopt, std::nullopt),
                 HeaderWriteError::None);
        expectedBytes = ReadBytes(file);
    } else if (meanwhile == QLatin1String("copy")) {
        // The same bytes go into a new file, which is then renamed onto the path. The contents
        // match, but the file is no longer the one the edit wrote.
        QVERIFY(WriteBytes(path(QStringLiteral("copy")), written));
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(path(QStringLiteral("copy")), file));
        expectedBytes = written;
    } else if (meanwhile == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(file));
        // The comparison below expects ReadBytes to give an empty array for a missing file.
        expectedBytes = QByteArray();
    }

    // Compared as ints, to match the int column.
    QCOMPARE(int(UndoHeaderEdit(edit)), expected);
    QCOMPARE(ReadBytes(file), expectedBytes);
}

namespace {

// Turns a null text into "not given", while an empty non-null text stays given.
std::optional<QString> givenText(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// Permission bits the whole-file write must carry over to the new file.
const QFile::Permissions Bits = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;

} // namespace

// whole is true when the writer rewrote the entire file and false when it changed the header in
// place.
void tst_NsfWriter::writesTextsWhereFilesKeepThem_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("given"); // title, artist, copyright; a null text is not given
    QTest::addColumn<QStringList>("read");  // what the reader gives back
    QTest::addColumn<bool>("whole");        // rewritten whole, else in place
    // Game, author, copyright and ripper as libgme shows them; a null ripper is not looked at (libgme
    // may show the one of a file it opened before).
    QTest::addColumn<QList<QByteArray>>("shown");

    const QString none;
    const QByteArray titles = ChunkBytes("tlbl", Texts({"One", "Two"}));
    const QByteArray oldAuth = ChunkBytes("auth", Texts({"Old game", "Old artist", "Old copyright", "The Ripper"}));
    // Starts with U+014C, which the code page cannot hold, so a 32-byte header field cannot take
    // this text.
    const QString okami = QStringLiteral("\u014Ckami no Uta: the long Japanese title");
    // All three texts are given; the fourth auth text, the ripper, must survive.
    QTest::newRow("NSFe with auth: the ripper kept")
        << PlayableNsfe({"Old game", "Old artist", "Old copyright", "The Ripper"}, 0x04, 2, {"One", "Two"})
        << QStringList{"New game", "New artist", "New copyright"}
        << QStringList{"New game", "New artist", "New copyright"} << true
        << QList<QByteArray>{"New game", "New artist", "New copyright", "The Ripper"};
    // With no auth chunk, the reader gives <?> for the two texts not given, while libgme shows
    // them empty.
    QTest::newRow("NSFe without auth: the title alone, the others unknown")
        << PlayableNsfe({}, 0, 2, {"One", "Two"}) << QStringList{"Title", none, none}
        << QStringList{"Title", "<?>", "<?>"} << true << QList<QByteArray>{"Title", "", "", QByteArray()};
    // 255 bytes is the longest text an NSFe takes; limitsFollowTheFile refuses 256.
    QTest::newRow("NSFe: UTF-8 beyond the code page, 255 bytes")
        << PlayableNsfe({"A", "B", "C"}) << QStringList{okami + QStringLiteral(" \u266A"), QString(255, 'a'), none}
        << QStringList{okami + QStringLiteral(" \u266A"), QString(255, 'a'), "C"} << true
        << QList<QByteArray>{(okami + QStringLiteral(" \u266A")).toUtf8(), QByteArray(255, 'a'), "C", QByteArray()};
    // libgme shows an NSF2 file's header fields, which get what fits of the texts.
    QTest::newRow("NSF2 with auth: auth and the header's fields")
        << Nsf2(titles + oldAuth + NendChunk()) << QStringList{okami, "Lena Voss", none}
        << QStringList{okami, "Lena Voss", "Old copyright"} << true
        << QList<QByteArray>{"?kami no Uta: the long Japanese", "Lena Voss", "Header copyright", QByteArray()};
    // Only the program length at 0x7D-0x7F, past the 124 bytes of the plain header, says so.
    QTest::newRow("version 1 with auth after its program: auth and the header's fields")
        << Nsf2(titles + oldAuth + NendChunk(), 1) << QStringList{"New game", none, none}
        << QStringList{"New game", "Old artist", "Old copyright"} << true
        << QList<QByteArray>{"New game", "Header artist", "Header copyright", QByteArray()};
    // Without an auth chunk, the header fields are written in place and no chunk is added, so the
    // size stays the same and "auth" never appears.
    QTest::newRow("NSF2 whose chunks hold no auth: the header in place, no auth added")
        << Nsf2(titles + NendChunk()) << QStringList{"Plain", none, none}
        << QStringList{"Plain", "Header artist", "Header copyright"} << false
        << QList<QByteArray>{"Plain", "Header artist", "Header copyright", QByteArray()};
}

// Through the writer: the texts go where players and this program read them, the file keeps its
// permissions and no file is left beside it, and libgme opens it and shows the new texts.
void tst_NsfWriter::writesTextsWhereFilesKeepThem()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, given);
    QFETCH(QStringList, read);
    QFETCH(bool, whole);
    QFETCH(QList<QByteArray>, shown);
    const QString name = path(QStringLiteral("tune.nsfe"));
    QVERIFY(WriteBytes(name, file));
    // The bits are read back after they are set, and the file's actual permissions are what must
    // survive the write.
    QVERIFY(QFile::setPermissions(name, Bits));
    const QFile::Permissions permissions = QFile::permissions(name);
    NsfInfo before;
    before.Path = name;
    NsfDetails form;
    NativeFs::FileIdentity identity;
    // Records the file's identity and form before the write, for the write call and for later
    // comparisons.
    QVERIFY(ReadNsfInfo(before, &identity, &form));

    HeaderEdit edit;
    const std::optional<QString> texts[3] = {givenText(given.at(0)), givenText(given.at(1)), givenText(given.at(2))};
    // The identity from the read lets the writer check that it writes the file that was read.
    QCOMPARE(WriteNsfFields(name, texts[0], texts[1], texts[2], identity, &edit), HeaderWriteError::None);
    const QByteArray written = ReadBytes(name);
    QCOMPARE(edit.wholeFile, whole);
    QCOMPARE(edit.path, name);
    // The edit records the file that is at the path now, which for a whole rewrite is the new
    // file.
    QVERIFY(edit.file == EntryStateOf(name).file);
    if (whole) {
        // Only the stretch that changed is kept, and it gives back the file as it was.
        QCOMPARE(written.mid(edit.offset, edit.after.size()), edit.after);
        // Splicing edit.before back in place rebuilds the original: written is prefix + after +
        // suffix, so prefix + before + suffix must equal file.
        QCOMPARE(written.left(edit.offset) + edit.before + written.mid(edit.offset + edit.after.size()), file);
        // The edit keeps only the changed stretch, never a copy of the whole file.
        QVERIFY(edit.before.size() < file.size());
        // The bytes on disk are exactly what RewriteNsfTexts builds for the same texts.
        QCOMPARE(written, RewriteNsfTexts(file, texts[0], texts[1], texts[2]).contents);
    } else {
        // An in-place write keeps the size and adds no auth chunk.
        QCOMPARE(written.size(), file.size());
        QVERIFY(!written.contains("auth"));
    }
    QCOMPARE(QFile::permissions(name), permissions);
    // Only tune.nsfe is left, so no temporary or backup file remains beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"tune.nsfe"});

    NsfInfo after;
    after.Path = name;
    NsfDetails afterForm;
    // The identity is not needed here, so nullptr is passed.
    QVERIFY(ReadNsfInfo(after, nullptr, &afterForm));
    QCOMPARE(QStringList({after.Title, after.Artist, after.Copyright}), read);
    QCOMPARE(after.SongCount, before.SongCount);
    QCOMPARE(after.ChipFlags, before.ChipFlags);
    // The form and the track titles stay as they were read before the write.
    QCOMPARE(afterForm.Form, form.Form);
    QCOMPARE(afterForm.SongTitles, form.SongTitles);

#ifdef QUORVIN_HAVE_GME
    // Opens the written bytes from memory at a 44100 Hz sample rate.
    Music_Emu *emu = nullptr;
    const char *error = gme_open_data(written.constData(), long(written.size()), &emu, 44100);
    QVERIFY2(!error && emu, error);
    // The scope guards free the emulator and the info on every exit, including a failing QCOMPARE
    // that returns early.
    const auto closeEmu = qScopeGuard([emu] { gme_delete(emu); });
    gme_info_t *info = nullptr;
    // Reads the texts of track 0.
    error = gme_track_info(emu, &info, 0);
    QVERIFY2(!error && info, error);
    const auto freeInfo = qScopeGuard([info] { gme_free_info(info); });
    QCOMPARE(QByteArray(info->game), shown.at(0));
    QCOMPARE(QByteArray(info->author), shown.at(1));
    QCOMPARE(QByteArray(info->copyright), shown.at(2));
    // A null ripper is skipped, because libgme may still show the ripper of a file it opened
    // earlier.
    if (!shown.at(3).isNull())
        QCOMPARE(QByteArray(info->dumper), shown.at(3));
    // gme_start_track returns a null error on success.
    QVERIFY2(!gme_start_track(emu, 0), "the written file does not start playing");
#else
    QSKIP("Built without libgme: the written file was not opened with it");
#endif
}

// NSF and NSF2 without auth keep 32 code-page bytes and accept a tab. NSFe and NSF2 with auth take
// UTF-8 up to 255 bytes but refuse a tab or a line break.
void tst_NsfWriter::limitsFollowTheFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("written");

    const QByteArray nsf = HeaderBytes(Header()) + TuneData(200);
    const QByteArray nsfe = PlayableNsfe({"A", "B", "C"});
    const QByteArray nsf2Auth = Nsf2(ChunkBytes("auth", Texts({"A", "B", "C"})) + NendChunk());
    const QByteArray nsf2 = Nsf2(ChunkBytes("tlbl", Texts({"One"})) + NendChunk());
    const QString outside = QStringLiteral("\u014Ckami \u266A");
    const QString forty = QString(40, QLatin1Char('x'));
    const QString tab = QStringLiteral("A\tB");
    QTest::newRow("NSF: outside the code page") << nsf << outside << false;
    QTest::newRow("NSF2 without auth: outside the code page") << nsf2 << outside << false;
    QTest::newRow("NSFe: outside the code page") << nsfe << outside << true;
    QTest::newRow("NSF2 with auth: outside the code page") << nsf2Auth << outside << true;
    // 40 characters overflow a 32-byte NSF field but fit easily in NSFe.
    QTest::newRow("NSF: 40 characters") << nsf << forty << false;
    QTest::newRow("NSFe: 40 characters") << nsfe << forty << true;
    // Each é is two bytes in UTF-8, so 128 of them make 256 bytes, one over the limit.
    QTest::newRow("NSFe: 256 bytes") << nsfe << QString(128, QChar(0xE9)) << false;
    QTest::newRow("NSF2 with auth: 256 bytes") << nsf2Auth << QString(256, QLatin1Char('x')) << false;
    QTest::newRow("NSF: a tab, as the header writer always took") << nsf << tab << true;
    QTest::newRow("NSFe: a tab") << nsfe << tab << false;
    QTest::newRow("NSF2 with auth: a line break") << nsf2Auth << QStringLiteral("A\nB") << false;
}

// Each file takes what it can hold; a text it cannot hold writes nothing at all.
void tst_NsfWriter::limitsFollowTheFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, title);
    QFETCH(bool, written);
    const QString name = path(QStringLiteral("tune.nsf"));
    QVERIFY(WriteBytes(name, file));
    const QMap<QString, QByteArray> before = snapshot();

    HeaderEdit edit;
    // An empty FileIdentity is passed. Anything that cannot be held must come back as TextRefused.
    QCOMPARE(WriteNsfFields(name, title, std::nullopt, std::nullopt, {}, &edit),
             written ? HeaderWriteError::None : HeaderWriteError::TextRefused);
    // A refusal must leave the whole folder as it was, so there is nothing to read back.
    if (!written) {
        QCOMPARE(snapshot(), before);
        return;
    }
    NsfInfo back;
    back.Path = name;
    QVERIFY(ReadNsfInfo(back));
    QCOMPARE(back.Title, title);
}

// Each situation is set up in the test below and is paired with the error the write must report.
void tst_NsfWriter::failedWholeWriteLeavesFileAsItWas_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<HeaderWriteError>("error");
    QTest::newRow("read-only folder") << "read-only folder" << HeaderWriteError::FolderDenied;
    QTest::newRow("read-only file") << "read-only file" << HeaderWriteError::AccessDenied;
    QTest::newRow("replaced since it was read") << "replaced" << HeaderWriteError::Replaced;
    QTest::newRow("gone") << "gone" << HeaderWriteError::Gone;
}

// A whole-file write that cannot be done leaves every file of the folder as it was, and says why.
void tst_NsfWriter::failedWholeWriteLeavesFileAsItWas()
{
#ifndef Q_OS_UNIX
    // chmod and the FsFaults helpers are POSIX-only.
    QSKIP("The faults are made with POSIX calls");
#else
    QFETCH(QString, situation);
    QFETCH(HeaderWriteError, error);
    const QString folder = path(QStringLiteral("tunes"));
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + QStringLiteral("/tune.nsfe");
    // An NSFe, so the write rewrites the whole file.
    QVERIFY(WriteBytes(name, PlayableNsfe({"Old", "Old", "Old"})));
    NsfInfo info;
    info.Path = name;
    NativeFs::FileIdentity read;
    // The identity is taken before any fault is made, so the writer sees the file as it was first
    // read.
    QVERIFY(ReadNsfInfo(info, &read));

    const QByteArray rawFolder = QFile::encodeName(folder);
    const QByteArray rawName = QFile::encodeName(name);
    // Puts write permission back on every exit, so the folder can still be deleted in cleanup
    // after a failed row.
    const auto restore = qScopeGuard([&] {
        ::chmod(rawFolder.constData(), 0755);
        ::chmod(rawName.constData(), 0644);
    });
    // Built only for the read-only cases; works() tells whether permission bits will be obeyed
    // during the write.
    std::optional<FsFaults::ObeyPermissionBits> obey;
    if (situation.startsWith(QLatin1String("read-only"))) {
        // 0555 removes write permission from either the folder or the file, as the row asks.
        QCOMPARE(
            ::chmod(situation.endsWith(QLatin1String("folder")) ? rawFolder.constData() : rawName.constData(), 0555),
            0);
        obey.emplace();
        if (!obey->works())
            QSKIP("Running as root, which ignores permission bits, and unable to give that up");
    } else if (situation == QLatin1String("replaced")) {
        // The old file kept under another name, so that the copy cannot get its inode.
        QVERIFY(QFile::rename(name, folder + QStringLiteral("/tune.old")));
        // Same bytes under the same name, but a new file, so the identity from the read no longer
        // matches.
        QVERIFY(WriteBytes(name, PlayableNsfe({"Old", "Old", "Old"})));
    } else if (situation == QLatin1String("gone")) {
        QVERIFY(QFile::remove(name));
    }

    // Scans the whole temporary folder, so any leftover file in tunes or beside it counts as a
    // difference.
    const FsFaults::Tree before = FsFaults::Scan(QFile::encodeName(m_dir->path()));
    HeaderEdit edit;
    QCOMPARE(WriteNsfFields(name, QStringLiteral("New"), std::nullopt, std::nullopt, read, &edit), error);
    // Released right after the write, before the checks that follow.
    obey.reset();
    // Every error this test can produce has a text to show.
    QVERIFY(!HeaderWriteErrorText(error).isEmpty());
    // A failed write records no edit, so there is nothing to undo.
    QVERIFY(edit.path.isEmpty());
    const QStringList differences = FsFaults::Differences(before, FsFaults::Scan(QFile::encodeName(m_dir->path())));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
#endif
}

// A whole rewrite makes a new file, so a second edit shows up as Replaced, while a byte changed in
// place shows up as Changed.
void tst_NsfWriter::undoPutsBackWholeFile_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<HeaderWriteError>("expected");
    QTest::newRow("nothing") << "nothing" << HeaderWriteError::None;
    QTest::newRow("a byte of the tune changed in place") << "changed" << HeaderWriteError::Changed;
    QTest::newRow("the title edited again") << "edited" << HeaderWriteError::Replaced;
    QTest::newRow("replaced by a copy of itself") << "copy" << HeaderWriteError::Replaced;
    QTest::newRow("deleted") << "deleted" << HeaderWriteError::Gone;
    QTest::newRow("its folder made read-only") << "read-only folder" << HeaderWriteError::FolderDenied;
}

// An edit that rewrote a whole file is taken back whole, but only while the file is the very one
// it wrote and holds exactly what it wrote; anything else is left as it is.
void tst_NsfWriter::undoPutsBackWholeFile()
{
    QFETCH(QString, meanwhile);
    QFETCH(HeaderWriteError, expected);
    const QString folder = path(QStringLiteral("tunes"));
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + QStringLiteral("/tune.nsfe");
    // An auth chunk with a ripper and two track titles, so the rewrite has to carry those chunks
    // over.
    const QByteArray original = PlayableNsfe({"Old game", "Old artist", "Old copyright", "Ripper"}, 0, 2, {"A", "B"});
    QVERIFY(WriteBytes(name, original));
    QVERIFY(QFile::setPermissions(name, Bits));
    const QFile::Permissions permissions = QFile::permissions(name);
    HeaderEdit edit;
    // A longer title changes the file's size, which forces a whole-file rewrite.
    QCOMPARE(
        WriteNsfFields(name, QStringLiteral("A much longer new game title"), std::nullopt, std::nullopt, {}, &edit),
        HeaderWriteError::None);
    QVERIFY(edit.wholeFile);
    const QByteArray written = ReadBytes(name);
    QVERIFY(written.size() != original.size());

    QByteArray expectedBytes = original;
    const QByteArray rawFolder = QFile::encodeName(folder);
    // Restores write permission on the folder, so cleanup can remove it even if a check fails.
    const auto restore = qScopeGuard([&rawFolder] { ::chmod(rawFolder.constData(), 0755); });
    std::optional<FsFaults::ObeyPermissionBits> obey;
    if (meanwhile == QLatin1String("changed")) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites one byte 20 bytes before the end, in the same file, so the file is the one
        // the edit wrote but its bytes differ.
        QVERIFY(file.seek(written.size() - 20));
        QVERIFY(file.write("x", 1) == 1);
        file.close();
        expectedBytes = ReadBytes(name);
    } else if (meanwhile == QLatin1String("edited")) {
        // A second rewrite replaces the file, so the path names a file the edit did not write.
        QCOMPARE(WriteNsfFields(name, QStringLiteral("Elsewhere"), std::nullopt, std::nullopt), HeaderWriteError::None);
        expectedBytes = ReadBytes(name);
    } else if (meanwhile == QLatin1String("copy")) {
        // The written file is kept under another name, so the copy cannot reuse its inode.
        QVERIFY(QFile::rename(name, folder + QStringLiteral("/kept")));
        QVERIFY(WriteBytes(name, written));
        expectedBytes = written;
    } else if (meanwhile == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(name));
        expectedBytes = QByteArray();
    } else if (meanwhile == QLatin1String("read-only folder")) {
        QCOMPARE(::chmod(rawFolder.constData(), 0555), 0);
        obey.emplace();
        if (!obey->works())
            QSKIP("Running as root, which ignores permission bits, and unable to give that up");
        // The undo is refused, and the file stays as the edit wrote it.
        expectedBytes = written;
    }

    // Released only after the undo, which is the call that must meet the read-only folder.
    QCOMPARE(UndoHeaderEdit(edit), expected);
    obey.reset();
    QCOMPARE(ReadBytes(name), expectedBytes);
    // After a successful undo, the permissions are back and a second undo finds a file the edit
    // did not write.
    if (expected == HeaderWriteError::None) {
        QCOMPARE(QFile::permissions(name), permissions);
        // Taken back once: the file no longer holds what the edit wrote.
        QCOMPARE(UndoHeaderEdit(edit), HeaderWriteError::Replaced);
    }
}

// Supplies main with a QCoreApplication instead of a GUI application. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_NsfWriter)
#include "tst_nsfwriter.moc"
