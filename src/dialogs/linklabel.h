#pragma once

#include <QLabel>
#include <QUrl>

// A label that looks and acts like a link: dark blue, underlined, a hand pointer, and a click
// that reports its target.
class LinkLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkLabel)

public:
    LinkLabel(const QString &text, const QUrl &target, QWidget *parent = nullptr);

signals:
    void clicked(const QUrl &target);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QUrl m_target;
};
