/*
 * Pins down how BuildPreviewName turns a rename format and an NsfInfo into a file name. The cases
 * cover which %-tokens expand and to what, how unknown-field marks are replaced, how chip flags
 * become joined texts, which characters are removed, when blanks collapse and which extension ends
 * the name for each NSF form. Each data-driven case builds one NsfInfo and AppSettings and
 * compares the result of a single call; ChipFeatureText, IsForbiddenNameChar and WithNsfExtension
 * are also checked on their own. The expected strings fix the order of the steps: tokens expand
 * once and header texts are never scanned again, then runs of blanks collapse, then forbidden
 * characters go, and only then is the extension checked and added.
 */
#include "rename/namebuilder.h"

#include <QTest>

class tst_NameBuilder : public QObject
{
    Q_OBJECT

private slots:
    void expands_data();
    void expands();
    void usesReplacementTexts_data();
    void usesReplacementTexts();
    void joinsChipTexts_data();
    void joinsChipTexts();
    void forbiddenCharacters();
    void extensionFollowsForm_data();
    void extensionFollowsForm();
    void typedNameGetsFormsExtension_data();
    void typedNameGetsFormsExtension();
};

// Registers NsfForm with Qt's meta-type system, so it can be carried in a QVariant.
Q_DECLARE_METATYPE(NsfForm)

namespace {

// Texts that tell the six chips apart and show their order.
AppSettings numberedChips()
{
    AppSettings s;
    // Chip i gets the text [2^i], e.g. i = 3 gives [8], so an expected string shows which bits
    // were used and in what order.
    for (int i = 0; i < 6; ++i)
        s.ChipText[i] = QStringLiteral("[%1]").arg(1 << i);
    return s;
}

} // namespace

