/*
 * Tests the settings layer that loads and saves the program's options and window layout, against
 * an INI file in a fresh temporary folder per test and, on Unix other than Darwin, against the
 * per-user native store. Each test writes through SaveSettings or raw QSettings and reads back
 * through LoadSettings or raw QSettings, so both the stored text and the loaded value are checked.
 * initTestCase must run first: it points HOME and the XDG config folder into a temporary home and
 * turns on QStandardPaths test mode before any store is opened. init gives each test its own
 * folder and INI path, and cleanup restores the working folder, which a load may change from the
 * stored LastDir.
 */
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyStoreGivesDefaults();
    void roundTripsEveryKey();
    void roundTripsTexts_data();
    void roundTripsTexts();
    void writesKeysAndTextForms();
    void windowStateDecidesBounds_data();
    void windowStateDecidesBounds();
    void writesNumbersAsPlainDecimal_data();
    void writesNumbersAsPlainDecimal();
    void fallsBackOnUnreadableValues_data();
    void fallsBackOnUnreadableValues();
    void readsCopyrightKeyWithBlankOnly();
    void lastDirBecomesCurrentFolder();
    void unusableLastDirKeepsCurrentFolder_data();
    void unusableLastDirKeepsCurrentFolder();
    void savesCurrentFolderAsLastDir();
    void nativeStoreIsTheFileChecked();
    void storeThatIsNoRegularFile_data();
    void storeThatIsNoRegularFile();

private:
    // These three helpers bypass SettingsStore and open the same INI file with a QSettings of
    // their own, so a test sees exactly the text stored under each key; each QSettings is dropped
    // on return, which writes any change to the file.
    void writeRaw(const QString &key, const QString &value) const;
    QVariant readRaw(const QString &key) const;
    QStringList storedKeys() const;
    // Loads from a fresh store into a record holding leftovers, so that a field the loader
    // forgets to set shows.
    WindowLayout load(AppSettings &settings) const;
    void save(const AppSettings &settings, const WindowLayout &layout) const;
    // The values a load from an empty store must give; fallsBackOnUnreadableValues also uses it,
    // so one bad value in any key must leave every field here at its default.
    static void verifyDefaults(const AppSettings &settings, const WindowLayout &layout);
    // Comparing canonical forms keeps links in the temporary folder's path from making the same
    // folder look different from the path QDir::currentPath reports.
    static QString canonical(const QString &folder) { return QFileInfo(folder).canonicalFilePath(); }

    // Working folder at the start of the run; cleanup returns to it after each test so that one
    // test's load into LastDir cannot shift the next test's folder.
    QString m_startFolder;
    // Lives for the whole run because HOME and XDG_CONFIG_HOME point into it; deleting it earlier
    // would leave the native store pointing nowhere.
    std::unique_ptr<QTemporaryDir> m_home;
    // Replaced in init and reset in cleanup, so every test starts with an empty folder and m_ini
    // is never shared between tests.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
};

namespace {

// Exact, not fuzzy: a stored number must come back as the very same float.
bool sameFloat(float a, float b)
{
    // Comparing bits rather than with == makes 0 and -0 differ, so a sign lost in storage fails
    // the test.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every text is non-empty and unlike any default, and ConfirmRename is true against a default of
// false, so a loader that skips a field leaves a value verifyDefaults rejects.
AppSettings leftoverSettings()
{
    AppSettings s;
    s.RenameFormat = QStringLiteral("leftover");
    s.ConfirmRename = true;
    for (QString &text : s.ChipText)
        text = QStringLiteral("leftover");
    s.UnknownArtist = s.UnknownTitle = s.UnknownCopyright = QStringLiteral("leftover");
    return s;
}

const QStringList AllKeys = {
    QStringLiteral("ConfirmRename"),  QStringLiteral("Columns"),       QStringLiteral("FDS"),
    QStringLiteral("Format"),         QStringLiteral("Height"),        QStringLiteral("LastDir"),
    QStringLiteral("Left"),           QStringLiteral("MMC5"),          QStringLiteral("NAMCO"),
    QStringLiteral("SUNSOFT"),        QStringLiteral("Top"),           QStringLiteral("UNKNOWN COPYRIGHT"),
    QStringLiteral("UNKNOWN_ARTIST"), QStringLiteral("UNKNOWN_TITLE"), QStringLiteral("VRCVI"),
    QStringLiteral("VRCVII"),         QStringLiteral("Width"),         QStringLiteral("WindowState"),
};

} // namespace

void tst_Settings::initTestCase()
{
    // A home of this run's own: the user's store and the organisation's file live below it, and a
    // pipe that a killed run left there would make the next run's first read wait for ever.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Set before any QSettings or QStandardPaths call, so every per-user path resolves below the
    // temporary home.
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("config"))));
    // With test mode on, QStandardPaths returns test folders, which here also lie below the
    // temporary home.
    QStandardPaths::setTestModeEnabled(true);
    m_startFolder = QDir::currentPath();
}

