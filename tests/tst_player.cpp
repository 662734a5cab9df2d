/*
 * Drives the main window's player through its file list. Space or the context menu plays and stops
 * a row, a strip below the list shows title, song number and time played, and buttons step between
 * songs. Scene sets a fake output factory on the window's Player before the window shows, so every
 * sound the player makes goes into a recorder whose pitch the tests measure. The cases cover rows
 * removed or renamed while they play, files changed on disk, sound output missing or lost, and
 * closing the window, even while a sound write hangs.
 */
#include "app/playerstrip.h"
#include "fakeaudiooutput.h"
#include "player/nsfrenderer.h"
#include "player/player.h"
#include "tonemeter.h"
#include "tunefixture.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class tst_Player : public QObject
{
    Q_OBJECT

private slots:
    void spacePlaysAndStops();
    void contextMenuPlaysAndStops_data();
    void contextMenuPlaysAndStops();
    void stripTexts_data();
    void stripTexts();
    void timeText_data();
    void timeText();
    void nextAndPreviousSong();
    void lastSongEndsPlayback();
    void rowsThatLeave_data();
    void rowsThatLeave();
    void saveOnThePlayingFileRenamesTheSong();
    void noSoundOutput_data();
    void noSoundOutput();
    void filesThatCannotPlay_data();
    void filesThatCannotPlay();
    void fileIsNotKeptOpen();
    void closingStopsAtOnce();
    void closingNeverWaitsOnTheSound();
    void stripTakesItsRoomFromTheList();
};

namespace {

using TuneFixture::Song;
using TuneFixture::Tune;

// A window whose player sounds into a recorder.
class Scene
{
public:
    // The output factory is set before the window shows, so the first play already sounds into the
    // recorder.
    Scene()
    {
        player = f.window.findChild<Player *>();
        if (player)
            player->setOutputFactory(FakeAudioOutput::factory(sound));
        f.window.show();
    }
    // Fails when the window holds no Player or is never exposed; every test checks it before going
    // on.
    bool isValid() { return player && QTest::qWaitForWindowExposed(&f.window); }
    // Made when a file first plays.
    PlayerStrip *strip() const { return f.window.findChild<PlayerStrip *>(QStringLiteral("PlayerStrip")); }

    // Lists a tune file, and returns its path.
    QString add(const QString &name, const Tune &tune)
    {
        // Returns an empty path when the file cannot be written, and then lists nothing.
        const QString path = f.file(name);
        if (!NsfFixture::WriteBytes(path, TuneFixture::NsfBytes(tune)))
            return QString();
        f.list()->AddFileToList(path);
        return path;
    }
    void setCurrent(int row) { f.listView()->setCurrentIndex(f.listView()->model()->index(row, 0)); }
    // Space acts on the list's current row, so the row is made current first.
    void pressSpace(int row)
    {
        setCurrent(row);
        QTest::keyClick(f.listView(), Qt::Key_Space);
    }
    // strip() is null until the first play, so this and button() can only be used once the strip
    // has been made.
    QString text(const char *name) const { return strip()->findChild<QLabel *>(QLatin1String(name))->text(); }
    QAbstractButton *button(const char *name) const
    {
        return strip()->findChild<QAbstractButton *>(QLatin1String(name));
    }
    bool stripShown() const { return strip() && strip()->isVisible(); }
    // The pitch of what the output was handed since its last start.
    double heardHz() const
    {
        // Skips the first tenth of a second and reads the rest as two-channel frames, hence the
        // halved size and the doubled offset; fewer than skip + 4410 frames gives 0, which no
        // period's pitch matches.
        const QVector<qint16> s = sound->written();
        const int skip = NsfRenderer::SampleRate / 10;
        return s.size() / 2 > skip + 4410
                   ? ToneHz(s.constData() + 2 * skip, s.size() / 2 - skip, NsfRenderer::SampleRate)
                   : 0;
    }
    bool hears(int period) const
    {
        // Accepts a pitch within 1% of the period's: were PulseHz to give 440 Hz, anything from
        // 435.6 to 444.4 Hz passes.
        const double expected = TuneFixture::PulseHz(period);
        return std::abs(heardHz() - expected) <= expected * 0.01;
    }

