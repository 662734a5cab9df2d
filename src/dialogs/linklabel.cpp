/*
 * Makes a QLabel act as a link: it is styled and shows its target as a tool tip, and a left-button
 * release inside it or Space emits clicked with the stored target.
 */
#include "dialogs/linklabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

LinkLabel::LinkLabel(const QString &text, const QUrl &target, QWidget *parent) : QLabel(text, parent), m_target(target)
{
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    setPalette(linkPalette);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(target.toString());
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A release after the pointer left the label is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_target);
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        emit clicked(m_target);
        // Space is taken here, not passed to QLabel.
        return;
    }
    QLabel::keyPressEvent(event);
}