void tst_Settings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The file is not created here; a test that writes nothing first loads from a missing file.
    m_ini = m_dir->filePath(QStringLiteral("quorvin.ini"));
}

void tst_Settings::cleanup()
{
    // Leave the folder before m_dir is deleted, so the process is never left inside a removed
    // folder.
    QVERIFY(QDir::setCurrent(m_startFolder));
    m_dir.reset();
}

void tst_Settings::writeRaw(const QString &key, const QString &value) const
{
    QSettings raw(m_ini, QSettings::IniFormat);
    raw.setValue(key, value);
}

QVariant tst_Settings::readRaw(const QString &key) const
{
    QSettings raw(m_ini, QSettings::IniFormat);
    return raw.value(key);
}

QStringList tst_Settings::storedKeys() const
{
    QSettings raw(m_ini, QSettings::IniFormat);
    QStringList keys = raw.allKeys();
    keys.sort();
    return keys;
}

WindowLayout tst_Settings::load(AppSettings &settings) const
{
    settings = leftoverSettings();
    // A new store for each load and each save, dropped on return, so every call acts like a
    // separate start or exit of the program.
    SettingsStore store(m_ini);
    return LoadSettings(store, settings);
}

void tst_Settings::save(const AppSettings &settings, const WindowLayout &layout) const
{
    SettingsStore store(m_ini);
    SaveSettings(store, settings, layout);
}

void tst_Settings::verifyDefaults(const AppSettings &settings, const WindowLayout &layout)
{
    QCOMPARE(settings.RenameFormat, QStringLiteral("%T %F.nsf"));
    QCOMPARE(settings.ConfirmRename, false);
    QCOMPARE(settings.ChipText[0], QStringLiteral("- (Konami VRCVI)"));
    QCOMPARE(settings.ChipText[1], QStringLiteral("- (Konami VRCVII)"));
    QCOMPARE(settings.ChipText[2], QStringLiteral("- (FDS Sound)"));
    QCOMPARE(settings.ChipText[3], QStringLiteral("- (MMC5 Audio)"));
    QCOMPARE(settings.ChipText[4], QStringLiteral("- (Namco 106)"));
    QCOMPARE(settings.ChipText[5], QStringLiteral("- (Sunsoft FME-07)"));
    QCOMPARE(settings.UnknownArtist, QStringLiteral("Unknown Artist"));
    QCOMPARE(settings.UnknownTitle, QStringLiteral("Unknown Title"));
    QCOMPARE(settings.UnknownCopyright, QStringLiteral("Unknown Copyright"));
    QVERIFY(sameFloat(layout.Left, 500));
    QVERIFY(sameFloat(layout.Top, 500));
    QVERIFY(sameFloat(layout.Width, 5000));
    QVERIFY(sameFloat(layout.Height, 4000));
    QCOMPARE(layout.WindowState, qint16(0));
    QVERIFY(sameFloat(layout.FirstColumnWidth, -1));
}

