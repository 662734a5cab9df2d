/*
 * Ties the player to the file list. Space on the view and the menu's Play action both call
 * toggle(), which starts the row's file or stops it. The player's signals then drive the strip.
 * makeStrip() builds the strip on the first successful play or song change. It is shown on the
 * first songChanged and hidden on stopped, and each real change is announced by stripShownChanged
 * so the window can lay it out. Model signals stop playback when the playing row is removed or
 * dropped by a reset, and refresh the shown name when the first column is rewritten.
 */
#include "app/listplayback.h"

#include "app/playerstrip.h"
#include "filelist/filelist.h"
#include "filelist/filelistmodel.h"
#include "nsf/headertext.h"
#include "nsf/nsfinfo.h"
#include "platform/platform.h"
#include "player/player.h"
#include "util/paths.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>

#ifdef QUORVIN_TEST_HOOKS
#include <QThread>
#include <QTimer>

#include <cstdio>
#endif

ListPlayback::ListPlayback(Platform &platform, FileList &list, QAbstractItemView *view, QWidget *stripParent,
                           QObject *parent)
    : QObject(parent), m_platform(platform), m_list(list), m_view(view), m_player(new Player(this)),
      m_stripParent(stripParent), m_play(new QAction(this))
{
    // Key presses on the view pass through eventFilter first, so Space can be taken before the
    // view handles it.
    m_view->installEventFilter(this);

    m_play->setObjectName(QStringLiteral("actPlay"));
    // Uses the view's current row at the moment of triggering; toggle() ignores -1 when no row is
    // current.
    connect(m_play, &QAction::triggered, this, [this] { toggle(m_view->currentIndex().row()); });

    // Each song change builds the strip if needed and updates its numbers. Only a change that
    // finds the strip hidden shows it, so later changes just update the numbers.
    connect(m_player, &Player::songChanged, this, [this](int song, int count) {
        makeStrip();
        m_strip->setSong(song, count);
        if (m_strip->isHidden()) {
            showStrip(true);
#ifdef QUORVIN_TEST_HOOKS
            // The sound end-to-end test blocks the window's thread during play, as a busy
            // window would; the sound must go on without a gap.
            const int stallMs = qEnvironmentVariableIntValue("QUORVIN_TEST_STALL_MS");
            if (stallMs > 0) {
                QTimer::singleShot(1000, this, [stallMs] {
                    std::fprintf(stderr, "Quorvin: test: the window's thread sleeps %d ms\n", stallMs);
                    QThread::msleep(stallMs);
                });
            }
#endif
        }
    });
    // Ignored until a strip exists.
    connect(m_player, &Player::timePlayed, this, [this](int seconds) {
        if (m_strip)
            m_strip->setTimePlayed(seconds);
    });
    // The strip hides on every stop, whether it came from stop(), a list change or the player
    // itself.
    connect(m_player, &Player::stopped, this, [this] { showStrip(false); });
    connect(m_player, &Player::failed, this,
            [this](const QString &text) { m_platform.showError(text, QStringLiteral("Error")); });

    // Rows leave through the model whoever removes them: the list, a rename run, an undo.
    const FileListModel *model = m_list.model();
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsLeaving(first, last); });
    // A reset carries no row range, so the playing path is looked up in the new contents instead.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_player->isPlaying() && !m_list.model()->contains(m_player->path()))
            stop();
    });
    // A save in the information dialog rewrites the row's texts.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                // Only edits that reach the first column's shown text count; an empty roles list
                // means every role changed.
                if (topLeft.column() == 0 && (roles.isEmpty() || roles.contains(Qt::DisplayRole)))
                    rowsChanged(topLeft.row(), bottomRight.row());
            });
}

ListPlayback::~ListPlayback() = default;

void ListPlayback::makeStrip()
{
    // Made when first needed: a window that never plays builds no strip.
    if (m_strip)
        return;
    // The strip belongs to stripParent, not to this object, and stays hidden until songChanged
    // shows it.
    m_strip = new PlayerStrip(m_stripParent);
    m_strip->hide();
    // Tab goes from the list to Previous, then Stop, then Next.
    QWidget::setTabOrder(m_view, m_strip->previousButton());
    QWidget::setTabOrder(m_strip->previousButton(), m_strip->stopButton());
    QWidget::setTabOrder(m_strip->stopButton(), m_strip->nextButton());
    connect(m_strip, &PlayerStrip::previousClicked, m_player, &Player::previousSong);
    connect(m_strip, &PlayerStrip::nextClicked, m_player, &Player::nextSong);
    connect(m_strip, &PlayerStrip::stopClicked, this, &ListPlayback::stop);
}

