#include "nsf/nsfinfo.h"
#include "nsf/nsfwriter.h"
#include "nsffixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace NsfFixture;

class tst_NsfWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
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

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Every entry of the temporary folder with its bytes, hidden ones and links included.
    QMap<QString, QByteArray> snapshot() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_NsfWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_NsfWriter::cleanup()
{
    m_dir.reset();
}

QMap<QString, QByteArray> tst_NsfWriter::snapshot() const
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo fi(entry);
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
    QTest::addColumn<QByteArray>("expected");

    const QString chars31 = QStringLiteral("abcdefghijklmnopqrstuvwxyz01234");
    const QString chars32 = chars31 + QLatin1Char('5');
    QTest::newRow("Abc") << QStringLiteral("Abc") << QByteArray("\x41\x62\x63") + QByteArray(29, '\0');
    QTest::newRow("31 characters and one NUL") << chars31 << chars31.toLatin1() + QByteArray(1, '\0');
    QTest::newRow("32 characters, no NUL") << chars32 << chars32.toLatin1();
    QTest::newRow("unknown mark") << QStringLiteral("<?>") << QByteArray("\x3C\x3F\x3E") + QByteArray(29, '\0');
    QTest::newRow("empty text, 32 NULs") << QString() << QByteArray(32, '\0');
    QTest::newRow("trailing spaces written as they are")
        << QStringLiteral("AB  ") << QByteArray("AB  ") + QByteArray(28, '\0');
    QTest::newRow("euro sign is 0x80") << QStringLiteral("\u20AC") << QByteArray("\x80") + QByteArray(31, '\0');
    QTest::newRow("code page characters")
        << QStringLiteral("\u0081\u201A\u008D\u008F\u0090\u009D\u0178\u00A0\u00E9\u00FF")
        << QByteArray("\x81\x82\x8D\x8F\x90\x9D\x9F\xA0\xE9\xFF") + QByteArray(22, '\0');
    QTest::newRow("32 code page characters") << QString(32, QChar(0x2122)) << QByteArray(32, '\x99');
    // clang-format on
}

// The record's numbers differ from the file's on purpose: the writer must not store them.
void tst_NsfWriter::writesOnlyTextFields()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(expected.size(), FieldSize);

    for (int field = 0; field < 3; ++field) {
        Header h;
        h.title = QByteArray(32, '\xEE');
        h.artist = QByteArray(32, '\xEE');
        h.copyright = QByteArray(32, '\xEE');
        h.songCount = 17;
        h.chipFlags = 0xA5;
        const QByteArray before = HeaderBytes(h) + TuneData(300);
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
        wanted.replace(TitleOffset, FieldSize, field == 0 ? expected : Field("T"));
        wanted.replace(ArtistOffset, FieldSize, field == 1 ? expected : Field("A"));
        wanted.replace(CopyrightOffset, FieldSize, field == 2 ? expected : Field("C"));
        const QByteArray after = ReadBytes(file);
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.left(TitleOffset), before.left(TitleOffset));
        QCOMPARE(after.mid(TextFieldsEnd), before.mid(TextFieldsEnd));
        QCOMPARE(after.mid(TitleOffset, 96).toHex(' '), wanted.mid(TitleOffset, 96).toHex(' '));
    }
}

void tst_NsfWriter::writesIntoShortestFile()
{
    const QString file = path(QStringLiteral("fields.nsf"));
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

void tst_NsfWriter::readsBackWhatItWrote()
{
    QFETCH(QString, written);
    QFETCH(QString, read);

    const QString file = path(QStringLiteral("round.nsf"));
    Header h;
    h.songCount = 21;
    h.chipFlags = 0x12;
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
    QCOMPARE(back.SongCount, qint16(21));
    QCOMPARE(back.ChipFlags, qint16(0x12));
}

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
    const QString chars33 = QString(33, QLatin1Char('x'));

    QTest::newRow("file deleted since it was listed") << "deleted" << t << a << c;
    QTest::newRow("listed name lower case, stored name capitalised") << "case" << t << a << c;
    QTest::newRow("signature gone") << "no signature" << t << a << c;
    QTest::newRow("shorter than the text fields, good signature") << "short" << t << a << c;
    QTest::newRow("only the signature") << "signature only" << t << a << c;
    QTest::newRow("folder at the path") << "folder" << t << a << c;
    QTest::newRow("hidden file") << "hidden" << t << a << c;
    QTest::newRow("dangling symbolic link") << "dangling link" << t << a << c;
    QTest::newRow("title outside the code page") << "file" << QStringLiteral("A\u0100") << a << c;
    QTest::newRow("artist outside the code page") << "file" << t << QStringLiteral("\u0080") << c;
    QTest::newRow("copyright outside the code page") << "file" << t << a << QStringLiteral("(c) \U0001F3B5");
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

    const QByteArray good = HeaderBytes(Header()) + TuneData(150);
    QString target = path(QStringLiteral("song.nsf"));
    if (situation == QLatin1String("file")) {
        QVERIFY(WriteBytes(target, good));
    } else if (situation == QLatin1String("deleted")) {
        QVERIFY(WriteBytes(target, good));
        QVERIFY(QFile::remove(target));
    } else if (situation == QLatin1String("case")) {
        QVERIFY(WriteBytes(path(QStringLiteral("Song.nsf")), good));
    } else if (situation == QLatin1String("no signature")) {
        Header h;
        h.signature = "NESX\x1A";
        QVERIFY(WriteNsf(target, h, TuneData(150)));
    } else if (situation == QLatin1String("short")) {
        QVERIFY(WriteBytes(target, good.left(TextFieldsEnd - 1)));
    } else if (situation == QLatin1String("signature only")) {
        QVERIFY(WriteBytes(target, good.left(5)));
    } else if (situation == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(target));
    } else if (situation == QLatin1String("hidden")) {
        target = path(QStringLiteral(".song.nsf"));
        QVERIFY(WriteBytes(target, good));
    } else if (situation == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(path(QStringLiteral("gone.nsf")), target));
    } else {
        QFAIL("unknown situation");
    }

    const QMap<QString, QByteArray> before = snapshot();
    NsfInfo info;
    info.Path = target;
    info.Title = title;
    info.Artist = artist;
    info.Copyright = copyright;
    QVERIFY(!WriteNsfTexts(info));
    QCOMPARE(snapshot(), before);
}