void tst_Settings::emptyStoreGivesDefaults()
{
    // Starting inside m_dir lets the check below tell whether the load moved the working folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    AppSettings settings;
    const WindowLayout layout = load(settings);
    verifyDefaults(settings, layout);
    // The default last folder is a drive root of another system; here it must change nothing.
    QCOMPARE(QDir::currentPath(), canonical(m_dir->path()));
}

void tst_Settings::roundTripsEveryKey()
{
    AppSettings saved;
    saved.RenameFormat = QStringLiteral("%A - %T (%S) %F.nsf");
    saved.ConfirmRename = true;
    for (int i = 0; i < 6; ++i)
        saved.ChipText[i] = QStringLiteral(" [chip %1]").arg(i);
    saved.UnknownArtist = QStringLiteral("Nobody");
    saved.UnknownTitle = QStringLiteral("Untitled");
    saved.UnknownCopyright = QStringLiteral("Public");
    WindowLayout layout;
    // 12.5 and 6000.25 are exact in binary, while 1626.6666f is not, so the stored text must carry
    // enough digits to give back the same bits.
    layout.Left = 12.5f;
    layout.Top = -30;
    layout.Width = 6000.25f;
    layout.Height = 4500;
    layout.FirstColumnWidth = 1626.6666f;
    save(saved, layout);

    AppSettings loaded;
    WindowLayout back = load(loaded);
    QCOMPARE(loaded.RenameFormat, saved.RenameFormat);
    QCOMPARE(loaded.ConfirmRename, true);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(loaded.ChipText[i], saved.ChipText[i]);
    QCOMPARE(loaded.UnknownArtist, saved.UnknownArtist);
    QCOMPARE(loaded.UnknownTitle, saved.UnknownTitle);
    QCOMPARE(loaded.UnknownCopyright, saved.UnknownCopyright);
    QVERIFY(sameFloat(back.Left, 12.5f));
    QVERIFY(sameFloat(back.Top, -30));
    QVERIFY(sameFloat(back.Width, 6000.25f));
    QVERIFY(sameFloat(back.Height, 4500));
    QVERIFY(sameFloat(back.FirstColumnWidth, 1626.6666f));
    QCOMPARE(back.WindowState, qint16(0));

    // The other value of each switch: false must overwrite true, maximised must come back.
    saved.ConfirmRename = false;
    // 2 is the maximised state, as the rows of windowStateDecidesBounds_data name it.
    layout.WindowState = 2;
    save(saved, layout);
    back = load(loaded);
    QCOMPARE(loaded.ConfirmRename, false);
    QCOMPARE(back.WindowState, qint16(2));
}

void tst_Settings::roundTripsTexts_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");

    // The QSettings INI format reads commas as list separators and a leading @ as a typed value,
    // so these rows check that each text comes back as one plain string.
    QTest::newRow("comma") << QStringLiteral("%T, %A");
    QTest::newRow("several commas") << QStringLiteral(",a,,b,");
    QTest::newRow("leading and trailing blanks") << QStringLiteral("  padded  ");
    // An empty text must come back empty, not be taken as missing and replaced by the default.
    QTest::newRow("empty") << QString();
    QTest::newRow("blank only") << QStringLiteral(" ");
    QTest::newRow("at sign first") << QStringLiteral("@Variant(x)");
    QTest::newRow("double quotes and semicolon") << QStringLiteral("a \"b\"; c");
    QTest::newRow("backslashes") << QStringLiteral("C:\\music\\");
    QTest::newRow("percent escapes") << QStringLiteral("%20%T%%");
    QTest::newRow("ini syntax") << QStringLiteral("[General]\nkey=value #x");
    QTest::newRow("beyond Latin-1") << QStringLiteral("\u00DC \u65E5\u672C \u20AC \U0001F3B5");
    // These must stay text and not turn into a switch or a number on the way back.
    QTest::newRow("looks like a switch") << QStringLiteral("true");
    QTest::newRow("looks like a number") << QStringLiteral("1e5");
    QTest::newRow("long") << QString(500, QLatin1Char('w'));
    // clang-format on
}

