/*
 * Tests that DecodeHeaderText and EncodeHeaderText map the 256 byte values one to one onto the 256
 * characters given by NsfFixture::Cp1252Char. Decoding is checked byte by byte, and the decoded
 * text must then encode back to the same bytes. Encoding is checked for every 16-bit code unit
 * taken alone. Further rows show that one character outside the table makes encoding refuse the
 * whole text with an empty optional, rather than skipping that character.
 */
#include "nsffixture.h"
#include "util/codepage.h"

#include <QTest>

class tst_CodePage : public QObject
{
    Q_OBJECT

private slots:
    void everyByteRoundTrips();
    void encodesExactlyTheTable();
    void refusesWholeTextForOneCharacter_data();
    void refusesWholeTextForOneCharacter();
};

void tst_CodePage::everyByteRoundTrips()
{
    // Byte values 0 to 255 in order, so position b of the decoded text must be the table's
    // character for byte b.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);

    const QString text = DecodeHeaderText(all.constData(), all.size());
    // One character per byte: decoding drops no byte and merges none.
    QCOMPARE(text.size(), 256);
    for (int b = 0; b < 256; ++b)
        QVERIFY2(text.at(b) == NsfFixture::Cp1252Char(b),
                 qPrintable(QStringLiteral("byte 0x%1 gave U+%2").arg(b, 2, 16).arg(text.at(b).unicode(), 4, 16)));

    const std::optional<QByteArray> back = EncodeHeaderText(text);
    QVERIFY(back.has_value());
    // Hex with spaces makes a failure show which byte differs.
    QCOMPARE(back->toHex(' '), all.toHex(' '));
}

// Exactly the 256 characters of the table have a byte, each its own; everything else has none.
void tst_CodePage::encodesExactlyTheTable()
{
    QHash<char16_t, int> table;
    for (int b = 0; b < 256; ++b)
        table.insert(NsfFixture::Cp1252Char(b).unicode(), b);
    // 256 distinct keys prove the table never gives the same character for two bytes; a repeat
    // would overwrite an earlier entry and shrink the hash.
    QCOMPARE(table.size(), 256);

    // Every 16-bit code unit, surrogates included, encoded alone as a one-character string.
    for (int u = 0; u <= 0xFFFF; ++u) {
        const std::optional<QByteArray> bytes = EncodeHeaderText(QString(QChar(char16_t(u))));
        const auto it = table.constFind(char16_t(u));
        if (it == table.constEnd()) {
            QVERIFY2(!bytes.has_value(), qPrintable(QStringLiteral("U+%1 encoded").arg(u, 4, 16, QLatin1Char('0'))));
        } else {
            QVERIFY2(bytes.has_value(), qPrintable(QStringLiteral("U+%1 refused").arg(u, 4, 16, QLatin1Char('0'))));
            QCOMPARE(bytes->size(), 1);
            // The cast to unsigned char makes bytes above 0x7F compare as 128 to 255 rather than
            // as negative values.
            QCOMPARE(int(static_cast<unsigned char>(bytes->at(0))), it.value());
        }
    }
}

void tst_CodePage::refusesWholeTextForOneCharacter_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("encodes");

    // Empty text is encoded as an empty byte array and is not refused.
    QTest::newRow("empty text") << QString() << true;
    QTest::newRow("one bad character last") << QStringLiteral("Abc\u0100") << false;
    QTest::newRow("table characters before a bad one") << QStringLiteral("\u0152\u0153\u0160\u0400") << false;
    // The supplementary character is a surrogate pair of two code units, and neither unit is in
    // the table.
    QTest::newRow("character beyond the basic plane") << QStringLiteral("ok \U0001F3B5") << false;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << false;
    // clang-format on
}

void tst_CodePage::refusesWholeTextForOneCharacter()
{
    QFETCH(QString, text);
    QFETCH(bool, encodes);

    const std::optional<QByteArray> bytes = EncodeHeaderText(text);
    QCOMPARE(bytes.has_value(), encodes);
    if (encodes)
        QCOMPARE(bytes->size(), text.size());
}

QTEST_GUILESS_MAIN(tst_CodePage)
#include "tst_codepage.moc"