void tst_NameBuilder::expands_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("copyright");
    QTest::addColumn<int>("songCount");
    QTest::addColumn<int>("chipFlags");
    QTest::addColumn<QString>("expected");

    // The default format; with no chip bits set, %F expands to nothing and the blank before it
    // stays.
    const QString def = QStringLiteral("%T %F.nsf");
    const QString alpha = QStringLiteral("Alpha");
    const QString beta = QStringLiteral("Beta");
    const QString holder = QStringLiteral("Holder");

    // clang-format off
    QTest::newRow("default format keeps the blank before an empty chip text")
        << def << alpha << beta << holder << 12 << 0 << "Alpha .nsf";
    // Bits 1 and 4 give the default VRC VI and FDS texts, each starting with "- ", joined with no
    // separator between them.
    QTest::newRow("chip texts joined with nothing between")
        << def << alpha << beta << holder << 12 << 5 << "Alpha - (Konami VRCVI)- (FDS Sound).nsf";
    QTest::newRow("chip bit 64 alone ignored") << def << alpha << beta << holder << 12 << 64 << "Alpha .nsf";
    QTest::newRow("chip bit 128 alone ignored") << def << alpha << beta << holder << 12 << 128 << "Alpha .nsf";
    QTest::newRow("chip bits 64 and 128 beside FDS")
        << def << alpha << beta << holder << 12 << (64 | 128 | 4) << "Alpha - (FDS Sound).nsf";
    QTest::newRow("lower-case token letters") << "%t - %a" << alpha << beta << holder << 12 << 0 << "Alpha - Beta.nsf";
    QTest::newRow("song count in brackets") << "%A [%S]" << alpha << beta << holder << 12 << 0 << "Beta [12].nsf";
    // U+017F upper-cases to S under Unicode case mapping, so these two rows make sure that tokens
    // and the extension match only the ASCII letters.
    QTest::newRow("long s is no token letter") << QString::fromUtf8("%\u017f%T") << alpha << beta << holder << 12 << 0 << QString::fromUtf8("%\u017fAlpha.nsf");
    QTest::newRow("long s is no extension letter") << QString::fromUtf8("%T.n\u017ff") << alpha << beta << holder << 12 << 0 << QString::fromUtf8("Alpha.n\u017ff.nsf");
    // A NUL is removed from the name, although IsForbiddenNameChar does not count it among the
    // nine forbidden characters.
    QTest::newRow("a NUL in the format goes like a forbidden character")
        << QStringLiteral("%T\0x.nsf") << alpha << beta << holder << 12 << 0 << "Alphax.nsf";
    QTest::newRow("song count 0") << "%S" << alpha << beta << holder << 0 << 0 << "0.nsf";
    QTest::newRow("song count 255") << "%s" << alpha << beta << holder << 255 << 0 << "255.nsf";
    QTest::newRow("copyright") << "%C" << alpha << beta << holder << 12 << 0 << "Holder.nsf";
    QTest::newRow("lower-case chip token") << "%f" << alpha << beta << holder << 12 << 2 << "- (Konami VRCVII).nsf";
    // The marks <?> and ? are replaced only when they are the whole field.
    QTest::newRow("title <?> unknown") << def << "<?>" << beta << holder << 12 << 0 << "Unknown Title .nsf";
    QTest::newRow("title ? unknown") << def << "?" << beta << holder << 12 << 0 << "Unknown Title .nsf";
    QTest::newRow("artist <?> unknown") << "%A" << alpha << "<?>" << holder << 12 << 0 << "Unknown Artist.nsf";
    QTest::newRow("artist ? unknown") << "%a" << alpha << "?" << holder << 12 << 0 << "Unknown Artist.nsf";
    QTest::newRow("copyright <?> unknown") << "%C" << alpha << beta << "<?>" << 12 << 0 << "Unknown Copyright.nsf";
    QTest::newRow("copyright ? unknown") << "%c" << alpha << beta << "?" << 12 << 0 << "Unknown Copyright.nsf";
    QTest::newRow("<?> remix is a title, not the mark")
        << def << "<?> remix" << beta << holder << 12 << 0 << " remix .nsf";
    QTest::newRow("the mark compared whole: leading blank")
        << "%T" << " ?" << beta << holder << 12 << 0 << " .nsf";
    QTest::newRow("the mark compared whole: doubled") << "%T" << "??" << beta << holder << 12 << 0 << ".nsf";
    QTest::newRow("empty title is not unknown") << def << "" << beta << holder << 12 << 0 << " .nsf";
    QTest::newRow("empty copyright is not unknown") << "%C" << alpha << beta << "" << 12 << 0 << ".nsf";
    // "A / B" has no doubled blank to collapse, so removing the slash afterwards leaves two
    // blanks.
    QTest::newRow("slash removed after blanks collapsed") << def << "A / B" << beta << holder << 12 << 0 << "A  B .nsf";
    QTest::newRow("two blanks in the header collapse") << def << "A  B" << beta << holder << 12 << 0 << "A B .nsf";
    // "Alpha", two blanks, an empty chip text, one blank and "Beta" make a run of three blanks,
    // which collapses to one.
    QTest::newRow("blanks collapse across tokens")
        << "%T  %F %A" << alpha << beta << holder << 12 << 0 << "Alpha Beta.nsf";
    QTest::newRow("a leading and a trailing blank stay")
        << "   %T   " << alpha << beta << holder << 12 << 0 << " Alpha .nsf";
    // Only U+0020 collapses; tabs and no-break spaces stay as they are.
    QTest::newRow("only the ordinary blank collapses")
        << "%T" << "A\t\tB\u00A0\u00A0C" << beta << holder << 12 << 0 << "A\t\tB\u00A0\u00A0C.nsf";
    QTest::newRow("percent from the header kept") << def << "100%" << beta << holder << 12 << 0 << "100% .nsf";
    // Header texts are inserted after the format has been scanned, so tokens inside them are never
    // expanded.
    QTest::newRow("title holding %A not expanded again") << "%T" << "%A" << beta << holder << 12 << 0 << "%A.nsf";
    QTest::newRow("artist holding %T%S not expanded again")
        << "%T - %A" << alpha << "%T%S" << holder << 12 << 0 << "Alpha - %T%S.nsf";
    QTest::newRow("unknown token kept") << "%x%T" << alpha << beta << holder << 12 << 0 << "%xAlpha.nsf";
    QTest::newRow("unknown token keeps its case") << "%Q%q" << alpha << beta << holder << 12 << 0 << "%Q%q.nsf";
    // The second % is read as the first one's letter, an unknown token kept as it is, and the T
    // after it stays plain text.
    QTest::newRow("second percent is the first one's letter")
        << "%%T" << alpha << beta << holder << 12 << 0 << "%%T.nsf";
    QTest::newRow("percent last") << "%T%" << alpha << beta << holder << 12 << 0 << "Alpha%.nsf";
    QTest::newRow("percent alone") << "%" << alpha << beta << holder << 12 << 0 << "%.nsf";
    QTest::newRow("three percents") << "%%%" << alpha << beta << holder << 12 << 0 << "%%%.nsf";
    QTest::newRow("percent before a blank") << "%T% %A" << alpha << beta << holder << 12 << 0 << "Alpha% Beta.nsf";
    // A name that already ends in .nsf, in any case, gets no second extension; otherwise ".nsf" is
    // appended.
    QTest::newRow("upper-case extension kept") << "%T.NSF" << alpha << beta << holder << 12 << 0 << "Alpha.NSF";
    QTest::newRow("mixed-case extension kept") << "%T.nSf" << alpha << beta << holder << 12 << 0 << "Alpha.nSf";
    QTest::newRow("extension not last") << "%T.nsf.bak" << alpha << beta << holder << 12 << 0 << "Alpha.nsf.bak.nsf";
    QTest::newRow("extension without dot") << "%Tnsf" << alpha << beta << holder << 12 << 0 << "Alphansf.nsf";
    QTest::newRow("empty format") << "" << alpha << beta << holder << 12 << 0 << ".nsf";
    QTest::newRow("format shorter than the extension") << "sf" << alpha << beta << holder << 12 << 0 << "sf.nsf";
    // Removing ? turns .ns?f into .nsf before the extension is checked, so no second one is added.
    QTest::newRow("extension made by removing a character")
        << "%T.ns?f" << alpha << beta << holder << 12 << 0 << "Alpha.nsf";
    // The extension is checked on the expanded name, so a title ending in .NSF supplies it.
    QTest::newRow("extension from the title") << "%T" << "Song.NSF" << beta << holder << 12 << 0 << "Song.NSF";
    QTest::newRow("forbidden characters in the format removed")
        << "%T: %A?" << alpha << beta << holder << 12 << 0 << "Alpha Beta.nsf";
    QTest::newRow("forbidden character between blanks leaves two")
        << "%T | %A" << alpha << beta << holder << 12 << 0 << "Alpha  Beta.nsf";
    // clang-format on
}