void tst_Settings::roundTripsTexts()
{
    QFETCH(QString, text);

    AppSettings saved;
    saved.RenameFormat = text;
    for (QString &chip : saved.ChipText)
        chip = text;
    saved.UnknownArtist = saved.UnknownTitle = saved.UnknownCopyright = text;
    // Only the texts matter here, so the layout is left at its default.
    save(saved, WindowLayout());

    AppSettings loaded;
    load(loaded);
    QCOMPARE(loaded.RenameFormat, text);
    for (const QString &chip : loaded.ChipText)
        QCOMPARE(chip, text);
    QCOMPARE(loaded.UnknownArtist, text);
    QCOMPARE(loaded.UnknownTitle, text);
    QCOMPARE(loaded.UnknownCopyright, text);
}

void tst_Settings::writesKeysAndTextForms()
{
    AppSettings settings;
    settings.RenameFormat = QStringLiteral("%T - %A.nsf");
    for (int i = 0; i < 6; ++i)
        settings.ChipText[i] = QStringLiteral("chip %1").arg(i);
    settings.UnknownArtist = QStringLiteral("artist?");
    settings.UnknownTitle = QStringLiteral("title?");
    settings.UnknownCopyright = QStringLiteral("copyright?");
    WindowLayout layout;
    layout.Left = 1;
    layout.Top = 2;
    layout.Width = 3;
    layout.Height = 4;
    layout.FirstColumnWidth = 5;
    save(settings, layout);

    QStringList allKeys = AllKeys;
    allKeys.sort();
    QCOMPARE(storedKeys(), allKeys);
    QCOMPARE(readRaw(QStringLiteral("Format")).toString(), QStringLiteral("%T - %A.nsf"));
    // The switch is written as "True" or "False" with a capital letter;
    // fallsBackOnUnreadableValues shows that other spellings load as the default.
    QCOMPARE(readRaw(QStringLiteral("ConfirmRename")).toString(), QStringLiteral("False"));
    QCOMPARE(readRaw(QStringLiteral("VRCVI")).toString(), QStringLiteral("chip 0"));
    QCOMPARE(readRaw(QStringLiteral("VRCVII")).toString(), QStringLiteral("chip 1"));
    QCOMPARE(readRaw(QStringLiteral("FDS")).toString(), QStringLiteral("chip 2"));
    QCOMPARE(readRaw(QStringLiteral("MMC5")).toString(), QStringLiteral("chip 3"));
    QCOMPARE(readRaw(QStringLiteral("NAMCO")).toString(), QStringLiteral("chip 4"));
    QCOMPARE(readRaw(QStringLiteral("SUNSOFT")).toString(), QStringLiteral("chip 5"));
    QCOMPARE(readRaw(QStringLiteral("UNKNOWN_ARTIST")).toString(), QStringLiteral("artist?"));
    QCOMPARE(readRaw(QStringLiteral("UNKNOWN_TITLE")).toString(), QStringLiteral("title?"));
    QCOMPARE(readRaw(QStringLiteral("UNKNOWN COPYRIGHT")).toString(), QStringLiteral("copyright?"));
    QCOMPARE(readRaw(QStringLiteral("Left")).toString(), QStringLiteral("1"));
    QCOMPARE(readRaw(QStringLiteral("Top")).toString(), QStringLiteral("2"));
    QCOMPARE(readRaw(QStringLiteral("Width")).toString(), QStringLiteral("3"));
    QCOMPARE(readRaw(QStringLiteral("Height")).toString(), QStringLiteral("4"));
    // The first column's width is stored under the key "Columns".
    QCOMPARE(readRaw(QStringLiteral("Columns")).toString(), QStringLiteral("5"));
    QCOMPARE(readRaw(QStringLiteral("WindowState")).toString(), QStringLiteral("0"));

    settings.ConfirmRename = true;
    save(settings, layout);
    QCOMPARE(readRaw(QStringLiteral("ConfirmRename")).toString(), QStringLiteral("True"));
}

