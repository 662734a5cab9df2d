/*
 * Shows and edits one listed file's header in a fixed layout given in twips through
 * DialogSupport::place. open() disables the main window, reads the selected row's file with its
 * song titles, and builds the dialog, keeping the identity read in m_read. Editing any box enables
 * Save. saveClicked() normalises the three texts, writes them through the list, and on success
 * reads the file back to refresh the row and m_read. When the write fails, the row is refreshed if
 * the file still reads, and removed if it does not.
 */
#include "dialogs/frminfo.h"

#include "dialogs/dialogsupport.h"
#include "dialogs/headertextbox.h"
#include "filelist/filelist.h"
#include "nsf/headertext.h"
#include "nsf/nsfchunkedit.h"
#include "platform/platform.h"
#include "util/codepage.h"
#include "util/paths.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using DialogSupport::place;

namespace {

// Creates a named label, placed at the given twips.
QLabel *addLabel(QWidget *parent, const char *name, const QString &text, double left, double top, double width,
                 double height)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    place(*label, left, top, width, height);
    return label;
}

// The user sees the box hold what is saved.
QString savedText(QLineEdit *box)
{
    const QString text = TextToSave(box->text());
    // setText runs only on a change; it fires textChanged, which enables Save again, so a
    // successful save disables Save only after all three boxes are done.
    if (text != box->text())
        box->setText(text);
    return text;
}

} // namespace

QString frmInfo::chipLine(qint16 chipFlags)
{
    // Run together with nothing between them; bits 6 and 7 alone leave the line empty.
    return chipFlags == 0 ? QStringLiteral("Standard") : ChipNames(chipFlags).join(QString());
}

frmInfo *frmInfo::open(FileList &list, Platform &platform, QWidget &window)
{
    const int row = list.selectedRow();
    // No selected row: nullptr with no message, and the window is left enabled.
    if (row < 0)
        return nullptr;
    // Disabled before the read and enabled again when the read fails; after a successful read it
    // stays disabled.
    window.setEnabled(false);
    NsfInfo info;
    info.Path = list.pathAt(row);
    NativeFs::FileIdentity read;
    NsfDetails details;
    details.SongTitlesWanted = true;
    if (!ReadNsfInfo(info, &read, &details)) {
        platform.showError(QStringLiteral("Unable to show info..."), QStringLiteral("Error"));
        window.setEnabled(true);
        return nullptr;
    }
    auto *dialog = new frmInfo(list, window, info, details);
    // Set after construction; the constructor does not use it.
    dialog->m_read = read;
    DialogSupport::showCentred(*dialog);
    return dialog;
}