void tst_NameBuilder::expands()
{
    QFETCH(QString, format);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, copyright);
    QFETCH(int, songCount);
    QFETCH(int, chipFlags);
    QFETCH(QString, expected);

    NsfInfo info;
    // The path holds %T to show that neither the path nor its file name feeds the new name.
    info.Path = QStringLiteral("/music/%T/other.nsf");
    info.Title = title;
    info.Artist = artist;
    info.Copyright = copyright;
    info.SongCount = qint16(songCount);
    info.ChipFlags = qint16(chipFlags);
    AppSettings settings;
    settings.RenameFormat = format;
    QCOMPARE(BuildPreviewName(info, settings), expected);
}

void tst_NameBuilder::usesReplacementTexts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("copyright");
    QTest::addColumn<int>("chipFlags");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("unknown title") << "%T" << "<?>" << "Beta" << "Holder" << 0 << "No  Title.nsf";
    // The replacement text is not scanned, so %T stays literal.
    QTest::newRow("unknown artist") << "%A" << "Alpha" << "?" << "Holder" << 0 << "%T.nsf";
    // "(c) ?" followed by "!" gives "(c) ?!", and removing ? leaves "(c) !".
    QTest::newRow("unknown copyright") << "%C!" << "Alpha" << "Beta" << "<?>" << 0 << "(c) !.nsf";
    QTest::newRow("known fields ignore the texts") << "%T-%A-%C" << "a" << "b" << "c" << 0 << "a-b-c.nsf";
    QTest::newRow("chip texts in bit order")
        << "%F" << "Alpha" << "Beta" << "Holder" << 63 << " [1][2][4][8][16][32].nsf";
    // "Alpha", a blank and " /[1]" give "Alpha  /[1]", which collapses to "Alpha /[1]" and then
    // loses the slash.
    QTest::newRow("chip text cleaned like the rest")
        << "%T %F" << "Alpha" << "Beta" << "Holder" << 1 << "Alpha [1].nsf";
    // clang-format on
}