void tst_Settings::windowStateDecidesBounds_data()
{
    // clang-format off
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("earlierBounds");
    QTest::addColumn<QString>("stateText");
    QTest::addColumn<int>("loadedState");

    // Only the normal state writes the bounds. Minimised is stored as normal, "0", and maximised
    // as "2"; in both, the bounds from an earlier save stay, or no bounds are written when there
    // was none.
    QTest::newRow("normal") << 0 << true << "0" << 0;
    QTest::newRow("minimised") << 1 << true << "0" << 0;
    QTest::newRow("maximised") << 2 << true << "2" << 2;
    QTest::newRow("minimised, first exit") << 1 << false << "0" << 0;
    QTest::newRow("maximised, first exit") << 2 << false << "2" << 2;
    // clang-format on
}

void tst_Settings::windowStateDecidesBounds()
{
    QFETCH(int, state);
    QFETCH(bool, earlierBounds);
    QFETCH(QString, stateText);
    QFETCH(int, loadedState);

    const AppSettings settings;
    // An earlier save in the normal state, as a previous exit would have made.
    if (earlierBounds) {
        WindowLayout earlier;
        earlier.Left = 111;
        earlier.Top = 222;
        earlier.Width = 3333;
        earlier.Height = 4444;
        earlier.FirstColumnWidth = 55;
        save(settings, earlier);
    }
    WindowLayout layout;
    layout.Left = -7;
    layout.Top = 8;
    layout.Width = 9000;
    layout.Height = 9100;
    layout.WindowState = qint16(state);
    layout.FirstColumnWidth = 777;
    save(settings, layout);

    QCOMPARE(readRaw(QStringLiteral("WindowState")).toString(), stateText);
    QCOMPARE(readRaw(QStringLiteral("Columns")).toString(), QStringLiteral("777"));
    const QStringList bounds = {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"),
                                QStringLiteral("Height")};
    QStringList expected;
    // Normal state: the new bounds. Otherwise the earlier ones, or an empty list meaning the four
    // keys must be absent.
    if (state == 0)
        expected =
            QStringList{QStringLiteral("-7"), QStringLiteral("8"), QStringLiteral("9000"), QStringLiteral("9100")};
    else if (earlierBounds)
        expected =
            QStringList{QStringLiteral("111"), QStringLiteral("222"), QStringLiteral("3333"), QStringLiteral("4444")};
    for (int i = 0; i < 4; ++i) {
        const QVariant stored = readRaw(bounds[i]);
        // An invalid QVariant means the key is not in the file at all.
        if (expected.isEmpty())
            QVERIFY2(!stored.isValid(), qPrintable(bounds[i]));
        else
            QCOMPARE(stored.toString(), expected[i]);
    }

    // The next start gets the last normal bounds (or the defaults) and the state.
    AppSettings loaded;
    const WindowLayout back = load(loaded);
    // For example, maximised on a first exit: state 2 and no earlier bounds give the defaults 500
    // for Left and 4000 for Height.
    const float left = state == 0 ? -7 : earlierBounds ? 111 : 500;
    const float height = state == 0 ? 9100 : earlierBounds ? 4444 : 4000;
    QVERIFY(sameFloat(back.Left, left));
    QVERIFY(sameFloat(back.Height, height));
    // The column width is written in every state, so 777 comes back even when the bounds do not.
    QVERIFY(sameFloat(back.FirstColumnWidth, 777));
    QCOMPARE(int(back.WindowState), loadedState);
}

void tst_Settings::writesNumbersAsPlainDecimal_data()
{
    // clang-format off
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");

    // Each number must be written as plain decimal with the fewest digits that give back the same
    // float: 0.1f gives "0.1" rather than a long expansion, large and small values have no
    // exponent, and 1234567 has no group separator.
    QTest::newRow("500") << 500.0f << "500";
    QTest::newRow("5000") << 5000.0f << "5000";
    QTest::newRow("minus one") << -1.0f << "-1";
    QTest::newRow("zero") << 0.0f << "0";
    QTest::newRow("a half") << 0.5f << "0.5";
    QTest::newRow("two thirds of a pixel") << 1626.6666f << "1626.6666";
    QTest::newRow("negative fraction") << -250.75f << "-250.75";
    QTest::newRow("one tenth") << 0.1f << "0.1";
    QTest::newRow("no exponent for large") << 10000000.0f << "10000000";
    QTest::newRow("no exponent for small") << 0.0001f << "0.0001";
    QTest::newRow("no group separator") << 1234567.0f << "1234567";
    // clang-format on
}

