/*
 * Builds the strip as one row of three buttons and three labels. It forwards each button's click
 * as its own signal and keeps no playback state. The song name is kept whole in m_fullName and
 * elided into the label on every set and every resize, so a wider strip shows more of it again,
 * and the tooltip always holds the full text.
 */
#include "app/playerstrip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &tip, QStyle::StandardPixmap picture)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setAutoDefault(false);
    // Ten pixels wider and six taller than the icon, the same for all three buttons.
    button->setFixedSize(button->iconSize() + QSize(10, 6));
    // Reached with Tab from the list, as the toolbar's buttons are not; framed, so that the focus shows.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

PlayerStrip::PlayerStrip(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayerStrip"));
    m_previous = makeButton(this, "btnPreviousSong", QStringLiteral("Previous song"), QStyle::SP_MediaSkipBackward);
    m_stop = makeButton(this, "btnStop", QStringLiteral("Stop"), QStyle::SP_MediaStop);
    m_next = makeButton(this, "btnNextSong", QStringLiteral("Next song"), QStyle::SP_MediaSkipForward);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("lblSongName"));
    // A long name gives way to the numbers beside it.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_song = new QLabel(this);
    m_song->setObjectName(QStringLiteral("lblSongNumber"));
    // Starts at 0:00, before any time is reported.
    m_time = new QLabel(PlayerStrip::timeText(0), this);
    m_time->setObjectName(QStringLiteral("lblTimePlayed"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 6, 1);
    row->setSpacing(4);
    row->addWidget(m_previous);
    row->addWidget(m_stop);
    row->addWidget(m_next);
    row->addSpacing(4);
    row->addWidget(m_name, 1);
    row->addSpacing(8);
    row->addWidget(m_song);
    row->addSpacing(8);
    row->addWidget(m_time);
    setTabOrder(m_previous, m_stop);
    setTabOrder(m_stop, m_next);

    connect(m_previous, &QPushButton::clicked, this, &PlayerStrip::previousClicked);
    connect(m_stop, &QPushButton::clicked, this, &PlayerStrip::stopClicked);
    connect(m_next, &QPushButton::clicked, this, &PlayerStrip::nextClicked);
}

QString PlayerStrip::timeText(int seconds)
{
    seconds = std::max(0, seconds);
    // 125 seconds gives 2:05; negative seconds show as 0:00.
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void PlayerStrip::setSongName(const QString &name)
{
    m_fullName = name;
    m_name->setToolTip(name);
    showName();
}

void PlayerStrip::setSong(int song, int count)
{
    m_song->setText(QStringLiteral("Song %1 of %2").arg(song).arg(count));
    // Songs count from 1: at song 1 Previous is disabled, at the last song Next is, and a count of
    // 1 disables both.
    m_previous->setEnabled(song > 1);
    m_next->setEnabled(song < count);
}

void PlayerStrip::setTimePlayed(int seconds)
{
    m_time->setText(timeText(seconds));
}

void PlayerStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showName();
}

void PlayerStrip::showName()
{
    // Middle elision keeps both ends of the name visible. Because the label's size policy is
    // Ignored, its width comes from the layout, not from the text.
    m_name->setText(m_name->fontMetrics().elidedText(m_fullName, Qt::ElideMiddle, std::max(0, m_name->width())));
}
