/*
 * Data-driven QtTest cases for NamePattern. Each row of a _data slot feeds the QFETCH calls of its
 * paired slot. That slot builds a NamePattern from the row's pattern text, then checks one of
 * three things: what match() returns for a file name, which error text a refused pattern gives, or
 * how CheckHeaderText words the problem of a matched title after TextToSave. No slot keeps state
 * between rows; each row builds its own pattern.
 */
#include "nsf/headertext.h"
#include "rename/namepattern.h"

#include <QTest>

// Header texts read from file names: which text each field takes, which patterns are refused, and
// what the header then makes of the values.
class tst_NamePattern : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each _data slot before the slot of the same name. It then runs that slot once
    // for every row the _data slot adds.
    void matches_data();
    void matches();
    void refusesPatterns_data();
    void refusesPatterns();
    void valuesMeetTheHeaderLimits_data();
    void valuesMeetTheHeaderLimits();
};

void tst_NamePattern::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    // A null text: the pattern does not name the field. All three null: no match.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("copyright");

    // A null QString, which is not the same as an empty one. matches() reads isNull() as the
    // pattern not naming that field, so an expected empty value is still checked as present.
    const QString none;
    // 31 letters, the most a header text may hold (see valuesMeetTheHeaderLimits). The last row
    // uses it to show that match() itself does not cut a longer value.
    const QString L31(31, QLatin1Char('L'));
    // clang-format off
    QTest::newRow("artist, then title") << "%A - %T" << "Koji Kondo - Overworld.nsf" << "Overworld" << "Koji Kondo" << none;
    // Only the first " - " splits the name, so the title keeps the second separator: "Overworld -
    // Night".
    QTest::newRow("the first separator splits") << "%A - %T" << "Koji Kondo - Overworld - Night.nsf"
        << "Overworld - Night" << "Koji Kondo" << none;
    QTest::newRow("literal text at both ends") << "[%C] %T (NSF)" << "[1986 Nintendo] Overworld (NSF).nsf"
        << "Overworld" << none << "1986 Nintendo";
    // The literal text must stand at the very start of the name, so a missing "[" leaves no match
    // at all rather than a partial one.
    QTest::newRow("the literal start missing") << "[%C] %T" << "1986 Nintendo] Overworld.nsf" << none << none << none;
    QTest::newRow("the literal end missing") << "%T (NSF)" << "Overworld (NSF) 2.nsf" << none << none << none;
    // Literal text is compared with its letter case. The extension, by contrast, goes in any case
    // (see the ".NSF" and ".nsfe" rows).
    QTest::newRow("literal text in another letter case") << "%T (NSF)" << "Overworld (nsf).nsf" << none << none << none;
    QTest::newRow("a separator the name lacks") << "%A - %T" << "Koji Kondo-Overworld.nsf" << none << none << none;
    // With the separator taking all of " - ", both values are empty, and an empty value is no
    // match.
    QTest::newRow("too short for its literal text") << "%A - %T" << " - .nsf" << none << none << none;
    // With no literal between two tokens, the first takes exactly one character and the second the
    // rest: "Kondo" gives "K" and "ondo".
    QTest::newRow("adjacent tokens: the first takes one character") << "%A%T" << "Kondo.nsf" << "ondo" << "K" << none;
    // The literal "-" ends the title at "Song". The adjacent %A%C then split "XYZ" into "X" and
    // "YZ".
    QTest::newRow("three tokens, two adjacent") << "%T-%A%C" << "Song-XYZ.nsf" << "Song" << "X" << "YZ";
    QTest::newRow("adjacent tokens need a character each") << "%A%T" << "K.nsf" << none << none << none;
    // Blanks and tabs are trimmed from the ends of each value after the split, while inner runs
    // stay: "  Koji  Kondo \t" becomes "Koji  Kondo" and "   Overworld  " becomes "Overworld".
    QTest::newRow("blanks at the ends of a value go") << "%A-%T" << "  Koji  Kondo \t-   Overworld  .nsf"
        << "Overworld" << "Koji  Kondo" << none;
    QTest::newRow("a value of blanks alone is no match") << "%A-%T" << "   -Overworld.nsf" << none << none << none;
    // The one character %A takes is a blank, which trims to an empty value, so the name does not
    // match.
    QTest::newRow("adjacent tokens: a blank first character is no match") << "%A%T" << " Kondo.nsf"
        << none << none << none;
    QTest::newRow("one token takes the whole name") << "%T" << "Whole Name.nsf" << "Whole Name" << none << none;
    QTest::newRow(".NSF in capitals goes") << "%T" << "Song.NSF" << "Song" << none << none;
    QTest::newRow(".nsfe goes") << "%T" << "Song.NsfE" << "Song" << none << none;
    QTest::newRow("only the last extension goes") << "%T" << "Song.nsf.nsf" << "Song.nsf" << none << none;
    QTest::newRow("another extension is part of the name") << "%A - %T" << "Kondo - Vol. 2.bin"
        << "Vol. 2.bin" << "Kondo" << none;
    QTest::newRow("a long s is no extension letter") << "%T" << "Song.n\u017ff" << "Song.n\u017ff" << none << none;
    // Once the extension goes, the name is empty, and an empty value is no match.
    QTest::newRow("nothing but the extension") << "%T" << ".nsf" << none << none << none;
    // Only the part after the last '/' is matched, so the "X - Y" folder does not feed the artist.
    QTest::newRow("folders of a path do not count") << "%A - %T" << "music/X - Y/Kondo - Song.nsf"
        << "Song" << "Kondo" << none;
    // "%%" stands for one literal percent sign, which the name must contain.
    QTest::newRow("a percent sign") << "%T 100%%" << "Song 100%.nsf" << "Song" << none << none;
    QTest::newRow("a percent sign the name lacks") << "%T 100%%" << "Song 100.nsf" << none << none << none;
    QTest::newRow("token letters in lower case") << "%a - %t - %c" << "X - Y - Z.nsf" << "Y" << "X" << "Z";
    QTest::newRow("letters beyond ASCII") << "%A \u2013 %T" << "\u014Ckami \u2013 \u65E5\u672C.nsf"
        << "\u65E5\u672C" << "\u014Ckami" << none;
    // The character is a surrogate pair in QString. The one-character first token takes both
    // halves, not one of them.
    QTest::newRow("a character beyond the basic plane stays whole") << "%A%T" << "\U0001F3B5\U0001F3B6.nsf"
        << "\U0001F3B6" << "\U0001F3B5" << none;
    // "q" with U+0301 has no precomposed form, so the first token takes the letter together with
    // its combining mark.
    QTest::newRow("a letter keeps its accent") << "%A%T" << "q\u0301x.nsf" << "x" << "q\u0301" << none;
    QTest::newRow("a decomposed name matches a composed pattern") << "Caf\u00E9 %T" << "Cafe\u0301 Song.nsf"
        << "Song" << none << none;
    // The name is 31 pairs of "e" and U+0301, which is 62 code units. The title comes back as 31
    // precomposed U+00E9, so values are given composed.
    QTest::newRow("decomposed letters are given composed") << "%T" << QString(31, QLatin1Char('e')).replace(
        QLatin1String("e"), QStringLiteral("e\u0301")) + ".nsf" << QString(31, QChar(0xE9)) << none << none;
    QTest::newRow("a value beyond 31 characters is given whole") << "%T" << L31 + "XY.nsf" << L31 + "XY" << none << none;
    // clang-format on
}