void tst_Settings::writesNumbersAsPlainDecimal()
{
    QFETCH(float, value);
    QFETCH(QString, text);

    WindowLayout layout;
    layout.Left = value;
    layout.Top = value;
    layout.Width = value;
    layout.Height = value;
    layout.FirstColumnWidth = value;
    save(AppSettings(), layout);

    // All five numeric keys must use the same text form.
    for (const char *key : {"Left", "Top", "Width", "Height", "Columns"})
        QCOMPARE(readRaw(QLatin1String(key)).toString(), text);

    AppSettings loaded;
    const WindowLayout back = load(loaded);
    QVERIFY(sameFloat(back.Left, value));
    QVERIFY(sameFloat(back.Top, value));
    QVERIFY(sameFloat(back.Width, value));
    QVERIFY(sameFloat(back.Height, value));
    QVERIFY(sameFloat(back.FirstColumnWidth, value));
}

void tst_Settings::fallsBackOnUnreadableValues_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    // Each row writes one bad value into an otherwise empty file, and the test expects every field
    // at its default.
    QTest::newRow("Left not a number") << "Left" << "abc";
    QTest::newRow("Top empty") << "Top" << "";
    QTest::newRow("Width nan") << "Width" << "nan";
    QTest::newRow("Height inf") << "Height" << "inf";
    QTest::newRow("Left minus inf") << "Left" << "-inf";
    // 1e39 is beyond the largest float, so it must be rejected rather than loaded as infinity.
    QTest::newRow("Width beyond a float") << "Width" << "1e39";
    QTest::newRow("Height with decimal comma") << "Height" << "4000,5";
    QTest::newRow("Left with trailing junk") << "Left" << "12px";
    QTest::newRow("Columns not a number") << "Columns" << "wide";
    // -1 is also the default column width, so this row loads the same as an absent key.
    QTest::newRow("Columns minus one, as absent") << "Columns" << "-1";
    QTest::newRow("Columns nan") << "Columns" << "nan";
    QTest::newRow("WindowState 3") << "WindowState" << "3";
    QTest::newRow("WindowState -1") << "WindowState" << "-1";
    QTest::newRow("WindowState abc") << "WindowState" << "abc";
    QTest::newRow("WindowState empty") << "WindowState" << "";
    // 65538 is 65536 + 2, so cutting it to 16 bits would give maximised; the test expects the
    // default 0 instead.
    QTest::newRow("WindowState beyond 16 bits, 2 modulo 65536") << "WindowState" << "65538";
    QTest::newRow("WindowState fraction") << "WindowState" << "1.5";
    QTest::newRow("ConfirmRename yes") << "ConfirmRename" << "yes";
    // Only "True" and "False" as written by SaveSettings are accepted; every other spelling, even
    // a different case, gives false.
    QTest::newRow("ConfirmRename lower-case true") << "ConfirmRename" << "true";
    QTest::newRow("ConfirmRename upper-case TRUE") << "ConfirmRename" << "TRUE";
    QTest::newRow("ConfirmRename 1") << "ConfirmRename" << "1";
    QTest::newRow("ConfirmRename -1") << "ConfirmRename" << "-1";
    QTest::newRow("ConfirmRename empty") << "ConfirmRename" << "";
    // clang-format on
}

// Only this program writes these keys; a value it could not have written gives the default.
void tst_Settings::fallsBackOnUnreadableValues()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);

    // Only this one key is written, so every other field is loaded from an absent key.
    writeRaw(key, stored);
    AppSettings settings;
    const WindowLayout layout = load(settings);
    verifyDefaults(settings, layout);
}

