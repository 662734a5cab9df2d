/*
 * Edits the rename settings: the format, the confirm switch, and nine replacement texts, picked
 * one at a time in a combo box and typed in a single line box. The nine texts live in m_slots, a
 * working copy filled from the settings at construction, so changing entry or typing touches only
 * the copy. slotField maps a slot number to its settings field, both when loading and when saving.
 * Only Ok writes back: once the format is checked and cleaned, it stores the slots, the format and
 * the switch and refreshes the list's previews. Cancel leaves the settings untouched.
 */
#include "dialogs/frmsettings.h"

#include "dialogs/dialogsupport.h"
#include "filelist/filelist.h"
#include "platform/platform.h"
#include "rename/namebuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using DialogSupport::place;

namespace {

const char *const Entries[9] = {
    "Konami VRCVI",    "Konami VRCVII", "FDS Sound",      "MMC5 Audio",        "Namco 106",
    "Sunsoft FME - 7", "Unknown Title", "Unknown Artist", "Unknown Copyright",
};

// Slot 6 holds the title's text and slot 7 the artist's.
QString *slotField(AppSettings &settings, int slot)
{
    if (slot < 6)
        return &settings.ChipText[slot];
    if (slot == 6)
        return &settings.UnknownTitle;
    if (slot == 7)
        return &settings.UnknownArtist;
    return &settings.UnknownCopyright;
}

} // namespace

frmSettings *frmSettings::open(AppSettings &settings, FileList &list, Platform &platform, QWidget &window)
{
    auto *dialog = new frmSettings(settings, list, platform, window);
    DialogSupport::showCentred(*dialog);
    return dialog;
}

frmSettings::frmSettings(AppSettings &options, FileList &list, Platform &platform, QWidget &window)
    : QDialog(nullptr), m_settings(options), m_list(list), m_platform(platform)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    DialogSupport::prepare(*this, window, 6135, 4215);

    auto *formatFrame = new QGroupBox(QStringLiteral("Rename Format"), this);
    formatFrame->setObjectName(QStringLiteral("Frame1"));
    place(*formatFrame, 120, 120, 4695, 2055);
    m_format = new QLineEdit(formatFrame);
    m_format->setObjectName(QStringLiteral("txtFormat"));
    place(*m_format, 240, 360, 4215, 285);
    m_legend = new QLabel(formatFrame);
    m_legend->setObjectName(QStringLiteral("lblInfo"));
    m_legend->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(*m_legend, 360, 840, 4215, 1095);

    auto *replaceFrame = new QGroupBox(QStringLiteral("Replacements"), this);
    replaceFrame->setObjectName(QStringLiteral("Frame6"));
    place(*replaceFrame, 120, 2280, 4695, 855);
    m_replace = new QComboBox(this);
    m_replace->setObjectName(QStringLiteral("cmbReplace"));
    place(*m_replace, 360, 2520, 1935, 315);
    m_replacement = new QLineEdit(this);
    m_replacement->setObjectName(QStringLiteral("txtReplace"));
    place(*m_replacement, 2400, 2520, 2175, 285);

    auto *confirmFrame = new QGroupBox(this);
    confirmFrame->setObjectName(QStringLiteral("Frame5"));
    place(*confirmFrame, 120, 3240, 4695, 855);
    m_confirm = new QCheckBox(QStringLiteral("Manually confirm each renaming"), confirmFrame);
    m_confirm->setObjectName(QStringLiteral("chkConfirm"));
    place(*m_confirm, 360, 360, 3975, 255);

    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    place(*ok, 5040, 240, 975, 375);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Enter presses the focused button; elsewhere the default one.
    cancel->setAutoDefault(true);
    place(*cancel, 5040, 720, 975, 375);
    connect(ok, &QPushButton::clicked, this, &frmSettings::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Load: the legend, the switch, the format, the entries, the working copy, then entry 0.
    const AppSettings &settings = m_settings;
    m_legend->setText(QStringLiteral("%T = Title\n%A = Artist\n%C = Copyright Holder\n%S = Number Of Songs\n"
                                     "%F = Extra Sound Chip Features"));
    m_confirm->setChecked(settings.ConfirmRename);
    m_format->setText(settings.RenameFormat);
    m_replace->blockSignals(true);
    m_replace->clear();
    for (const char *entry : Entries)
        m_replace->addItem(QString::fromLatin1(entry));
    m_replace->blockSignals(false);
    // A copy, because slotField takes a non-const AppSettings while settings is a const reference.
    AppSettings copy = settings;
    for (int slot = 0; slot < 9; ++slot)
        m_slots[slot] = *slotField(copy, slot);
    // Connected only after m_slots is filled, so the first entry shown holds its loaded text.
    connect(m_replace, &QComboBox::currentIndexChanged, this, &frmSettings::showSlot);
    // Typing is stored into the entry now picked; the setText in showSlot also passes through
    // here, writing the same text back.
    connect(m_replacement, &QLineEdit::textChanged, this, [this](const QString &text) {
        const int slot = m_replace->currentIndex();
        if (slot >= 0 && slot < 9)
            m_slots[slot] = text;
    });
    // The first addItem already made index 0 current while signals were blocked, so this changes
    // nothing and emits nothing, hence the explicit showSlot(0).
    m_replace->setCurrentIndex(0);
    showSlot(0);
    m_format->setFocus();
}

void frmSettings::showSlot(int slot)
{
    if (slot >= 0 && slot < 9)
        m_replacement->setText(m_slots[slot]);
}

void frmSettings::okClicked()
{
    Platform &platform = m_platform;
    const QString format = m_format->text();
    // The format must be non-empty and contain '%'; otherwise the dialog stays open and nothing is
    // stored.
    if (format.isEmpty() || !format.contains(QLatin1Char('%'))) {
        platform.showError(QStringLiteral("Not a valid format..."), QStringLiteral("Error"));
        return;
    }

    QString cleaned;
    bool dropped = false;
    // Drops each character IsForbiddenNameChar rejects and keeps the rest in order; the '%' check
    // above ran on the text before this.
    for (const QChar c : format) {
        if (IsForbiddenNameChar(c))
            dropped = true;
        else
            cleaned += c;
    }
    // The box shows the cleaned format, and saving goes on after the warning.
    m_format->setText(cleaned);
    if (dropped)
        platform.showError(QStringLiteral("One or more charachters were invalid and have been removed..."),
                           QStringLiteral("Warning"));

    AppSettings &settings = m_settings;
    for (int slot = 0; slot < 9; ++slot)
        *slotField(settings, slot) = m_slots[slot];
    settings.RenameFormat = cleaned;
    // Runs once the texts and the format are stored, but before ConfirmRename is set.
    m_list.RefreshPreviews();
    settings.ConfirmRename = m_confirm->isChecked();
    accept();
}