void tst_NamePattern::matches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, copyright);

    const NamePattern p(pattern);
    // A valid pattern must also report an empty error string, not only isValid().
    QVERIFY2(p.isValid(), qPrintable(p.errorString()));
    QCOMPARE(p.errorString(), QString());
    const std::optional<HeaderTexts> values = p.match(name);
    // A row with all three expected texts null stands for a name that does not match.
    if (title.isNull() && artist.isNull() && copyright.isNull()) {
        QVERIFY(!values);
        return;
    }
    QVERIFY(values);
    // The rows expect a value for exactly the fields the pattern names, so namesTitle and its
    // siblings are checked against the row's nulls.
    QCOMPARE(p.namesTitle(), !title.isNull());
    QCOMPARE(p.namesArtist(), !artist.isNull());
    QCOMPARE(p.namesCopyright(), !copyright.isNull());
    // value_or(QString()) cannot tell an absent field from an empty value. The has_value checks
    // below make that distinction.
    QCOMPARE(values->title.value_or(QString()), title);
    QCOMPARE(values->artist.value_or(QString()), artist);
    QCOMPARE(values->copyright.value_or(QString()), copyright);
    QCOMPARE(values->title.has_value(), !title.isNull());
    QCOMPARE(values->artist.has_value(), !artist.isNull());
    QCOMPARE(values->copyright.has_value(), !copyright.isNull());
}

