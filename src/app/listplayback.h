#pragma once

#include <QObject>
#include <QString>

class FileList;
class Platform;
class Player;
class PlayerStrip;
class QAbstractItemView;
class QAction;
class QMenu;
class QRect;
class QWidget;

// Playback from the list: Space on a row plays its file or stops it, the context menu's Play or
// Stop, the strip under the list, and the rows that leave while their file plays. Messages go
// through the Platform seam like every other.
class ListPlayback final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListPlayback)

public:
    // The strip becomes a child of stripParent; the window places it with placeStrip().
    ListPlayback(Platform &platform, FileList &list, QAbstractItemView *view, QWidget *stripParent,
                 QObject *parent = nullptr);
    ~ListPlayback() override;

    Player *player() const { return m_player; }
    // Made when a file first plays; nullptr before.
    PlayerStrip *strip() const { return m_strip; }
    // The height the strip takes from the list while it shows; 0 when nothing plays.
    int stripHeight() const;
    void placeStrip(const QRect &geometry);

    // Plays the row's file from its starting song, or stops it when it is the one that plays.
    void toggle(int row);
    void stop();
    // "Play", or "Stop" when the current row's file plays.
    void addToMenu(QMenu *menu);

signals:
    // The strip showed or went: the list gives it room or takes it back.
    void stripShownChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeStrip();
    void showStrip(bool show);
    void showName(const QString &title);
    bool playsOneOf(int first, int last) const;
    void rowsLeaving(int first, int last);
    void rowsChanged(int first, int last);

    Platform &m_platform;
    FileList &m_list;
    QAbstractItemView *m_view;
    Player *m_player;
    QWidget *m_stripParent;
    PlayerStrip *m_strip = nullptr;
    QAction *m_play;
};