    // The same recorder is handed to the output factory, so the test reads what the player's
    // outputs were given.
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>();
    // Declared after sound, so the window and its player are destroyed first while the recorder
    // still exists.
    WindowFixture f;
    Player *player = nullptr;
};

// Opens the list's context menu over a row and hands the open menu to `act`.
void withContextMenu(Scene &scene, int row, const std::function<void(QMenu *)> &act)
{
    QTreeView *view = scene.f.listView();
    const QPoint point = view->visualRect(view->model()->index(row, 0)).center();
    bool acted = false;
    // The check after the emit needs this timer to have fired already, so the menu has to run an
    // event loop of its own while it is open; the lambda captures locals by reference and must run
    // before this function returns.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // act runs only on the list's own menu, while acted records that some popup was open at
        // all.
        if (menu && menu->objectName() == QLatin1String("ListMenu"))
            act(menu);
        acted = menu != nullptr;
        if (menu)
            menu->close();
    });
    emit view->customContextMenuRequested(point);
    QVERIFY(acted);
}

} // namespace

void tst_Player::spacePlaysAndStops()
{
    Scene s;
    QVERIFY(s.isValid());
    // The two periods give the two files different pitches, so hears() tells which file is
    // sounding.
    const QString first = s.add(QStringLiteral("first.nsf"), Tune{{Song{253, 15}}});
    const QString second = s.add(QStringLiteral("second.nsf"), Tune{{Song{400, 15}}});

    s.pressSpace(0);
    QTRY_VERIFY(s.stripShown());
    QCOMPARE(s.player->path(), first);
    QTRY_VERIFY2(s.hears(253), qPrintable(QString::number(s.heardHz())));

    // Space on another row plays that one instead.
    s.pressSpace(1);
    QTRY_VERIFY(s.player->path() == second && s.hears(400));
    QVERIFY(s.stripShown());

    // Space on the row that plays stops it; the list keeps both rows and no message is shown.
    s.pressSpace(1);
    QTRY_VERIFY(!s.sound->isRunning());
    QVERIFY(!s.player->isPlaying());
    QTRY_VERIFY(!s.stripShown());
    QVERIFY(s.f.platform.messages.isEmpty());
    QCOMPARE(s.f.list()->count(), 2);
}

void tst_Player::contextMenuPlaysAndStops_data()
{
    QTest::addColumn<int>("playingRow"); // -1: nothing plays
    QTest::addColumn<int>("menuRow");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("playingAfter");
    QTest::newRow("nothing plays") << -1 << 0 << "Play" << 0;
    // On the playing row the first entry reads "Stop", elsewhere "Play"; the action named actPlay
    // is triggered in each case.
    QTest::newRow("on the playing row") << 1 << 1 << "Stop" << -1;
    QTest::newRow("on another row") << 0 << 1 << "Play" << 1;
}

void tst_Player::contextMenuPlaysAndStops()
{
    QFETCH(int, playingRow);
    QFETCH(int, menuRow);
    QFETCH(QString, entry);
    QFETCH(int, playingAfter);
    Scene s;
    QVERIFY(s.isValid());
    const QStringList paths = {s.add(QStringLiteral("a.nsf"), Tune()), s.add(QStringLiteral("b.nsf"), Tune())};
    if (playingRow >= 0) {
        s.pressSpace(playingRow);
        QTRY_VERIFY(s.stripShown());
    }
    s.setCurrent(menuRow);
    QStringList texts;
    // Every entry's text is collected, and the action named actPlay is triggered whatever its text
    // says.
    withContextMenu(s, menuRow, [&](QMenu *menu) {
        for (QAction *action : menu->actions())
            texts.append(action->text());
        for (QAction *action : menu->actions()) {
            if (action->objectName() == QLatin1String("actPlay"))
                action->trigger();
        }
    });
    QCOMPARE(texts.first(), entry);
    QVERIFY(texts.contains(QStringLiteral("Undo rename")));
    if (playingAfter < 0) {
        QTRY_VERIFY(!s.stripShown());
        QVERIFY(!s.player->isPlaying());
    } else {
        QTRY_VERIFY(s.stripShown());
        QCOMPARE(s.player->path(), paths.at(playingAfter));
    }
}

