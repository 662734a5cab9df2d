#include "dialogs/frmabout.h"

#include "app/frmmain.h"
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
// enough for a space between them, but never over the frame's edge.
void keepApart(QLabel &caption, QLabel &link)
{
    const int textWidth = caption.sizeHint().width();
    caption.resize(std::max(caption.width(), textWidth), caption.height());
    const int left = caption.x() + textWidth + caption.fontMetrics().horizontalAdvance(QLatin1Char(' '));
    if (link.x() >= left)
        return;
    const QWidget *frame = link.parentWidget();
    const int right = std::min(left + link.width(), frame->contentsRect().right() + 1);
    link.setGeometry(left, link.y(), right - left, link.height());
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

frmAbout *frmAbout::open(frmMain &main)
{
    auto *dialog = new frmAbout(main);
    DialogSupport::showCentred(*dialog);
    return dialog;
}

frmAbout::frmAbout(frmMain &main) : QDialog(nullptr)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QString());
    DialogSupport::prepare(*this, main, 3270, 3045);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::StyledPanel);
    place(*frame, 120, 0, 3015, 2295);

    auto *name = new QLabel(QStringLiteral("Quorvin"), frame);
    name->setObjectName(QStringLiteral("Label16"));
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPointSizeF(18);
    name->setFont(nameFont);
    place(*name, 240, 240, 2655, 495);
    auto *version = new QLabel(QStringLiteral("version 1.1"), frame);
    version->setObjectName(QStringLiteral("Label11"));
    place(*version, 360, 600, 1095, 255);
    auto *credit = new QLabel(QStringLiteral(QUORVIN_AUTHOR_CREDIT), frame);
    credit->setObjectName(QStringLiteral("Label15"));
    place(*credit, 240, 960, 2655, 255);

    auto *emailCaption = new QLabel(QStringLiteral("Email:"), frame);
    emailCaption->setObjectName(QStringLiteral("Label14"));
    place(*emailCaption, 240, 1320, 615, 255);
    auto *email = new LinkLabel(QStringLiteral(QUORVIN_AUTHOR_EMAIL), mailTarget(), frame);
    email->setObjectName(QStringLiteral("Label10"));
    place(*email, 840, 1320, 2055, 255);
    auto *homeCaption = new QLabel(QStringLiteral("Homepage:"), frame);
    homeCaption->setObjectName(QStringLiteral("Label13"));
    place(*homeCaption, 240, 1560, 960, 255);
    QString home = QStringLiteral(QUORVIN_HOMEPAGE);
    home.remove(QStringLiteral("https://")).remove(QStringLiteral("http://"));
    auto *homepage = new LinkLabel(home, homepageTarget(), frame);
    homepage->setObjectName(QStringLiteral("Label9"));
    place(*homepage, 1200, 1560, 1695, 255);
    keepApart(*emailCaption, *email);
    keepApart(*homeCaption, *homepage);

    Platform &platform = main.platform();
    for (LinkLabel *link : {email, homepage})
        connect(link, &LinkLabel::clicked, this, [&platform](const QUrl &target) { platform.openUrl(target); });

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Command1"));
    close->setDefault(true);
    place(*close, 120, 2520, 3015, 375);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    close->setFocus();
}

void frmAbout::showEvent(QShowEvent *event)
{
    // The window system shows the program's name in place of an empty title; a lone space
    // shows nothing. Only the native window gets it: the dialog's own title stays empty.
    if (QWindow *window = windowHandle())
        window->setTitle(QStringLiteral(" "));
    QDialog::showEvent(event);
}
