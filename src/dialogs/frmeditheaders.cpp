#include "dialogs/frmeditheaders.h"

#include "dialogs/dialogsupport.h"
#include "dialogs/headertextbox.h"
#include "filelist/filelist.h"
#include "nsf/nsfinfo.h"
#include "platform/platform.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shown only as a placeholder, so the box's text stays empty and an untouched box writes nothing.
const QString Differs = QStringLiteral("(differs: left as it is)");

} // namespace

frmEditHeaders *frmEditHeaders::open(FileList &list, Platform &platform, QWidget &window)
{
    const QStringList selected = list.selectedPaths();
    QStringList paths;
    QList<FileIdentity> read;
    // A field is shared while every file read so far holds the same text in it.
    HeaderTexts shared;
    // Cleared only after a file has read, so an unreadable first file does not take the place of
    // the one that seeds the fields.
    bool first = true;
    // The boxes take what every file takes: auth's limits only when all keep their texts there.
    TextsKept kept = TextsKept::InChunks;
    for (const QString &path : selected) {
        NsfInfo info;
        info.Path = path;
        FileIdentity identity;
        NsfDetails details;
        // A file that fails to read is dropped entirely: it is not written, is not counted, and
        // has no effect on the shared texts or the limits.
        if (!ReadNsfInfo(info, &identity, &details))
            continue;
        // One file with its texts in the header is enough to give every box header limits, and
        // nothing switches it back.
        if (!details.TextsInChunks)
            kept = TextsKept::InHeader;
        paths.append(path);
        read.append(identity);
        const QString *texts[3] = {&info.Title, &info.Artist, &info.Copyright};
        std::optional<QString> *fields[3] = {&shared.title, &shared.artist, &shared.copyright};
        // Example, titles "A", "A", "B", "A": file 1 sets "A", file 2 matches, file 3 resets the
        // field, and file 4 cannot bring it back because an empty field skips the comparison.
        for (int i = 0; i < 3; ++i) {
            if (first)
                *fields[i] = *texts[i];
            else if (*fields[i] && **fields[i] != *texts[i])
                fields[i]->reset();
        }
        first = false;
    }
    if (paths.isEmpty()) {
        // The message tells apart nothing selected from a selection in which no file reads.
        platform.showError(selected.isEmpty() ? QStringLiteral("Select the files whose headers to edit.")
                                              : QStringLiteral("None of the selected files can be read."),
                           QStringLiteral("Edit headers"));
        return nullptr;
    }
    auto *dialog = new frmEditHeaders(list, window, paths, read, shared, kept);
    DialogSupport::showCentred(*dialog);
    return dialog;
}

frmEditHeaders::frmEditHeaders(FileList &list, QWidget &window, const QStringList &paths,
                               const QList<FileIdentity> &read, const HeaderTexts &shared, TextsKept kept)
    : QDialog(nullptr), m_list(list), m_paths(paths), m_read(read), m_kept(kept)
{
    setObjectName(QStringLiteral("frmEditHeaders"));
    setWindowTitle(QStringLiteral("Edit headers"));
    DialogSupport::prepare(*this, window);

    auto *layout = new QVBoxLayout(this);
    // Counts the files that read, which may be fewer than those selected.
    auto *about = new QLabel(paths.size() == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(paths.size()),
                             this);
    about->setObjectName(QStringLiteral("lblFiles"));
    layout->addWidget(about);
    auto *form = new QFormLayout;
    m_boxes[0] = addBox("txtTitle", shared.title);
    m_boxes[1] = addBox("txtArtist", shared.artist);
    m_boxes[2] = addBox("txtCopyright", shared.copyright);
    form->addRow(QStringLiteral("Song name:"), m_boxes[0]);
    form->addRow(QStringLiteral("Artist:"), m_boxes[1]);
    form->addRow(QStringLiteral("Copyright:"), m_boxes[2]);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("cmdSave"));
    save->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    layout->addWidget(buttons);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(save, &QPushButton::clicked, this, &frmEditHeaders::saveClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (int i = 0; i < 3; ++i)
        connect(m_boxes[i], &QLineEdit::textEdited, this, [this, i] { m_touched[i] = true; });
    m_boxes[0]->setFocus();
}

QLineEdit *frmEditHeaders::addBox(const char *name, const std::optional<QString> &shared)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 36);
    if (shared) {
        box->setText(*shared);
        LimitHeaderTyping(box, *shared, m_kept);
    } else {
        box->setPlaceholderText(Differs);
        // A differing field has no loaded text, so an empty one is passed.
        LimitHeaderTyping(box, QString(), m_kept);
    }
    return box;
}

HeaderTexts frmEditHeaders::changes() const
{
    HeaderTexts texts;
    std::optional<QString> *fields[3] = {&texts.title, &texts.artist, &texts.copyright};
    for (int i = 0; i < 3; ++i) {
        // An untouched box gives nothing, even when it shows a shared text.
        if (m_touched[i])
            *fields[i] = m_boxes[i]->text();
    }
    return texts;
}

void frmEditHeaders::saveClicked()
{
    // Read before accept() so the texts are those shown when Save was pressed.
    const HeaderTexts texts = changes();
    accept();
    // With nothing edited the dialog only closes.
    if (!texts.title && !texts.artist && !texts.copyright)
        return;
    // Once the dialog has gone and given the window back: the writes yield as the rename run does.
    FileList *list = &m_list;
    const QStringList paths = m_paths;
    const QList<FileIdentity> read = m_read;
    // The lambda holds copies and the list, not this, so it does not depend on the dialog once it
    // runs; with the list as context, the call is dropped if the list is destroyed first.
    QTimer::singleShot(0, list, [list, paths, texts, read] { list->WriteHeaders(paths, texts, read); });
}