frmInfo::frmInfo(FileList &list, QWidget &window, const NsfInfo &info, const NsfDetails &details)
    : QDialog(nullptr), m_list(list), m_window(window), m_info(info), m_details(details)
{
    setObjectName(QStringLiteral("frmInfo"));
    setWindowTitle(QStringLiteral("File information"));
    // The song titles of a file that has them go below the buttons, in room of their own.
    const bool songTitles = !m_details.SongTitles.isEmpty();
    // The extra 1905 twips of height hold the separator at 4230 and the list that runs from 4440
    // to 5775.
    DialogSupport::prepare(*this, window, 4620, songTitles ? 6015 : 4110);

    addLabel(this, "Label1", QStringLiteral("Filename:"), 240, 120, 1335, 255);
    QLabel *fileName = addLabel(this, "lblFilename", QString(), 1320, 120, 3015, 615);
    fileName->setWordWrap(true);
    fileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DialogSupport::addSeparator(*this, 120, 4440, 840);
    addLabel(this, "Label2", QStringLiteral("Title:"), 240, 1080, 1335, 255);
    m_title = addTextBox("txtTitle", 1080, m_info.Title);
    addLabel(this, "Label5", QStringLiteral("Artist:"), 240, 1440, 1335, 255);
    m_artist = addTextBox("txtArtist", 1440, m_info.Artist);
    addLabel(this, "Label4", QStringLiteral("Copyright:"), 240, 1800, 1455, 255);
    m_copyright = addTextBox("txtCopyright", 1800, m_info.Copyright);
    DialogSupport::addSeparator(*this, 120, 4440, 2280);
    addLabel(this, "Label3", QStringLiteral("Songs:"), 240, 2520, 1335, 255);
    QLabel *songs = addLabel(this, "lblSongs", QString(), 1320, 2520, 3015, 255);
    // The form shares the songs' line, to the right of their count.
    addLabel(this, "Label7", QStringLiteral("Form:"), 2760, 2520, 615, 255);
    // The form's label and value lie inside lblSongs' width (1320 to 4335), which is why raise()
    // below puts the value on top.
    QLabel *form = addLabel(this, "lblForm", NsfFormName(m_details.Form), 3360, 2520, 975, 255);
    addLabel(this, "Label6", QStringLiteral("Sound Chip:"), 240, 2880, 1335, 255);
    QLabel *chips = addLabel(this, "lblSpecials", QString(), 1320, 2880, 3015, 255);
    DialogSupport::addSeparator(*this, 120, 4440, 3360);

    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("cmdSave"));
    // Enter presses the focused button; elsewhere the default one.
    m_save->setAutoDefault(true);
    place(*m_save, 2040, 3600, 1095, 375);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdOk"));
    close->setDefault(true);
    place(*close, 3240, 3600, 1095, 375);
    connect(m_save, &QPushButton::clicked, this, &frmInfo::saveClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    if (songTitles) {
        DialogSupport::addSeparator(*this, 120, 4440, 4230);
        addLabel(this, "Label8", QStringLiteral("Song titles:"), 240, 4440, 1335, 255);
        auto *titles = new QListWidget(this);
        titles->setObjectName(QStringLiteral("lstSongTitles"));
        for (qsizetype i = 0; i < m_details.SongTitles.size(); ++i)
            titles->addItem(QString::number(i + 1) + QStringLiteral(". ") + m_details.SongTitles.at(i));
        titles->setEditTriggers(QAbstractItemView::NoEditTriggers);
        place(*titles, 1320, 4440, 3015, 1335);
    }

    for (QLineEdit *box : {m_title, m_artist, m_copyright})
        connect(box, &QLineEdit::textChanged, m_save, [this] { m_save->setEnabled(true); });

    fileName->setText(FileNameOf(m_info.Path));
    m_title->setText(m_info.Title);
    m_artist->setText(m_info.Artist);
    m_copyright->setText(m_info.Copyright);
    songs->setText(QString::number(m_info.SongCount));
    chips->setText(chipLine(m_info.ChipFlags));
    form->raise();
    m_save->setEnabled(false);
    m_title->setFocus();
}

QLineEdit *frmInfo::addTextBox(const char *name, double top, const QString &loaded)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    // The limits follow where the file keeps its texts: an auth chunk or the header.
    LimitHeaderTyping(box, loaded, m_details.TextsInChunks ? TextsKept::InChunks : TextsKept::InHeader);
    place(*box, 1320, top, 3015, 285);
    return box;
}

void frmInfo::saveClicked()
{
    FileList &list = m_list;
    // The path is taken from the row selected at Save, while m_read still holds the identity from
    // the last read.
    const int row = list.selectedRow();
    if (row < 0)
        return;
    m_info.Path = list.pathAt(row);
    m_info.Title = savedText(m_title);
    m_info.Artist = savedText(m_artist);
    m_info.Copyright = savedText(m_copyright);

    if (!list.WriteNsfInfo(m_info, m_read)) {
        // A file that still reads keeps its row, read back, and the dialog stays open with what
        // was typed, to try again or to close; only a file that no longer reads leaves the list.
        NsfInfo now;
        now.Path = m_info.Path;
        NsfDetails details;
        if (ReadNsfInfo(now, nullptr, &details)) {
            list.refreshRow(row, now, details.Form);
            return;
        }
        // The row goes, the window is enabled again and the dialog closes.
        list.removeRowShowingCount(row);
        m_window.setEnabled(true);
        reject();
        return;
    }
    // The read-back renews m_info, m_read and m_details, so a second Save uses the new identity;
    // if it fails, the row is not refreshed, but Save is still disabled.
    if (ReadNsfInfo(m_info, &m_read, &m_details))
        list.refreshRow(row, m_info, m_details.Form);
    m_save->setEnabled(false);
}