void tst_Player::stripTexts_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<int>("songCount");
    QTest::addColumn<int>("startingSong");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("song");
    QTest::newRow("the header's title") << QByteArray("Castle Theme") << 3 << 1 << "Castle Theme"
                                        << "Song 1 of 3";
    // Titles "<?>", "?" and empty all show the file name; a starting song beyond the count shows
    // as song 1.
    QTest::newRow("unknown mark <?>: the file name") << QByteArray("<?>") << 1 << 1 << "tune.nsf"
                                                     << "Song 1 of 1";
    QTest::newRow("unknown mark ?: the file name") << QByteArray("?") << 2 << 1 << "tune.nsf"
                                                   << "Song 1 of 2";
    QTest::newRow("empty title: the file name") << QByteArray() << 2 << 1 << "tune.nsf"
                                                << "Song 1 of 2";
    QTest::newRow("starting song from the header") << QByteArray("Boss") << 5 << 4 << "Boss"
                                                   << "Song 4 of 5";
    QTest::newRow("starting song out of range") << QByteArray("Boss") << 5 << 9 << "Boss"
                                                << "Song 1 of 5";
}

void tst_Player::stripTexts()
{
    QFETCH(QByteArray, title);
    QFETCH(int, songCount);
    QFETCH(int, startingSong);
    QFETCH(QString, name);
    QFETCH(QString, song);
    Scene s;
    QVERIFY(s.isValid());
    s.add(QStringLiteral("tune.nsf"), Tune{QList<Song>(songCount), startingSong, title});
    s.pressSpace(0);
    QTRY_VERIFY(s.stripShown());
    QCOMPARE(s.text("lblSongName"), name);
    QCOMPARE(s.text("lblSongNumber"), song);
    QCOMPARE(s.text("lblTimePlayed"), QStringLiteral("0:00"));
    for (const char *button : {"btnPreviousSong", "btnStop", "btnNextSong"})
        QVERIFY(!s.button(button)->toolTip().isEmpty());
    // Time goes by as the output plays, twenty times as fast here.
    s.sound->speed = 20;
    s.pressSpace(0);
    QTRY_VERIFY(!s.stripShown());
    s.pressSpace(0);
    // A string comparison works here because the text is m:ss: "0:03" sorts before "0:10" and
    // before "1:00".
    QTRY_VERIFY(s.text("lblTimePlayed") >= QStringLiteral("0:03"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+:\\d\\d$")).match(s.text("lblTimePlayed")).hasMatch());
}

void tst_Player::timeText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0 << "0:00";
    QTest::newRow("seconds padded") << 65 << "1:05";
    // 3725 s is 62 × 60 + 5, and the minutes go on counting past an hour with no hours field.
    QTest::newRow("minutes go past an hour") << 3725 << "62:05";
}

void tst_Player::timeText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(PlayerStrip::timeText(seconds), text);
}

void tst_Player::nextAndPreviousSong()
{
    Scene s;
    QVERIFY(s.isValid());
    s.add(QStringLiteral("three.nsf"), Tune{{Song{253, 15}, Song{126, 15}, Song{400, 15}}});
    s.pressSpace(0);
    QTRY_VERIFY(s.stripShown());
    QTRY_VERIFY(s.hears(253));
    // On song 1 of 3 Previous starts disabled, and each step below checks both buttons.
    QVERIFY(!s.button("btnPreviousSong")->isEnabled());

    const struct
    {
        const char *button;
        int period;
        const char *text;
        bool previousEnabled, nextEnabled;
    } steps[] = {
        {"btnNextSong", 126, "Song 2 of 3", true, true},
        {"btnNextSong", 400, "Song 3 of 3", true, false},
        {"btnPreviousSong", 126, "Song 2 of 3", true, true},
        {"btnPreviousSong", 253, "Song 1 of 3", false, true},
    };
    for (const auto &step : steps) {
        const int starts = s.sound->startCount();
        QTest::mouseClick(s.button(step.button), Qt::LeftButton);
        QCOMPARE(s.text("lblSongNumber"), QLatin1String(step.text));
        // What was ahead of the old song is dropped: the output starts again with the new one.
        QTRY_VERIFY(s.sound->startCount() == starts + 1 && s.hears(step.period));
        QCOMPARE(s.button("btnPreviousSong")->isEnabled(), step.previousEnabled);
        QCOMPARE(s.button("btnNextSong")->isEnabled(), step.nextEnabled);
        QCOMPARE(s.text("lblTimePlayed"), QStringLiteral("0:00"));
    }
    QVERIFY(s.player->isPlaying());
}

