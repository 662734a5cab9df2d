#pragma once

#include <QString>

#include <memory>

class QSettings;

// The options of the program; the default member initialisers are the defaults of a first run.
struct AppSettings
{
    QString RenameFormat = QStringLiteral("%T %F.nsf");
    bool ConfirmRename = false;
    // Index i belongs to the chip bit of value 2 to the power i.
    QString ChipText[6] = {
        QStringLiteral("- (Konami VRCVI)"), QStringLiteral("- (Konami VRCVII)"), QStringLiteral("- (FDS Sound)"),
        QStringLiteral("- (MMC5 Audio)"),   QStringLiteral("- (Namco 106)"),     QStringLiteral("- (Sunsoft FME-07)"),
    };
    QString UnknownArtist = QStringLiteral("Unknown Artist");
    QString UnknownTitle = QStringLiteral("Unknown Title");
    QString UnknownCopyright = QStringLiteral("Unknown Copyright");
};

// The main window's place and size in twips, outer bounds; a FirstColumnWidth of -1 means none stored.
struct WindowLayout
{
    float Left = 500, Top = 500, Width = 5000, Height = 4000;
    qint16 WindowState = 0;
    float FirstColumnWidth = -1;
};

// The per-user store of text values: organisation "Tamsel", application "Brisko", keys at the top level.
class SettingsStore
{
public:
    SettingsStore();
    explicit SettingsStore(const QString &iniFile);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString ReadSetting(const QString &key, const QString &defaultText) const;
    void WriteSetting(const QString &key, const QString &text);

    // Writes what is pending to disk; false when the store could not be written.
    bool sync();
    QString location() const;

private:
    // None when the file is no regular file: every key then reads its default and nothing is written.
    std::unique_ptr<QSettings> m_settings;
    QString m_path;
};

WindowLayout LoadSettings(SettingsStore &store, AppSettings &settings);
// The options alone: no window layout, and the current folder stays as it is.
void LoadAppSettings(const SettingsStore &store, AppSettings &settings);
void SaveSettings(SettingsStore &store, const AppSettings &settings, const WindowLayout &layout);

// The decimal text form of stored numbers: no exponent, no group separators, a fraction only when
// there is one, and as few digits as read back to the same value.
QString NumberText(float value);