void tst_NamePattern::refusesPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("error");

    // The messages are compared whole, so a change to their wording must change these strings too.
    const QString noField = QStringLiteral("the pattern names no field: give %T, %A or %C");
    const QString lone = QStringLiteral("the pattern ends in a lone '%' (write %% for a percent sign)");
    // This suffix follows every unknown-token message.
    const QString tokens =
        QStringLiteral(" (the tokens are %T title, %A artist, %C copyright, and %% for a percent sign)");
    // clang-format off
    QTest::newRow("empty") << "" << noField;
    QTest::newRow("literal text alone") << "Koji Kondo - Overworld" << noField;
    // "%%" yields only a literal percent sign, so the pattern still names no field.
    QTest::newRow("a percent sign alone") << "100%%" << noField;
    QTest::newRow("a token twice") << "%T - %T" << "%T appears twice; each field may appear once";
    // Token letters are case-insensitive, so %a and %A are the same field. The error gives the
    // letter in upper case.
    QTest::newRow("a token twice in two letter cases") << "%a - %T - %A" << "%A appears twice; each field may appear once";
    QTest::newRow("a rename token") << "%T (%S)" << "unknown token '%S'" + tokens;
    // The message quotes the character after '%' as it was written.
    QTest::newRow("a long s") << "%\u017F%T" << "unknown token '%\u017F'" + tokens;
    // The message quotes a surrogate pair whole.
    QTest::newRow("a character beyond the basic plane") << "%T %\U0001F3B5" << "unknown token '%\U0001F3B5'" + tokens;
    // A blank after '%' is an unknown token, not skipped.
    QTest::newRow("a blank after the percent sign") << "%T % %A" << "unknown token '% '" + tokens;
    QTest::newRow("a lone percent sign at the end") << "%T %" << lone;
    // The first two '%' pair into a literal percent sign, which leaves one lone '%' at the end.
    QTest::newRow("a percent sign, then a lone one") << "%T %%%" << lone;
    // Only the first problem is reported: the unknown %S comes before the repeated %T.
    QTest::newRow("the first error counts") << "%S %T %T" << "unknown token '%S'" + tokens;
    // clang-format on
}

void tst_NamePattern::refusesPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, error);

    const NamePattern p(pattern);
    QVERIFY(!p.isValid());
    QCOMPARE(p.errorString(), error);
    // A pattern refused matches nothing, not even the name it would spell.
    QVERIFY(!p.namesTitle() && !p.namesArtist() && !p.namesCopyright());
    QVERIFY(!p.match(QStringLiteral("Koji Kondo - Overworld.nsf")));
    QVERIFY(!p.match(pattern));
}

void tst_NamePattern::valuesMeetTheHeaderLimits_data()
{
    // Each name is read through "%A - %T", so only the title column varies.
    QTest::addColumn<QString>("name");    // under "%A - %T"
    QTest::addColumn<QString>("refusal"); // of the title, as the command line says it; empty: it fits

    // The code-page refusal ends with this text, after the character and its code point.
    const QString codePage = QStringLiteral("), which the header's code page (Windows-1252) cannot hold");
    // clang-format off
    QTest::newRow("31 characters") << "A - " + QString(31, QLatin1Char('L')) << "";
    // 32 characters would leave no room for the terminating NUL.
    QTest::newRow("32 characters, which would leave no NUL") << "A - " + QString(32, QLatin1Char('L'))
        << "the title has 32 characters; the header holds at most 31";
    // Length counts characters, not UTF-8 bytes: 31 U+00E9 take 62 bytes in UTF-8 and still fit.
    QTest::newRow("31 characters of the code page's upper half") << "A - " + QString(31, QChar(0xE9)) << "";
    // These four characters are in Windows-1252 but outside Latin-1, so the code-page check must
    // go beyond Latin-1.
    QTest::newRow("the code page's letters beyond Latin-1") << "A - \u20AC \u2122 \u0178 \u0152" << "";
    QTest::newRow("a character outside the code page") << "A - Snow \u2603" << "the title holds '\u2603' (U+2603" + codePage;
    QTest::newRow("a character beyond the basic plane") << "A - \U0001F3B5" << "the title holds '\U0001F3B5' (U+1F3B5" + codePage;
    // "q" with U+0301 does not compose, so the combining mark on its own is reported as the
    // character the code page lacks.
    QTest::newRow("a letter whose accent does not compose") << "A - q\u0301" << "the title holds '\u0301' (U+0301" + codePage;
    QTest::newRow("a tab") << "A - Tab\there" << "the title holds a control character (U+0009), which the header does not take";
    QTest::newRow("DEL") << "A - x\x7fy" << "the title holds a control character (U+007F), which the header does not take";
    // The 40 letters exceed the length limit, yet the snowman is reported: the code page is
    // checked before the length.
    QTest::newRow("a character is named before the length") << "A - " + QString(40, QLatin1Char('L')) + "\u2603"
        << "the title holds '\u2603' (U+2603" + codePage;
    // clang-format on
}

// The check every writer of a header text shares, on what a fill would write.
void tst_NamePattern::valuesMeetTheHeaderLimits()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);

    // The ".nsf" is added so the extension goes and the whole column is matched.
    const std::optional<HeaderTexts> values = NamePattern(QStringLiteral("%A - %T")).match(name + ".nsf");
    QVERIFY(values && values->title);
    // The check runs on TextToSave's result, the text as a fill would write it, not on the raw
    // matched value.
    const HeaderTextProblem problem = CheckHeaderText(TextToSave(*values->title));
    QCOMPARE(problem.refused(), !refusal.isEmpty());
    // HeaderTextProblemText gives an empty string when nothing is refused, which is what the rows
    // with "" expect.
    QCOMPARE(HeaderTextProblemText(problem, QStringLiteral("title")), refusal);
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(tst_NamePattern)
#include "tst_namepattern.moc"
