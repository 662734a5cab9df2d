#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The slim strip under the list while a file plays: Previous song, Stop and Next song, the song
// name, "Song n of N" and the time played. It only shows; the buttons' clicks go to whoever listens.
class PlayerStrip final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerStrip)

public:
    explicit PlayerStrip(QWidget *parent = nullptr);

    void setSongName(const QString &name);
    void setSong(int song, int count);
    void setTimePlayed(int seconds);

    QPushButton *previousButton() const { return m_previous; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *nextButton() const { return m_next; }

    // "1:05"; minutes go on past 59.
    static QString timeText(int seconds);

signals:
    void previousClicked();
    void stopClicked();
    void nextClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showName();

    QPushButton *m_previous;
    QPushButton *m_stop;
    QPushButton *m_next;
    QLabel *m_name;
    QLabel *m_song;
    QLabel *m_time;
    QString m_fullName;
};
