/*
 * Checks how file-name bytes become program text and how that text goes back to bytes, plus a
 * second table for the one-line display form. For each row the decoded text, the validity check
 * and HoldsUndecodableBytes must agree. Every path built from the text must either give back the
 * exact bytes or come out empty. The helper below lets rows write lone bytes as {hh}.
 */
#include "util/filenames.h"
#include "util/nativepath.h"

#include <QTest>

// Names are bytes; the program's paths are text. A name that is not UTF-8 must never turn into
// another file's name on the way back to the system.
namespace {

// The text of a name with each "{hh}" standing for the byte 0xhh that is not UTF-8.
QString undecodable(const char *pattern)
{
    const QString source = QString::fromUtf8(pattern);
    QString text;
    for (qsizetype i = 0; i < source.size(); ++i) {
        // A brace counts as a byte only when the closing brace sits exactly three places on, so a
        // stray "{" stays as typed. For "x{ff}.nsf", i is 1, "ff" gives 255, 0xDC00 + 255 is
        // U+DCFF, and i jumps to the closing brace before the loop steps past it.
        if (source.at(i) == QLatin1Char('{') && i + 3 < source.size() && source.at(i + 3) == QLatin1Char('}')) {
            text += QChar(char16_t(0xDC00 + source.mid(i + 1, 2).toUInt(nullptr, 16)));
            i += 3;
        } else {
            text += source.at(i);
        }
    }
    return text;
}

} // namespace

class tst_FileNames : public QObject
{
    Q_OBJECT

private slots:
    void decodesWithoutLosingBytes_data();
    void decodesWithoutLosingBytes();
    void showsEveryNameOnOneLine_data();
    void showsEveryNameOnOneLine();
};

void tst_FileNames::decodesWithoutLosingBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected"); // the text, with \uDCxx for each byte that is not UTF-8
    QTest::newRow("ASCII") << QByteArray("a.nsf") << true << QStringLiteral("a.nsf");
    QTest::newRow("UTF-8 letters") << QByteArray("\xc3\xa9t\xc3\xa9.nsf") << true << QStringLiteral("\u00e9t\u00e9.nsf");
    // A name that really holds U+FFFD is valid and decodes to itself, so that character can never
    // mark a byte the decoder could not read.
    QTest::newRow("the replacement character itself") << QByteArray("x\xef\xbf\xbd.nsf") << true
                                                      << QStringLiteral("x\ufffd.nsf");
    QTest::newRow("four-byte character") << QByteArray("\xf0\x9f\x8e\xb5.nsf") << true
                                         << QString::fromUcs4(U"\U0001F3B5.nsf");
    QTest::newRow("a lone byte 0xff") << QByteArray("x\xff.nsf") << false << undecodable("x{ff}.nsf");
    QTest::newRow("Latin-1 e acute") << QByteArray("\xe9t\xe9.nsf") << false << undecodable("{e9}t{e9}.nsf");
    QTest::newRow("cut short at the end") << QByteArray("a\xc3") << false << undecodable("a{c3}");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << false << undecodable("a{c0}{af}");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false << undecodable("{ed}{a0}{80}");
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false
                                   << undecodable("{f4}{90}{80}{80}");
}

void tst_FileNames::decodesWithoutLosingBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QString, expected);
    QCOMPARE(IsValidUtf8(bytes.constData(), bytes.size()), valid);
    const QString text = DecodeFileName(bytes.constData(), bytes.size());
    QCOMPARE(text, expected);
    QCOMPARE(HoldsUndecodableBytes(text), !valid);
    // Back to the system: the same bytes, or nothing at all.
    const NativeFs::Path native = NativePath(QStringLiteral("folder/") + text);
    // The folder prefix shows that only the name part carries the marks: valid text gives the
    // prefix plus the very same bytes.
    if (valid)
        QCOMPARE(QByteArray::fromStdString(native), QByteArray("folder/") + bytes);
    else
        QVERIFY(native.empty());
    QCOMPARE(QByteArray(NativeName(text).c_str()), valid ? bytes : QByteArray());
    // Negating both sides turns each into a plain truth value: a folder path must exist exactly
    // when the name is valid.
    QVERIFY(!NativeFolderPath(text) == !valid);
}

void tst_FileNames::showsEveryNameOnOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Castle Theme.nsf") << QStringLiteral("Castle Theme.nsf");
    QTest::newRow("letters beyond ASCII") << QStringLiteral("\u00e9\u20ac\u00a9") << QStringLiteral("\u00e9\u20ac\u00a9");
    QTest::newRow("line feed and tab") << QStringLiteral("a\nb\tc") << QStringLiteral("a\\nb\\tc");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("a\\rb");
    QTest::newRow("other controls") << QString::fromLatin1("a\x01\x1f\x7f") << QStringLiteral("a\\x01\\x1f\\x7f");
    QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << QStringLiteral("a\\u0085b");
    QTest::newRow("a byte that is not UTF-8") << undecodable("x{ff}.nsf") << QStringLiteral("x\\xff.nsf");
    QTest::newRow("a pair of surrogates is a character")
        << QString::fromUcs4(U"\U0001F3B5") << QString::fromUcs4(U"\U0001F3B5");
}

void tst_FileNames::showsEveryNameOnOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(EscapedForDisplay(text), shown);
}

QTEST_GUILESS_MAIN(tst_FileNames)
#include "tst_filenames.moc"