void tst_Player::lastSongEndsPlayback()
{
    Scene s;
    QVERIFY(s.isValid());
    // Silent songs, which libgme ends within seconds, heard a hundred times as fast.
    s.sound->speed = 100;
    // Two silent songs: songChanged must report 1 then 2, and stopped must fire once, within the
    // 20 s timeout.
    s.add(QStringLiteral("quiet.nsf"), Tune{{Song{253, 0}, Song{253, 0}}});
    QSignalSpy songs(s.player, &Player::songChanged);
    QSignalSpy stopped(s.player, &Player::stopped);
    s.pressSpace(0);
    QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 20000);
    QList<int> heard;
    for (const QList<QVariant> &args : songs)
        heard.append(args.at(0).toInt());
    QCOMPARE(heard, QList<int>({1, 2}));
    QTRY_VERIFY(!s.stripShown());
    QVERIFY(!s.sound->isRunning());
    QVERIFY(s.f.platform.messages.isEmpty());
}

void tst_Player::rowsThatLeave_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stops");
    QTest::newRow("the playing row removed") << "remove playing" << true;
    QTest::newRow("another row removed") << "remove other" << false;
    QTest::newRow("the playing file renamed by a rename run") << "rename" << true;
}

void tst_Player::rowsThatLeave()
{
    QFETCH(QString, how);
    QFETCH(bool, stops);
    Scene s;
    QVERIFY(s.isValid());
    s.add(QStringLiteral("a.nsf"), Tune{{Song()}, 1, "Alpha"});
    s.add(QStringLiteral("b.nsf"), Tune{{Song()}, 1, "Beta"});
    s.pressSpace(1);
    QTRY_VERIFY(s.stripShown());
    if (how == QLatin1String("remove playing")) {
        s.setCurrent(1);
        s.f.list()->RemoveSelected();
    } else if (how == QLatin1String("remove other")) {
        // Removes a.nsf while b.nsf plays from the second row, which must go on playing.
        s.f.list()->removeRow(0);
    } else {
        // The rename run renames b.nsf after its title, as the check for "Beta .nsf" shows; the
        // playing file then leaves the list and playback stops.
        s.f.list()->RenameListedFiles();
        QVERIFY(QFileInfo::exists(s.f.file(QStringLiteral("Beta .nsf"))));
    }
    // A short wait before isPlaying, which is checked once and not retried.
    QTest::qWait(50);
    QCOMPARE(!s.player->isPlaying(), stops);
    QTRY_COMPARE(!s.stripShown(), stops);
    QTRY_COMPARE(!s.sound->isRunning(), stops);
    QVERIFY(s.f.platform.messages.isEmpty());
}