void tst_Settings::readsCopyrightKeyWithBlankOnly()
{
    // The spelling with an underscore is ignored; only the key with a blank is read.
    writeRaw(QStringLiteral("UNKNOWN_COPYRIGHT"), QStringLiteral("joined"));
    AppSettings settings;
    load(settings);
    QCOMPARE(settings.UnknownCopyright, QStringLiteral("Unknown Copyright"));

    writeRaw(QStringLiteral("UNKNOWN COPYRIGHT"), QStringLiteral("with blank"));
    load(settings);
    QCOMPARE(settings.UnknownCopyright, QStringLiteral("with blank"));

    settings.UnknownCopyright = QStringLiteral("saved");
    save(settings, WindowLayout());
    QCOMPARE(readRaw(QStringLiteral("UNKNOWN COPYRIGHT")).toString(), QStringLiteral("saved"));
    // A save writes only its own keys and leaves the underscored key untouched.
    QCOMPARE(readRaw(QStringLiteral("UNKNOWN_COPYRIGHT")).toString(), QStringLiteral("joined"));
}

void tst_Settings::lastDirBecomesCurrentFolder()
{
    // A comma, a percent escape and a non-ASCII letter test that LastDir survives the INI encoding
    // and still names the folder.
    const QString folder = m_dir->filePath(QStringLiteral("last, folder %20 \u00FC"));
    QVERIFY(QDir().mkdir(folder));
    writeRaw(QStringLiteral("LastDir"), folder);

    AppSettings settings;
    load(settings);
    QCOMPARE(QDir::currentPath(), canonical(folder));
}

void tst_Settings::unusableLastDirKeepsCurrentFolder_data()
{
    // clang-format off
    QTest::addColumn<QString>("situation");

    QTest::newRow("deleted folder") << "deleted";
    QTest::newRow("empty text") << "empty";
    QTest::newRow("a file, not a folder") << "file";
    QTest::newRow("drive path of another system") << "drive";
    // clang-format on
}

void tst_Settings::unusableLastDirKeepsCurrentFolder()
{
    QFETCH(QString, situation);

    const QString start = m_dir->filePath(QStringLiteral("start"));
    QVERIFY(QDir().mkdir(start));
    // The start folder lies inside m_dir, so it is deleted with it in cleanup.
    QVERIFY(QDir::setCurrent(start));

    QString stored;
    if (situation == QLatin1String("deleted")) {
        // Made and removed at once to get a path that surely does not exist.
        stored = m_dir->filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkdir(stored));
        QVERIFY(QDir().rmdir(stored));
    } else if (situation == QLatin1String("file")) {
        // The INI file exists by the time of the load, because writeRaw below creates it.
        stored = m_ini;
    } else if (situation == QLatin1String("drive")) {
#ifdef Q_OS_WIN
        // On Windows a path like this one can be a real folder, so the case is skipped there.
        QSKIP("a drive path is a real folder here");
#endif
        stored = QStringLiteral("q:\\music\\nsf");
    }
    // In the "empty" case stored stays an empty QString.
    writeRaw(QStringLiteral("LastDir"), stored);

    AppSettings settings;
    load(settings);
    QCOMPARE(QDir::currentPath(), canonical(start));

    // At exit the unusable folder is replaced by the folder the program ran in.
    save(settings, WindowLayout());
    // The load left the working folder at start, so the save replaces the unusable value with that
    // folder.
    QCOMPARE(readRaw(QStringLiteral("LastDir")).toString(), QDir::currentPath());
}

void tst_Settings::savesCurrentFolderAsLastDir()
{
    const QString folder = m_dir->filePath(QStringLiteral("a, b; c"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QDir::setCurrent(folder));
    save(AppSettings(), WindowLayout());
    // LastDir holds the current path, which equals the canonical form of the folder.
    QCOMPARE(readRaw(QStringLiteral("LastDir")).toString(), QDir::currentPath());
    QCOMPARE(readRaw(QStringLiteral("LastDir")).toString(), canonical(folder));

    // And the next start comes back to it from wherever it was started.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    AppSettings settings;
    load(settings);
    QCOMPARE(QDir::currentPath(), canonical(folder));
}

// The per-user file that the start checks before QSettings opens it is the one QSettings reads.
void tst_Settings::nativeStoreIsTheFileChecked()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Because of initTestCase, this folder lies below the temporary home.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QCOMPARE(SettingsStore().location(), folder + QStringLiteral("/Tamsel/Brisko.conf"));
    // A QSettings opened by organisation and application name resolves the same file as
    // SettingsStore's location, so the file checked at the start is the one QSettings reads.
    QCOMPARE(QSettings(QStringLiteral("Tamsel"), QStringLiteral("Brisko")).fileName(), SettingsStore().location());
#else
    QSKIP("the native store is no file here");
#endif
}