// Changed texts take effect, are not scanned for tokens, and lose forbidden characters too.
void tst_NameBuilder::usesReplacementTexts()
{
    QFETCH(QString, format);
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, copyright);
    QFETCH(int, chipFlags);
    QFETCH(QString, expected);

    AppSettings settings = numberedChips();
    // Chip bit 1 gets a text with a leading blank and a slash, so the cleaning can be seen on chip
    // texts.
    settings.ChipText[0] = QStringLiteral(" /[1]");
    settings.RenameFormat = format;
    settings.UnknownTitle = QStringLiteral("No / Title");
    settings.UnknownArtist = QStringLiteral("%T");
    settings.UnknownCopyright = QStringLiteral("(c) ?");
    NsfInfo info;
    info.Title = title;
    info.Artist = artist;
    info.Copyright = copyright;
    info.SongCount = 12;
    info.ChipFlags = qint16(chipFlags);
    QCOMPARE(BuildPreviewName(info, settings), expected);
}

void tst_NameBuilder::joinsChipTexts_data()
{
    QTest::addColumn<int>("chipFlags");
    QTest::addColumn<QString>("expected");

    // Only the low six bits have texts, joined lowest bit first with nothing between; bits 64 and
    // 128 add nothing.
    QTest::newRow("none") << 0 << "";
    QTest::newRow("VRC6") << 1 << "[1]";
    QTest::newRow("VRC7") << 2 << "[2]";
    QTest::newRow("FDS") << 4 << "[4]";
    QTest::newRow("MMC5") << 8 << "[8]";
    QTest::newRow("Namco 106") << 16 << "[16]";
    QTest::newRow("Sunsoft FME-07") << 32 << "[32]";
    QTest::newRow("lowest bit first") << (32 | 1) << "[1][32]";
    QTest::newRow("all six in order") << 63 << "[1][2][4][8][16][32]";
    QTest::newRow("bit 64 ignored") << 64 << "";
    QTest::newRow("bit 128 ignored") << 128 << "";
    QTest::newRow("every bit of the byte") << 255 << "[1][2][4][8][16][32]";
    QTest::newRow("reserved bits beside VRC7 and MMC5") << (0xC0 | 2 | 8) << "[2][8]";
}

void tst_NameBuilder::joinsChipTexts()
{
    QFETCH(int, chipFlags);
    QFETCH(QString, expected);

    NsfInfo info;
    info.ChipFlags = qint16(chipFlags);
    QCOMPARE(ChipFeatureText(info, numberedChips()), expected);
}

// The nine characters a file name cannot hold go, wherever they come from; "%" and every
// other character stay.
void tst_NameBuilder::forbiddenCharacters()
{
    // Walks every code point below U+3000 and reports the first disagreement as U+hhhh.
    const QString forbidden = QStringLiteral("\\/:*?<>|\"");
    for (char16_t c = 0; c < 0x3000; ++c)
        QVERIFY2(IsForbiddenNameChar(QChar(c)) == forbidden.contains(QChar(c)),
                 qPrintable(QStringLiteral("U+%1").arg(int(c), 4, 16, QLatin1Char('0'))));

    NsfInfo info;
    // Each of the nine forbidden characters sits between letters, and ordinary punctuation such as
    // % , ; [ ] follows to show it stays.
    info.Title = QStringLiteral("a\\b/c:d*e?f<g>h|i\"j%k'l.m,n;o=p[q]r{s}t&u#v~w!x");
    info.Artist = QStringLiteral("B*e*t*a");
    info.Copyright = QStringLiteral("\"c\"");
    AppSettings settings;
    // The | characters in the format are removed as well, so the three fields end up joined
    // directly.
    settings.RenameFormat = QStringLiteral("%T|%A|%C");
    QCOMPARE(BuildPreviewName(info, settings), QStringLiteral("abcdefghij%k'l.m,n;o=p[q]r{s}t&u#v~w!xBetac.nsf"));
}

