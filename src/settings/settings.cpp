#include "settings/settings.h"

#include "util/filerename.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <charconv>
#include <cmath>

namespace {

const QString ChipKeys[6] = {
    QStringLiteral("VRCVI"), QStringLiteral("VRCVII"), QStringLiteral("FDS"),
    QStringLiteral("MMC5"),  QStringLiteral("NAMCO"),  QStringLiteral("SUNSOFT"),
};
const QString FormatKey = QStringLiteral("Format");
const QString ConfirmKey = QStringLiteral("ConfirmRename");
const QString LeftKey = QStringLiteral("Left");
const QString TopKey = QStringLiteral("Top");
const QString WidthKey = QStringLiteral("Width");
const QString HeightKey = QStringLiteral("Height");
const QString ColumnsKey = QStringLiteral("Columns");
const QString StateKey = QStringLiteral("WindowState");
const QString LastDirKey = QStringLiteral("LastDir");
const QString UnknownArtistKey = QStringLiteral("UNKNOWN_ARTIST");
const QString UnknownTitleKey = QStringLiteral("UNKNOWN_TITLE");
// A blank, not an underscore: stores of earlier runs hold the key in this form.
const QString UnknownCopyrightKey = QStringLiteral("UNKNOWN COPYRIGHT");

float readNumber(const SettingsStore &store, const QString &key, float defaultValue)
{
    bool ok = false;
    const float value = store.ReadSetting(key, NumberText(defaultValue)).trimmed().toFloat(&ok);
    return ok && std::isfinite(value) ? value : defaultValue;
}

qint16 readWindowState(const SettingsStore &store)
{
    bool ok = false;
    const qint16 state = store.ReadSetting(StateKey, QStringLiteral("0")).trimmed().toShort(&ok);
    return ok && state >= 0 && state <= 2 ? state : 0;
}

bool readConfirm(const SettingsStore &store)
{
    return store.ReadSetting(ConfirmKey, QStringLiteral("False")) == QLatin1String("True");
}

// A settings file that is no regular file is treated like one that cannot be read: a pipe would
// block the start as soon as it is opened, and a device would take what is written to it.
bool usableFile(const QString &path)
{
    // QFileInfo counts devices as files: the file layer tells regular files apart.
    const NativeFs::EntryState state = EntryStateOf(path);
    return !state.entry.known() || state.file.known();
}

} // namespace

SettingsStore::SettingsStore()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // The files QSettings reads for the user, the organisation-wide one included, as soon as it
    // is made.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    m_path = folder + QStringLiteral("/Tamsel/Brisko.conf");
    if (!usableFile(m_path) || !usableFile(folder + QStringLiteral("/Tamsel.conf")))
        return;
#endif
    m_settings = std::make_unique<QSettings>(QStringLiteral("Tamsel"), QStringLiteral("Brisko"));
}

SettingsStore::SettingsStore(const QString &iniFile) : m_path(iniFile)
{
    if (usableFile(iniFile))
        m_settings = std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadSetting(const QString &key, const QString &defaultText) const
{
    if (!m_settings)
        return defaultText;
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return defaultText;
    // A hand-edited INI value with a comma comes back as a list; the text is its parts rejoined.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void SettingsStore::WriteSetting(const QString &key, const QString &text)
{
    if (m_settings)
        m_settings->setValue(key, text);
}

bool SettingsStore::sync()
{
    if (!m_settings)
        return false;
    m_settings->sync();
    return m_settings->status() == QSettings::NoError && m_settings->isWritable();
}

QString SettingsStore::location() const
{
    return m_settings ? m_settings->fileName() : m_path;
}

QString NumberText(float value)
{
    char text[64];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return QString::fromLatin1(text, r.ptr - text);
}

void LoadAppSettings(const SettingsStore &store, AppSettings &settings)
{
    const AppSettings defaults;
    settings.RenameFormat = store.ReadSetting(FormatKey, defaults.RenameFormat);
    settings.ConfirmRename = readConfirm(store);
    for (int i = 0; i < 6; ++i)
        settings.ChipText[i] = store.ReadSetting(ChipKeys[i], defaults.ChipText[i]);
    settings.UnknownArtist = store.ReadSetting(UnknownArtistKey, defaults.UnknownArtist);
    settings.UnknownTitle = store.ReadSetting(UnknownTitleKey, defaults.UnknownTitle);
    settings.UnknownCopyright = store.ReadSetting(UnknownCopyrightKey, defaults.UnknownCopyright);
}

WindowLayout LoadSettings(SettingsStore &store, AppSettings &settings)
{
    WindowLayout layout;
    const WindowLayout defaultLayout;

    LoadAppSettings(store, settings);
    layout.Left = readNumber(store, LeftKey, defaultLayout.Left);
    layout.Top = readNumber(store, TopKey, defaultLayout.Top);
    layout.Width = readNumber(store, WidthKey, defaultLayout.Width);
    layout.Height = readNumber(store, HeightKey, defaultLayout.Height);
    layout.FirstColumnWidth = readNumber(store, ColumnsKey, defaultLayout.FirstColumnWidth);
    layout.WindowState = readWindowState(store);

    // A folder that is gone or a path of another system leaves the start folder current.
    const QString lastDir = store.ReadSetting(LastDirKey, QStringLiteral("c:\\"));
    if (!lastDir.isEmpty())
        QDir::setCurrent(lastDir);
    return layout;
}

void SaveSettings(SettingsStore &store, const AppSettings &settings, const WindowLayout &layout)
{
    store.WriteSetting(FormatKey, settings.RenameFormat);
    store.WriteSetting(ConfirmKey, settings.ConfirmRename ? QStringLiteral("True") : QStringLiteral("False"));
    store.WriteSetting(LastDirKey, QDir::currentPath());
    store.WriteSetting(ColumnsKey, NumberText(layout.FirstColumnWidth));
    for (int i = 0; i < 6; ++i)
        store.WriteSetting(ChipKeys[i], settings.ChipText[i]);
    store.WriteSetting(UnknownArtistKey, settings.UnknownArtist);
    store.WriteSetting(UnknownTitleKey, settings.UnknownTitle);
    store.WriteSetting(UnknownCopyrightKey, settings.UnknownCopyright);
    // Minimised and maximised windows keep the last normal bounds for the next start.
    if (layout.WindowState == 0) {
        store.WriteSetting(LeftKey, NumberText(layout.Left));
        store.WriteSetting(TopKey, NumberText(layout.Top));
        store.WriteSetting(WidthKey, NumberText(layout.Width));
        store.WriteSetting(HeightKey, NumberText(layout.Height));
    }
    store.WriteSetting(StateKey, QString::number(layout.WindowState == 1 ? 0 : layout.WindowState));
}