void tst_Settings::storeThatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("where"); // "ini", "user" or "organisation"
    QTest::addColumn<QString>("kind");  // "pipe" or "device"
    QTest::newRow("pipe at the settings file") << QStringLiteral("ini") << QStringLiteral("pipe");
    QTest::newRow("device at the settings file") << QStringLiteral("ini") << QStringLiteral("device");
    QTest::newRow("pipe at the user's file") << QStringLiteral("user") << QStringLiteral("pipe");
    QTest::newRow("pipe at the organisation's file") << QStringLiteral("organisation") << QStringLiteral("pipe");
}

// Such a store is read as empty and never written: the start neither blocks on a pipe nor
// writes into a device.
void tst_Settings::storeThatIsNoRegularFile()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QFETCH(QString, where);
    QFETCH(QString, kind);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The "ini" case uses SettingsStore(m_ini). The other two use the default SettingsStore, whose
    // native store on Unix reads both the user's file and the organisation's shared file.
    QString path = m_ini;
    if (where == QLatin1String("user"))
        path = config + QStringLiteral("/Tamsel/Brisko.conf");
    else if (where == QLatin1String("organisation"))
        path = config + QStringLiteral("/Tamsel.conf");
    // The parent folder must exist and any earlier file must be gone, or mkfifo and link below
    // would fail.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile::remove(path);
    const QByteArray raw = QFile::encodeName(path);
    if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(raw.constData(), 0600), 0);
    } else {
        // A device node of our own, like /dev/null: a store that wrote through a link to the real
        // one would replace the system's device with a file.
        const QByteArray device = QFile::encodeName(m_dir->filePath(QStringLiteral("null")));
        // Creating a device node needs root rights, so without them the case is skipped.
        if (::mknod(device.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
        // The store's path is a link to the node; stat below follows the link, so it checks the
        // node itself.
        QVERIFY(QFile::link(QFile::decodeName(device), path));
    }
    // Removes the pipe or link even when a check fails, so a later test never opens it.
    const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });

    // The promise lets this thread wait with a time limit, since an open of a pipe with no writer
    // would otherwise never return.
    std::promise<bool> done;
    std::future<bool> saved = done.get_future();
    AppSettings settings = leftoverSettings();
    WindowLayout layout;
    // A whole start and exit of the program on its own thread: load, save, then sync.
    std::thread start([&] {
        std::unique_ptr<SettingsStore> store =
            where == QLatin1String("ini") ? std::make_unique<SettingsStore>(m_ini) : std::make_unique<SettingsStore>();
        layout = LoadSettings(*store, settings);
        SaveSettings(*store, settings, layout);
        // sync is expected to report false, because the store refuses to write into such a file.
        done.set_value(store->sync());
    });
    const bool finished = saved.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        // Let the blocked open through before failing, so the thread can end.
        const int fd = ::open(raw.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    // Join before any QVERIFY can return, since destroying a joinable std::thread ends the program
    // and the lambda refers to locals.
    start.join();
    QVERIFY2(finished, "the store blocked on the file");
    QVERIFY(!saved.get());
    // The leftovers were replaced by defaults, so the store was read as empty.
    verifyDefaults(settings, layout);
    struct stat st;
    QCOMPARE(::stat(raw.constData(), &st), 0);
    // The pipe or device is still of its kind, so no regular file was written in its place.
    QVERIFY(kind == QLatin1String("pipe") ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
#else
    QSKIP("the native store is no file here");
#endif
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