void tst_NameBuilder::extensionFollowsForm_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("nsf");  // the name of an NSF file, and of an NSF2 file
    QTest::addColumn<QString>("nsfe"); // of an NSFe file

    QTest::newRow("default format") << "%T %F.nsf"
                                    << "Alpha - (FDS Sound).nsf"
                                    << "Alpha - (FDS Sound).nsfe";
    QTest::newRow("no extension in the format") << "%T"
                                                << "Alpha.nsf"
                                                << "Alpha.nsfe";
    QTest::newRow("capital extension") << "%T.NSF"
                                       << "Alpha.NSF"
                                       << "Alpha.NSFE";
    QTest::newRow("mixed-case extension") << "%T.Nsf"
                                          << "Alpha.Nsf"
                                          << "Alpha.Nsfe";
    // Only an all-capital .NSF gets a capital E; any other case gets a small e.
    QTest::newRow("NSf is not all capitals") << "%T.NSf"
                                             << "Alpha.NSf"
                                             << "Alpha.NSfe";
    // For NSFe the ending of the NSF-rule name is swapped: the format gives Alpha.nsfe, which does
    // not end in .nsf, so .nsf is appended, and NSFe then turns that ending into .nsfe.
    QTest::newRow(".nsfe in the format is no .nsf") << "%T.nsfe"
                                                    << "Alpha.nsfe.nsf"
                                                    << "Alpha.nsfe.nsfe";
    // The ? is removed before the extension is checked, so .nsf is found and only gets its e for
    // NSFe.
    QTest::newRow("forbidden characters go first") << "%T?.nsf"
                                                   << "Alpha.nsf"
                                                   << "Alpha.nsfe";
}

// An NSFe file's name never ends in the other format's extension; NSF and NSF2 keep the name
// BuildPreviewName gives.
void tst_NameBuilder::extensionFollowsForm()
{
    QFETCH(QString, format);
    QFETCH(QString, nsf);
    QFETCH(QString, nsfe);
    AppSettings settings;
    settings.RenameFormat = format;
    // Title Alpha and chip flags 4 make the default format give "Alpha - (FDS Sound)".
    const NsfInfo info{QString(), QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"), 3, 4};

    // The call without a form gives the same name as the NSF form.
    QCOMPARE(BuildPreviewName(info, settings), nsf);
    QCOMPARE(BuildPreviewName(info, NsfForm::Nsf, settings), nsf);
    QCOMPARE(BuildPreviewName(info, NsfForm::Nsf2, settings), nsf);
    QCOMPARE(BuildPreviewName(info, NsfForm::Nsfe, settings), nsfe);
}

void tst_NameBuilder::typedNameGetsFormsExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("nsf");
    QTest::addColumn<QString>("nsfe");

    QTest::newRow("no extension") << "Song"
                                  << "Song.nsf"
                                  << "Song.nsfe";
    QTest::newRow(".nsf") << "Song.nsf"
                          << "Song.nsf"
                          << "Song.nsfe";
    QTest::newRow(".NSF") << "Song.NSF"
                          << "Song.NSF"
                          << "Song.NSFE";
    // Unlike BuildPreviewName, a typed name already ending in .nsfe, in any case, is kept for
    // NSFe; for NSF and NSF2 .nsf is appended after it.
    QTest::newRow(".nsfe") << "Song.nsfe"
                           << "Song.nsfe.nsf"
                           << "Song.nsfe";
    QTest::newRow(".NsFe") << "Song.NsFe"
                           << "Song.NsFe.nsf"
                           << "Song.NsFe";
    // An empty name still gets the extension of its form.
    QTest::newRow("empty") << ""
                           << ".nsf"
                           << ".nsfe";
}

void tst_NameBuilder::typedNameGetsFormsExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, nsf);
    QFETCH(QString, nsfe);
    // NSF and NSF2 always share one extension.
    QCOMPARE(WithNsfExtension(typed, NsfForm::Nsf), nsf);
    QCOMPARE(WithNsfExtension(typed, NsfForm::Nsf2), nsf);
    QCOMPARE(WithNsfExtension(typed, NsfForm::Nsfe), nsfe);
}

QTEST_GUILESS_MAIN(tst_NameBuilder)
#include "tst_namebuilder.moc"