void tst_Player::saveOnThePlayingFileRenamesTheSong()
{
    Scene s;
    QVERIFY(s.isValid());
    s.add(QStringLiteral("a.nsf"), Tune{{Song()}, 1, "Before"});
    s.pressSpace(0);
    QTRY_VERIFY(s.stripShown());
    QCOMPARE(s.text("lblSongName"), QStringLiteral("Before"));
    s.f.window.openInfo();
    QWidget *dialog = nullptr;
    // The info dialog is found among the top-level widgets by its object name and visibility.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmInfo") && w->isVisible())
            dialog = w;
    }
    QVERIFY(dialog);
    dialog->findChild<QLineEdit *>(QStringLiteral("txtTitle"))->setText(QStringLiteral("After"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    QVERIFY(s.f.platform.messages.isEmpty());
    QCOMPARE(s.text("lblSongName"), QStringLiteral("After"));
    QVERIFY(s.player->isPlaying());
    // The unknown mark shows the file's name.
    dialog->findChild<QLineEdit *>(QStringLiteral("txtTitle"))->setText(QStringLiteral("?"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    QCOMPARE(s.text("lblSongName"), QStringLiteral("a.nsf"));
    dialog->close();
}

void tst_Player::noSoundOutput_data()
{
    QTest::addColumn<bool>("whilePlaying");
    QTest::newRow("none at the start") << false;
    QTest::newRow("gone while playing") << true;
}

void tst_Player::noSoundOutput()
{
    QFETCH(bool, whilePlaying);
    Scene s;
    QVERIFY(s.isValid());
    // When false there is no output from the start; when true an output exists until breakDown()
    // takes it away during play.
    s.sound->available = whilePlaying;
    s.add(QStringLiteral("a.nsf"), Tune());
    s.add(QStringLiteral("b.nsf"), Tune());
    s.setCurrent(1);
    const QString status = s.f.window.statusText();
    const QStringList names = s.f.shownNames();
    const QRect listGeometry = s.f.listView()->geometry();
    // Starts true, so the check below passes only if the handler ran and saw the strip hidden when
    // the message showed.
    bool stripShownAtMessage = true;
    s.f.platform.onShowError = [&](const FakePlatform::Message &) { stripShownAtMessage = s.stripShown(); };
    s.pressSpace(1);
    if (whilePlaying) {
        QTRY_VERIFY(s.stripShown());
        s.sound->breakDown();
    }
    QTRY_COMPARE(s.f.platform.messages.size(), 1);
    QCOMPARE(s.f.platform.messages.first().text, QStringLiteral("No sound output is available."));
    // The window is as it was while the message shows.
    QVERIFY(!stripShownAtMessage);
    // After a wait there is still one message and the window, list, selection and status are as
    // before the attempt.
    QTest::qWait(100);
    QCOMPARE(s.f.platform.messages.size(), 1);
    QVERIFY(!s.player->isPlaying());
    QVERIFY(!s.stripShown());
    QCOMPARE(s.f.window.statusText(), status);
    QCOMPARE(s.f.shownNames(), names);
    QCOMPARE(s.f.listView()->geometry(), listGeometry);
    QCOMPARE(s.f.listView()->currentIndex().row(), 1);
}

void tst_Player::filesThatCannotPlay_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: the file is gone
    QTest::addColumn<QString>("reason");
    QTest::newRow("not an NSF file") << QByteArray("just some words\n") << "not an NSF or NSFe file";
    QByteArray large = TuneFixture::NsfBytes(Tune());
    // One byte over Player::LargestFile with a valid header in front, so only the size rejects it.
    large.resize(Player::LargestFile + 1);
    QTest::newRow("larger than 16 MiB") << large << "too large to play";
    // Empty bytes make the test delete the file instead of rewriting it.
    QTest::newRow("gone from the disk") << QByteArray() << "cannot be read";
}

void tst_Player::filesThatCannotPlay()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    Scene s;
    QVERIFY(s.isValid());
    const QString good = s.add(QStringLiteral("good.nsf"), Tune());
    // Listed as a good file, then changed on disk.
    const QString bad = s.add(QStringLiteral("bad.nsf"), Tune());
    QCOMPARE(s.f.list()->count(), 2);
    QVERIFY(bytes.isEmpty() ? QFile::remove(bad) : NsfFixture::WriteBytes(bad, bytes));
    s.pressSpace(0);
    QTRY_VERIFY(s.stripShown());

    // What plays goes on playing.
    s.pressSpace(1);
    // Checked without retrying, so the message must already be shown when the key press returns.
    QCOMPARE(s.f.platform.messages.size(), 1);
    const QString text = s.f.platform.messages.first().text;
    QVERIFY2(text.contains(QLatin1String("bad.nsf")) && text.contains(reason), qPrintable(text));
    // No second message follows, and the good file keeps playing.
    QTest::qWait(50);
    QCOMPARE(s.f.platform.messages.size(), 1);
    QCOMPARE(s.player->path(), good);
    QVERIFY(s.stripShown());
    QVERIFY(s.sound->isRunning());
}

void tst_Player::fileIsNotKeptOpen()
{
#ifndef Q_OS_LINUX
    QSKIP("reads the open files from /proc");
#endif
    Scene s;
    QVERIFY(s.isValid());
    const QString path = s.add(QStringLiteral("a.nsf"), Tune());
    s.pressSpace(0);
    QTRY_VERIFY(s.sound->isRunning());
    // Each entry of /proc/self/fd is a link to an open file, compared here with the file's
    // canonical path.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int open = 0;
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        open += QFileInfo(fds.filePath(fd)).symLinkTarget() == target ? 1 : 0;
    QCOMPARE(open, 0);
    // Renamed on disk while it plays, and it plays on.
    QVERIFY(QFile::rename(path, s.f.file(QStringLiteral("moved.nsf"))));
    QTest::qWait(50);
    QVERIFY(s.player->isPlaying());
}

void tst_Player::closingStopsAtOnce()
{
    auto s = std::make_unique<Scene>();
    QVERIFY(s->isValid());
    s->add(QStringLiteral("a.nsf"), Tune());
    s->pressSpace(0);
    QTRY_VERIFY(s->sound->isRunning());
    QVERIFY(s->f.window.close());
    // The output must stop within 100 ms of the close.
    QTRY_VERIFY_WITH_TIMEOUT(!s->sound->isRunning(), 100);
    QVERIFY(!s->player->isPlaying());
    QVERIFY(s->f.platform.messages.isEmpty());
}

void tst_Player::closingNeverWaitsOnTheSound()
{
    auto s = std::make_unique<Scene>();
    QVERIFY(s->isValid());
    s->add(QStringLiteral("a.nsf"), Tune());
    s->pressSpace(0);
    QTRY_VERIFY(s->sound->isRunning());
    // The sound system hangs for two seconds in the next write; the window closes and goes all the same.
    const std::shared_ptr<FakeSound> sound = s->sound;
    sound->setWriteDelay(2000);
    // Gives the player time to reach the delayed write before the close.
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(s->f.window.close());
    // Destroys the window and player; together with the close this must take under a second,
    // although the write blocks for two.
    s.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // The player's thread finishes by itself once the write returns.
    QTRY_VERIFY_WITH_TIMEOUT(sound->outputCount() == 0, 10000);
    QVERIFY(!sound->isRunning());
    QTest::qWait(50);
}

void tst_Player::stripTakesItsRoomFromTheList()
{
    Scene s;
    QVERIFY(s.isValid());
    // Starts on song 2 of 3, so both Previous and Next are enabled and both sit in the Tab chain.
    s.add(QStringLiteral("a.nsf"), Tune{QList<Song>(3), 2});
    QTreeView *list = s.f.listView();
    const QRect before = list->geometry();
    s.f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.f.window));
    list->setFocus();
    s.pressSpace(0);
    QTRY_VERIFY(s.stripShown());

    const QRect during = list->geometry();
    QCOMPARE(during.topLeft(), before.topLeft());
    QCOMPARE(during.width(), before.width());
    // The list gives up exactly the strip's height, and the strip sits right under it at the same
    // left edge and width; QRect::bottom() is the last row, hence the + 1.
    QCOMPARE(during.height(), before.height() - s.strip()->height());
    QCOMPARE(s.strip()->geometry(), QRect(before.left(), during.bottom() + 1, before.width(), s.strip()->height()));
    QVERIFY(s.strip()->height() > 0);

    // Tab goes from the list through the buttons, in order.
    QCOMPARE(QApplication::focusWidget(), list);
    for (const char *name : {"btnPreviousSong", "btnStop", "btnNextSong"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.button(name));
    }
    // Tab leaves Next and Shift+Tab comes back to it; a second Shift+Tab reaches Stop, whose Space
    // stops playback, hides the strip and hands the list its full height and the focus.
    QTest::keyClick(s.button("btnNextSong"), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), s.button("btnNextSong"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(!s.stripShown());
    QCOMPARE(list->geometry(), before);
    QCOMPARE(QApplication::focusWidget(), list);
}

// QTEST_MAIN gives the widgets a full QApplication.
QTEST_MAIN(tst_Player)
#include "tst_player.moc"