int ListPlayback::stripHeight() const
{
    // Zero while there is no strip or it is hidden, so the list keeps its full height.
    return !m_strip || m_strip->isHidden() ? 0 : m_strip->sizeHint().height();
}

void ListPlayback::placeStrip(const QRect &geometry)
{
    if (m_strip)
        m_strip->setGeometry(geometry);
}

void ListPlayback::toggle(int row)
{
    // Out-of-range rows, including -1 for no current row, do nothing.
    if (row < 0 || row >= m_list.count())
        return;
    const QString path = m_list.pathAt(row);
    // If this path is already playing the call becomes a stop, so one key both starts and ends a
    // file.
    if (m_player->isPlaying() && m_player->path() == path) {
        stop();
        return;
    }
    QString error;
    // On failure the player's error text follows the file's name in the message, and no strip is
    // made.
    if (!m_player->play(path, &error)) {
        m_platform.showError(QStringLiteral("The file '%1' cannot be played. %2").arg(FileNameOf(path), error),
                             QStringLiteral("Error"));
        return;
    }
    // Fills in the title, the song numbers and a zero time; the strip becomes visible only through
    // songChanged.
    makeStrip();
    showName(m_player->info().Title);
    m_strip->setSong(m_player->song(), m_player->songCount());
    m_strip->setTimePlayed(0);
}

void ListPlayback::stop()
{
    m_player->stop();
}

void ListPlayback::addToMenu(QMenu *menu)
{
    const int row = m_view->currentIndex().row();
    // The label reads Stop only when the current row's own file plays; while another file plays it
    // still reads Play.
    const bool playing =
        row >= 0 && row < m_list.count() && m_player->isPlaying() && m_player->path() == m_list.pathAt(row);
    m_play->setText(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    m_play->setEnabled(row >= 0 && row < m_list.count());
    menu->addAction(m_play);
}

bool ListPlayback::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Space counts as plain Space; with any other modifier the key goes on to the view.
        if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            m_view->currentIndex().isValid()) {
            // A held key would start and stop the file over and over.
            if (!key->isAutoRepeat())
                toggle(m_view->currentIndex().row());
            // Consumed even when it auto-repeats, so the view never gets Space.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ListPlayback::showStrip(bool show)
{
    // Nothing happens without a strip or when it already has the asked visibility, so
    // stripShownChanged fires only on real changes.
    if (!m_strip || m_strip->isHidden() != show)
        return;
    // The focus would go nowhere with the strip's buttons; the list keeps the keys.
    if (!show && m_strip->isAncestorOf(QApplication::focusWidget()))
        m_view->setFocus();
    // Focus moves before hiding, while the button that has it still exists on screen.
    m_strip->setVisible(show);
    emit stripShownChanged();
}

void ListPlayback::showName(const QString &title)
{
    // The unknown mark (or what Save would make one) says nothing; the file's name says more.
    const bool unknown = TextToSave(title.trimmed()) == QLatin1String("<?>");
    // Titles that TextToSave turns into the unknown mark show the playing file's name instead.
    m_strip->setSongName(unknown ? FileNameOf(m_player->path()) : title);
}

bool ListPlayback::playsOneOf(int first, int last) const
{
    if (!m_player->isPlaying())
        return false;
    // Row by row: the model's index of the paths waits for the end of a rename run to be put right.
    const FileListModel *model = m_list.model();
    // Clamped to row 0 and to the model's count, so ranges past either end are harmless.
    for (int row = std::max(0, first); row <= last && row < model->count(); ++row) {
        if (model->pathAt(row) == m_player->path())
            return true;
    }
    return false;
}

void ListPlayback::rowsLeaving(int first, int last)
{
    // Runs while the rows are still in the model, so their paths can still be read.
    if (playsOneOf(first, last))
        stop();
}

void ListPlayback::rowsChanged(int first, int last)
{
    if (!playsOneOf(first, last))
        return;
    // The name is read again from the file, not from the model's text; if the read fails, the old
    // name stays.
    NsfInfo info;
    info.Path = m_player->path();
    if (ReadNsfInfo(info) && m_strip)
        showName(info.Title);
}