void tst_NsfWriter::refusesReadOnlyFile()
{
    if (RunningAsRoot())
        QSKIP("root writes files whatever their permissions");
    const QString file = path(QStringLiteral("song.nsf"));
    const QByteArray before = HeaderBytes(Header()) + TuneData(40);
    QVERIFY(WriteBytes(file, before));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    NsfInfo info;
    info.Path = file;
    info.Title = QStringLiteral("New title");
    QVERIFY(!WriteNsfTexts(info));
    QCOMPARE(ReadBytes(file), before);
}

void tst_NsfWriter::writesOnlyTheFieldsGiven_data()
{
    QTest::addColumn<QStringList>("given"); // title, artist, copyright; a null text is not given
    QTest::addColumn<bool>("written");
    const QString none;
    QTest::newRow("title alone") << QStringList{"New", none, none} << true;
    QTest::newRow("artist alone") << QStringList{none, "New", none} << true;
    QTest::newRow("title and copyright") << QStringList{"T", none, "C"} << true;
    QTest::newRow("all three") << QStringList{"T", "A", "C"} << true;
    QTest::newRow("none") << QStringList{none, none, none} << true;
    QTest::newRow("one refused: nothing written") << QStringList{"Fine", "\u0100", none} << false;
    QTest::newRow("too long: nothing written") << QStringList{none, "A", QString(33, QLatin1Char('x'))} << false;
}

// A field that is not given keeps its bytes, junk after its first NUL included.
void tst_NsfWriter::writesOnlyTheFieldsGiven()
{
    QFETCH(QStringList, given);
    QFETCH(bool, written);
    Header h;
    h.title = QByteArray("Old\0junk", 8);
    h.artist = "Old Artist   ";
    h.copyright = QByteArray(32, 'c');
    const QString file = path(QStringLiteral("a.nsf"));
    QVERIFY(WriteNsf(file, h, TuneData(80)));
    const QByteArray before = ReadBytes(file);

    std::optional<QString> texts[3];
    for (int i = 0; i < 3; ++i) {
        if (!given.at(i).isNull())
            texts[i] = given.at(i);
    }
    QCOMPARE(WriteNsfFields(file, texts[0], texts[1], texts[2]) == HeaderWriteError::None, written);

    QByteArray expected = before;
    const int offsets[3] = {TitleOffset, ArtistOffset, CopyrightOffset};
    for (int i = 0; i < 3 && written; ++i) {
        if (texts[i])
            expected.replace(offsets[i], FieldSize, Field(texts[i]->toLatin1()));
    }
    QCOMPARE(ReadBytes(file), expected);
}

void tst_NsfWriter::undoTakesBackOnlyWhatTheEditWrote_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("expected");
    QTest::newRow("nothing") << "nothing" << int(HeaderWriteError::None);
    QTest::newRow("a byte beyond the texts changed") << "tune" << int(HeaderWriteError::None);
    QTest::newRow("the title edited again elsewhere") << "title" << int(HeaderWriteError::Changed);
    QTest::newRow("replaced by a copy of itself") << "copy" << int(HeaderWriteError::Replaced);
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
    NativeFs::FileIdentity read;
    NsfInfo info;
    info.Path = file;
    QVERIFY(ReadNsfInfo(info, &read));

    HeaderEdit edit;
    QCOMPARE(WriteNsfFields(file, QStringLiteral("New"), std::nullopt, QStringLiteral("(C)"), read, &edit),
             HeaderWriteError::None);
    const QByteArray written = ReadBytes(file);
    QCOMPARE(edit.before, original.mid(TitleOffset, 96));
    QCOMPARE(edit.after, written.mid(TitleOffset, 96));

    QByteArray expectedBytes = original;
    if (meanwhile == QLatin1String("tune")) {
        QByteArray changed = written;
        changed[0x90] = char(changed.at(0x90) ^ 0x55);
        QVERIFY(WriteBytes(file, changed));
        expectedBytes[0x90] = changed.at(0x90);
    } else if (meanwhile == QLatin1String("title")) {
        QCOMPARE(WriteNsfFields(file, QStringLiteral("Elsewhere"), std::nullopt, std::nullopt),
                 HeaderWriteError::None);
        expectedBytes = ReadBytes(file);
    } else if (meanwhile == QLatin1String("copy")) {
        QVERIFY(WriteBytes(path(QStringLiteral("copy")), written));
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(path(QStringLiteral("copy")), file));
        expectedBytes = written;
    } else if (meanwhile == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(file));
        expectedBytes = QByteArray();
    }

    QCOMPARE(int(UndoHeaderEdit(edit)), expected);
    QCOMPARE(ReadBytes(file), expectedBytes);
}

QTEST_GUILESS_MAIN(tst_NsfWriter)
#include "tst_nsfwriter.moc"
