/*
 * Previews headers taken from the selected files' names before anything is written. The
 * constructor reads each file once, keeping its identity and whether it keeps its texts in auth.
 * refill() then matches a NamePattern against every path each time the pattern changes. Each row
 * shows either the texts its file would get or why it is passed over, and only files that read,
 * match and pass the length checks enter m_changes. Apply copies m_changes, closes the dialog and
 * queues FileList::WriteHeaders with that copy on a zero-delay timer.
 */
#include "dialogs/frmfillheaders.h"

#include "dialogs/dialogsupport.h"
#include "nsf/nsfchunkedit.h"
#include "nsf/nsfinfo.h"
#include "platform/platform.h"
#include "rename/namepattern.h"
#include "util/paths.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shown in a column the pattern does not name; that field is not written.
const QString Kept = QStringLiteral("(left as it is)");

} // namespace

frmFillHeaders *frmFillHeaders::open(FileList &list, Platform &platform, QWidget &window)
{
    const QStringList paths = list.selectedPaths();
    if (paths.isEmpty()) {
        platform.showError(QStringLiteral("Select the files whose headers to fill."),
                           QStringLiteral("Fill headers from names"));
        return nullptr;
    }
    auto *dialog = new frmFillHeaders(list, window, paths);
    DialogSupport::showCentred(*dialog);
    return dialog;
}

frmFillHeaders::frmFillHeaders(FileList &list, QWidget &window, const QStringList &paths)
    : QDialog(nullptr), m_list(list), m_paths(paths)
{
    for (const QString &path : paths) {
        NsfInfo info;
        info.Path = path;
        FileIdentity identity;
        NsfDetails details;
        // The result is ignored: every path still gets an entry in m_read and m_inChunks, so index
        // k in refill matches m_paths, and refill finds an unread file by its identity staying
        // unknown.
        ReadNsfInfo(info, &identity, &details);
        m_read.append(identity);
        m_inChunks.append(details.TextsInChunks);
    }
    setObjectName(QStringLiteral("frmFillHeaders"));
    setWindowTitle(QStringLiteral("Fill headers from names"));
    DialogSupport::prepare(*this, window);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_pattern = new QLineEdit(QStringLiteral("%A - %T"), this);
    m_pattern->setObjectName(QStringLiteral("txtPattern"));
    form->addRow(QStringLiteral("Pattern:"), m_pattern);
    layout->addLayout(form);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("lblPattern"));
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);
    m_table = new QTreeWidget(this);
    m_table->setObjectName(QStringLiteral("lstFill"));
    m_table->setRootIsDecorated(false);
    m_table->setUniformRowHeights(true);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Song name"), QStringLiteral("Artist"),
                              QStringLiteral("Copyright")});
    m_table->setMinimumSize(m_table->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 100,
                            m_table->fontMetrics().height() * 16);
    layout->addWidget(m_table);
    auto *buttons = new QDialogButtonBox(this);
    m_apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    m_apply->setObjectName(QStringLiteral("cmdApply"));
    m_apply->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    layout->addWidget(buttons);
    connect(m_apply, &QPushButton::clicked, this, &frmFillHeaders::applyClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the text is set, so the constructor calls refill() itself; from then on
    // every change rebuilds the table.
    connect(m_pattern, &QLineEdit::textChanged, this, &frmFillHeaders::refill);
    refill();
    m_pattern->setFocus();
}

void frmFillHeaders::refill()
{
    const NamePattern pattern(m_pattern->text());
    // Emptied first, so Apply never sees a row from an earlier pattern.
    m_changes.clear();
    m_table->clear();
    // An invalid pattern's error replaces the legend.
    m_problem->setText(pattern.isValid()
                           ? QStringLiteral("%T song name, %A artist, %C copyright, %% a percent sign; matched against "
                                            "each name without its extension.")
                           : pattern.errorString());
    const bool names[3] = {pattern.namesTitle(), pattern.namesArtist(), pattern.namesCopyright()};
    const char *const fields[3] = {"title", "artist", "copyright"};
    for (qsizetype k = 0; k < m_paths.size(); ++k) {
        const QString &path = m_paths.at(k);
        auto *row = new QTreeWidgetItem(m_table, {FileNameOf(path)});
        // With an invalid pattern every row shows only its file name, m_changes stays empty and
        // Apply is disabled.
        if (!pattern.isValid())
            continue;
        if (!m_read.at(k).known()) {
            row->setText(1, QStringLiteral("not an NSF file, or it cannot be read"));
            row->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
            continue;
        }
        const std::optional<HeaderTexts> values = pattern.match(path);
        if (!values) {
            row->setText(1, QStringLiteral("the name does not match the pattern"));
            row->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
            continue;
        }
        const std::optional<QString> *texts[3] = {&values->title, &values->artist, &values->copyright};
        // A value the header cannot hold is never cut short: the file is passed over, and says why.
        QString problem;
        // Stops at the first problem, and checks only the fields the pattern names; it relies on
        // match giving a value for each of them.
        for (int i = 0; i < 3 && problem.isEmpty(); ++i) {
            if (!names[i])
                continue;
            const QString saved = TextToSave(**texts[i]);
            // A file that keeps its texts in auth takes what that chunk takes.
            problem = m_inChunks.at(k) ? ChunkTextProblemText(saved, QLatin1String(fields[i]))
                                       : HeaderTextProblemText(CheckHeaderText(saved), QLatin1String(fields[i]));
        }
        if (!problem.isEmpty()) {
            row->setText(1, problem);
            row->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
            row->setToolTip(1, problem);
            continue;
        }
        for (int i = 0; i < 3; ++i)
            row->setText(1 + i, names[i] ? TextToSave(**texts[i]) : Kept);
        // Carries the matched texts with the identity read at open, so the write can be tied to
        // the file previewed.
        m_changes.append({path, *values, m_read.at(k)});
    }
    // Apply is enabled only when at least one file would change.
    m_apply->setEnabled(!m_changes.isEmpty());
    for (int column = 0; column < 4; ++column)
        m_table->resizeColumnToContents(column);
}

void frmFillHeaders::applyClicked()
{
    // Copied before accept(), and the lambda holds the copy and the list rather than this.
    const QList<FileList::HeaderChange> changes = m_changes;
    accept();
    if (changes.isEmpty())
        return;
    // Once the dialog has gone and given the window back: the writes yield as the rename run does.
    FileList *list = &m_list;
    QTimer::singleShot(0, list, [list, changes] { list->WriteHeaders(changes); });
}
