#include "dialogs/frmabout.h"

#include "dialogs/dialogsupport.h"
#include "dialogs/linklabel.h"
#include "platform/platform.h"
#include "quorvin_config.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>

using DialogSupport::place;

namespace {

// The captions' room before their links was measured for a narrower font than most desktops
// have. A caption that does not fit gets its whole text, and its link moves right just far
// enough for a space between them; the frame grows to hold it.
void keepApart(QLabel &caption, QLabel &link)
{
    const int textWidth = caption.sizeHint().width();
    caption.resize(std::max(caption.width(), textWidth), caption.height());
    const int left = caption.x() + textWidth + caption.fontMetrics().horizontalAdvance(QLatin1Char(' '));
    if (link.x() < left)
        link.move(left, link.y());
}

// Where a label's text ends downward: labels centre their text in their height.
int textBottom(const QLabel &label)
{
    const int text = label.sizeHint().height();
    if (label.alignment() & Qt::AlignTop)
        return label.y() + text;
    return label.y() + (label.height() + text + 1) / 2;
}

} // namespace

QUrl frmAbout::mailTarget()
{
    return QUrl(QStringLiteral("mailto:") + QStringLiteral(QUORVIN_AUTHOR_EMAIL) + QStringLiteral("?Subject=Quorvin"));
}

QUrl frmAbout::homepageTarget()
{
    return QUrl(QStringLiteral(QUORVIN_HOMEPAGE));
}

frmAbout *frmAbout::open(Platform &platform, QWidget &window)
{
    auto *dialog = new frmAbout(platform, window);
    DialogSupport::showCentred(*dialog);
    return dialog;
}

frmAbout::frmAbout(Platform &platform, QWidget &window) : QDialog(nullptr)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QString());
    DialogSupport::prepare(*this, window, 3270, 3045);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setFrameShape(QFrame::StyledPanel);

    m_name = new QLabel(QStringLiteral("Quorvin"), m_frame);
    m_name->setObjectName(QStringLiteral("Label16"));
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPointSizeF(18);
    m_name->setFont(nameFont);
    // At the top of its room, so that the version line below knows where the heading ends.
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_version = new QLabel(QStringLiteral("version 1.1"), m_frame);
    m_version->setObjectName(QStringLiteral("Label11"));
    m_credit = new QLabel(QStringLiteral(QUORVIN_AUTHOR_CREDIT), m_frame);
    m_credit->setObjectName(QStringLiteral("Label15"));

    m_emailCaption = new QLabel(QStringLiteral("Email:"), m_frame);
    m_emailCaption->setObjectName(QStringLiteral("Label14"));
    auto *email = new LinkLabel(QStringLiteral(QUORVIN_AUTHOR_EMAIL), mailTarget(), m_frame);
    email->setObjectName(QStringLiteral("Label10"));
    m_email = email;
    m_homeCaption = new QLabel(QStringLiteral("Homepage:"), m_frame);
    m_homeCaption->setObjectName(QStringLiteral("Label13"));
    QString home = QStringLiteral(QUORVIN_HOMEPAGE);
    home.remove(QStringLiteral("https://")).remove(QStringLiteral("http://"));
    auto *homepage = new LinkLabel(home, homepageTarget(), m_frame);
    homepage->setObjectName(QStringLiteral("Label9"));
    m_homepage = homepage;

    for (LinkLabel *link : {email, homepage})
        connect(link, &LinkLabel::clicked, this, [&platform](const QUrl &target) { platform.openUrl(target); });

    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("Command1"));
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_close->setFocus();

    m_places = {
        {m_frame, 120, 0, 3015, 2295},         {m_name, 240, 240, 2655, 495},
        {m_version, 360, 600, 1095, 255},      {m_credit, 240, 960, 2655, 255},
        {m_emailCaption, 240, 1320, 615, 255}, {m_email, 840, 1320, 2055, 255},
        {m_homeCaption, 240, 1560, 960, 255},  {m_homepage, 1200, 1560, 1695, 255},
        {m_close, 120, 2520, 3015, 375},
    };
    m_clientSize = size();
    for (QLabel *label : {m_name, m_version, m_credit, m_emailCaption, m_email, m_homeCaption, m_homepage})
        label->installEventFilter(this);
    layOut();
}

void frmAbout::layOut()
{
    if (m_layingOut)
        return;
    m_layingOut = true;
    for (const Place &p : std::as_const(m_places))
        place(*p.widget, p.left, p.top, p.width, p.height);
    keepApart(*m_emailCaption, *m_email);
    keepApart(*m_homeCaption, *m_homepage);

    // Each line starts below the text of the one above: a large heading pushes the rest down.
    const QList<QList<QLabel *>> lines = {
        {m_name}, {m_version}, {m_credit}, {m_emailCaption, m_email}, {m_homeCaption, m_homepage}};
    int down = 0;
    int above = 0;
    for (const QList<QLabel *> &line : lines) {
        int top = line.first()->y() + down;
        if (top < above + 1) {
            down += above + 1 - top;
            top = above + 1;
        }
        for (QLabel *label : line) {
            const int height = std::max(label->height(), label->sizeHint().height());
            label->setGeometry(label->x(), top, std::max(label->width(), label->sizeHint().width()), height);
            above = std::max(above, textBottom(*label));
        }
    }
    // The frame holds every text whole, with the room on the right it has on the left.
    const int margin = m_name->x();
    int right = 0;
    for (const QList<QLabel *> &line : lines) {
        for (QLabel *label : line)
            right = std::max(right, label->geometry().right() + 1);
    }
    const int wider = std::max(0, right + margin - m_frame->contentsRect().right() - 1);
    const int bottom = std::max(0, above + margin / 2 - m_frame->contentsRect().bottom() - 1);
    const int taller = std::max(down, bottom);
    m_frame->resize(m_frame->width() + wider, m_frame->height() + taller);
    m_close->setGeometry(m_close->x(), m_close->y() + taller, m_close->width() + wider, m_close->height());
    setFixedSize(m_clientSize + QSize(wider, taller));
    m_layingOut = false;
}

void frmAbout::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Once the change has reached every label: their sizes come from their fonts.
    if (event->type() == QEvent::FontChange && !m_places.isEmpty())
        QMetaObject::invokeMethod(this, &frmAbout::layOut, Qt::QueuedConnection);
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // A label's own font, the heading's above all, changes what it needs.
    if (event->type() == QEvent::FontChange && qobject_cast<QLabel *>(watched))
        QMetaObject::invokeMethod(this, &frmAbout::layOut, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void frmAbout::showEvent(QShowEvent *event)
{
    // The window system shows the program's name in place of an empty title; a lone space
    // shows nothing. Only the native window gets it: the dialog's own title stays empty.
    if (QWindow *window = windowHandle())
        window->setTitle(QStringLiteral(" "));
    QDialog::showEvent(event);
}
