/*
 * Builds and runs the main window: a hand-placed toolbar, a file list over a hidden Exit button, a
 * playback strip under the list, and a status bar with status text, a left-out label and a
 * progress bar. Window bounds, state and first column width come from the settings store in twips,
 * are fitted to a screen and applied. At close they are written back only where they changed, so
 * untouched values return exactly as stored. applyLayoutRule follows every resize, and
 * correctForFrame adjusts once for the window manager's frame after showing. While a dialog held
 * in m_dialog is visible, other dialogs and closing are refused; a close during a busy list asks
 * it to stop and is retried on its idle signal.
 */
#include "app/frmmain.h"

#include "app/listplayback.h"
#include "app/pictureicon.h"
#include "dialogs/frmabout.h"
#include "dialogs/frmeditheaders.h"
#include "dialogs/frmfillheaders.h"
#include "dialogs/frminfo.h"
#include "dialogs/frmsettings.h"
#include "filelist/filelist.h"
#include "filelist/filelistmodel.h"
#include "filelist/filelistview.h"
#include "platform/platform.h"
#include "util/twips.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {

// Layout distances in twips, turned into pixels by px: the list's top edge (also the toolbar's
// height limit), what the list gives up of the outer height and width, and the room kept beside
// the second column.
constexpr double ListTop = 400;
constexpr double ListHeightAllowance = 1200;
constexpr double ListWidthAllowance = 120;
constexpr double ColumnAllowance = 90;
// Far beyond any screen, and far from overflowing an int on the way to a rectangle.
constexpr double LargestPixels = 1 << 24;

// One toolbar button; a null name marks a separator, and picture is a resource base name that gets
// ".png" and "@2x.png" appended.
struct ToolbarEntry
{
    const char *name;
    const char *tip;
    const char *picture;
};

// In toolbar order; the pictures keep the order of the picture list, so "View information"
// shows the sixth one.
constexpr ToolbarEntry Entries[] = {
    {"actAddFiles", "Add files", "tb-add"},
    {"actRemoveSelected", "Remove selected", "tb-remove"},
    {"actViewInformation", "View information", "tb-info"},
    {nullptr, nullptr, nullptr},
    {"actRename", "Rename", "tb-rename"},
    {nullptr, nullptr, nullptr},
    {"actSettings", "Settings", "tb-settings"},
    {"actAbout", "About", "tb-about"},
};

} // namespace

frmMain::frmMain(Platform &platform, SettingsStore &store, QWidget *parent)
    : QMainWindow(parent), m_platform(platform), m_store(store)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quorvin"));
    // The window icon gathers six square resource pictures, each paired with its own size.
    QList<QPair<QString, QSize>> windowPictures;
    for (const int size : {16, 32, 48, 64, 128, 256})
        windowPictures.append({QStringLiteral(":/icons/quorvin-%1.png").arg(size), QSize(size, size)});
    setWindowIcon(PictureIcon(windowPictures));

    // Children of client are placed by hand with move, resize and setGeometry, not by a layout, so
    // applyLayoutRule must place each of them.
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // The unseen Exit button lies under the list, which covers it.
    m_exit = new QPushButton(QStringLiteral("Exit"), client);
    m_exit->setObjectName(QStringLiteral("Command1"));
    m_exit->setFocusPolicy(Qt::NoFocus);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
    // Escape clicks the hidden Exit button, so it closes through closeEvent and obeys the same
    // dialog and busy rules as any other close.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, m_exit, &QPushButton::click);

    m_view = new FileListView(client);
    m_view->setObjectName(QStringLiteral("ListView"));
    m_view->setToolTip(QStringLiteral("Drop your NSF files here"));
    // The filter catches double-clicks on the list's viewport; see eventFilter.
    m_view->viewport()->installEventFilter(this);

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(true);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("StatusText"));
    statusBar->addPermanentWidget(m_status, 1);
    // At the right: the files an add passed over, named with the reasons in its tool tip.
    m_leftOut = new QLabel(statusBar);
    m_leftOut->setObjectName(QStringLiteral("LeftOutText"));
    m_leftOut->hide();
    statusBar->addPermanentWidget(m_leftOut);
    m_progress = new QProgressBar(statusBar);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setMaximumWidth(160);
    // Keeps the progress bar no taller than the status text beside it.
    m_progress->setMaximumHeight(m_status->sizeHint().height());
    m_progress->hide();
    statusBar->addPermanentWidget(m_progress);
    setStatusBar(statusBar);

    // Load, in order: the toolbar pictures, the list's top edge, the settings, the bounds, the
    // window state, the columns and the status line.
    createToolbar();
    m_view->move(0, px(ListTop));
    m_fileList = new FileList(m_platform, m_settings, FileList::Controls{this, m_toolbar, m_view, m_status, m_leftOut, m_progress}, this);
    // Builds a 16 and 32 pixel icon from one resource base name, for the list's row and issue
    // markers.
    const auto smallPicture = [](const QString &name) {
        const QString base = QStringLiteral(":/icons/") + name;
        return PictureIcon(
            {{base + QStringLiteral(".png"), QSize(16, 16)}, {base + QStringLiteral("@2x.png"), QSize(32, 32)}});
    };
    m_fileList->model()->setRowIcon(smallPicture(QStringLiteral("row")));
    m_fileList->model()->setIssueIcons(smallPicture(QStringLiteral("issue-skip")),
                                       smallPicture(QStringLiteral("issue-unchanged")));
    connect(m_fileList, &FileList::idle, this, [this] {
        // A close that cannot be carried out now (a dialog opened meanwhile) is forgotten, or an
        // unrelated add would end the program later.
        if (std::exchange(m_closePending, false))
            close();
    });
    // Playback: Space on the list, the strip under it, the context menu's Play.
    m_playback = new ListPlayback(m_platform, *m_fileList, m_view, client, this);
    // Showing or hiding the strip changes how much height the list keeps, so the layout is redone.
    connect(m_playback, &ListPlayback::stripShownChanged, this, &frmMain::applyLayoutRule);
    createUndo();
    m_exit->setGeometry(px(120), px(600), px(975), px(495));
    // lower() puts the button beneath its siblings in stacking order, where the list covers it.
    m_exit->lower();

    applyLayout(LoadSettings(m_store, m_settings));
    m_fileList->setStatus(QStringLiteral("Ready"));
}

frmMain::~frmMain() = default;

// Rounds to the nearest pixel and clamps to plus or minus 2^24; a NaN or infinite result gives 0.
// For example, a corrupt stored width that converts to 3e30 pixels becomes 16777216.
int frmMain::px(double twips) const
{
    const double pixels = TwipsToPixels(twips, logicalDpiX());
    return std::isfinite(pixels) ? int(std::clamp(std::round(pixels), -LargestPixels, LargestPixels)) : 0;
}

// The horizontal DPI serves both axes here, as it does in px, so a value taken out and put back
// converts the same way.
double frmMain::twips(int pixels) const
{
    return PixelsToTwips(pixels, logicalDpiX());
}

void frmMain::createToolbar()
{
    // The toolbar is a child of the central widget, not added with addToolBar, so applyLayoutRule
    // sets its geometry.
    m_toolbar = new QToolBar(centralWidget());
    m_toolbar->setObjectName(QStringLiteral("Toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(20, 20));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setContentsMargins(0, 0, 0, 0);

    // Indices follow Entries: separators land at 3 and 5, so 0 is Add, 1 Remove, 2 Information, 4
    // Rename, 6 Settings and 7 About.
    QAction *actions[8] = {};
    for (int i = 0; i < 8; ++i) {
        const ToolbarEntry &entry = Entries[i];
        if (!entry.name) {
            actions[i] = m_toolbar->addSeparator();
            continue;
        }
        const QString picture = QStringLiteral(":/icons/") + QLatin1String(entry.picture);
        const QIcon icon = PictureIcon(
            {{picture + QStringLiteral(".png"), QSize(20, 20)}, {picture + QStringLiteral("@2x.png"), QSize(40, 40)}});
        actions[i] = m_toolbar->addAction(icon, QString::fromLatin1(entry.tip));
        actions[i]->setObjectName(QString::fromLatin1(entry.name));
        actions[i]->setToolTip(QString::fromLatin1(entry.tip));
    }
    // Keys people expect beside the window's first ones (Insert, Delete, Escape, a double-click): the
    // platform's Open key adds files, Enter on the list opens the row's information, and the
    // Preferences key, where the platform has one, opens the settings.
    actions[0]->setShortcut(QKeySequence::Open);
    actions[0]->setShortcutContext(Qt::WindowShortcut);
    // Return and Enter act only while the list has focus, so Enter in other widgets does not open
    // the information dialog; a widget shortcut needs the action on that widget, hence the
    // addAction on the view.
    actions[2]->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    actions[2]->setShortcutContext(Qt::WidgetShortcut);
    m_view->addAction(actions[2]);
    actions[6]->setShortcut(QKeySequence::Preferences);
    actions[6]->setShortcutContext(Qt::WindowShortcut);
    addAction(actions[0]);
    addAction(actions[6]);
    // m_commands holds Add, Remove, Information and Settings at 0 to 3; fillListMenu and
    // m_removeEntry rely on these positions.
    m_commands = {actions[0], actions[1], actions[2], actions[6]};
    connect(actions[0], &QAction::triggered, this, [this] { m_fileList->AddFilesFromDialog(); });
    connect(actions[1], &QAction::triggered, this, [this] {
        // Removing is skipped on an empty list.
        if (m_fileList->count() > 0)
            m_fileList->RemoveSelected();
    });
    connect(actions[2], &QAction::triggered, this, &frmMain::openInfo);
    connect(actions[4], &QAction::triggered, this, [this] { m_fileList->RenameListedFiles(); });
    connect(actions[6], &QAction::triggered, this, &frmMain::openSettings);
    connect(actions[7], &QAction::triggered, this, &frmMain::openAbout);
}

void frmMain::createUndo()
{
    // Beyond the toolbar: the platform's undo key and the list's context menu.
    // One undo for the last operation of either kind, named after it.
    m_undo = new QAction(QStringLiteral("Undo rename"), this);
    m_undo->setObjectName(QStringLiteral("actUndoRename"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_undo->setShortcutContext(Qt::WindowShortcut);
    m_undo->setEnabled(false);
    addAction(m_undo);
    connect(m_undo, &QAction::triggered, this, [this] {
        // When both kinds can be undone, the header edit takes precedence over the rename run.
        if (m_fileList->canUndoHeaderEdit())
            m_fileList->UndoLastHeaderEdit();
        else
            m_fileList->UndoLastRenameRun();
    });
    // Text and enabled state are refreshed on every change, so the menu always names the undo that
    // a trigger would carry out.
    connect(m_fileList, &FileList::undoStateChanged, this, [this] {
        const bool edit = m_fileList->canUndoHeaderEdit();
        m_undo->setText(edit ? QStringLiteral("Undo header edit") : QStringLiteral("Undo rename"));
        m_undo->setEnabled(edit || m_fileList->canUndoRenameRun());
    });

    // Headers of many files at once, from the list's context menu.
    m_editHeaders = new QAction(QStringLiteral("Edit headers\u2026"), this);
    m_editHeaders->setObjectName(QStringLiteral("actEditHeaders"));
    m_editHeaders->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_editHeaders->setShortcutContext(Qt::WindowShortcut);
    addAction(m_editHeaders);
    connect(m_editHeaders, &QAction::triggered, this, &frmMain::openEditHeaders);
    m_fillHeaders = new QAction(QStringLiteral("Fill headers from names\u2026"), this);
    m_fillHeaders->setObjectName(QStringLiteral("actFillHeaders"));
    connect(m_fillHeaders, &QAction::triggered, this, &frmMain::openFillHeaders);
    const auto followSelection = [this] {
        // The selection model may be absent, which counts as no selection.
        const bool any = m_view->selectionModel() && m_view->selectionModel()->hasSelection();
        m_editHeaders->setEnabled(any);
        m_fillHeaders->setEnabled(any);
    };
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, followSelection);
    connect(m_fileList->model(), &QAbstractItemModel::modelReset, this, followSelection);
    connect(m_fileList->model(), &QAbstractItemModel::rowsRemoved, this, followSelection);
    // Run once now so both actions start in the right state before any signal arrives.
    followSelection();

    // The list's context menu holds the commands that have keys, and shows them: the toolbar's
    // tool tips are the toolbar's own texts.
    m_removeEntry = new QAction(QStringLiteral("Remove selected"), this);
    m_removeEntry->setObjectName(QStringLiteral("actRemoveSelectedEntry"));
    m_removeEntry->setShortcut(QKeySequence::Delete);
    m_removeEntry->setShortcutContext(Qt::WidgetShortcut);
    // Goes through the toolbar's Remove action, so its empty-list check applies here too.
    connect(m_removeEntry, &QAction::triggered, this, [this] { m_commands.at(1)->trigger(); });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        // A fresh menu is built on the stack for each request; exec blocks until it closes.
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("ListMenu"));
        fillListMenu(menu);
        // The view reports the point in viewport coordinates, so it is mapped from the viewport,
        // not from the view.
        menu.exec(m_view->viewport()->mapToGlobal(point));
    });
}

// Order: playback entries, then Add, Remove and Information, the header commands, Undo, and
// Settings last.
void frmMain::fillListMenu(QMenu &menu)
{
    m_playback->addToMenu(&menu);
    menu.addSeparator();
    menu.addAction(m_commands.at(0));
    menu.addAction(m_removeEntry);
    menu.addAction(m_commands.at(2));
    menu.addSeparator();
    menu.addAction(m_editHeaders);
    menu.addAction(m_fillHeaders);
    menu.addSeparator();
    menu.addAction(m_undo);
    menu.addSeparator();
    menu.addAction(m_commands.at(3));
}

WindowLayout frmMain::placeOnScreen(const WindowLayout &stored) const
{
    const WindowLayout defaults;
    WindowLayout placed = stored;
    // The negated test also replaces NaN, not only zero and negative sizes.
    if (!(placed.Width > 0))
        placed.Width = defaults.Width;
    if (!(placed.Height > 0))
        placed.Height = defaults.Height;
    const double dpi = logicalDpiX();
    const auto pixels = [dpi](float twips) {
        return std::clamp(std::round(TwipsToPixels(twips, dpi)), -LargestPixels, LargestPixels);
    };
    double left = pixels(placed.Left);
    double top = pixels(placed.Top);
    double width = pixels(placed.Width);
    double height = pixels(placed.Height);

    // The screen is chosen by the stored top-left corner; with no screen there, the primary one is
    // used, and with none at all the bounds go back with only defaulted sizes.
    QScreen *screen = QGuiApplication::screenAt(QPoint(int(left), int(top)));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return placed;
    const QRect area = screen->availableGeometry();
    // Bounds that fit are used exactly as stored, so that they come back unchanged at exit.
    if (left >= area.left() && top >= area.top() && left + width <= area.left() + area.width() &&
        top + height <= area.top() + area.height())
        return placed;

    // Size shrinks to the screen's available area, then the position is clamped so the window
    // fits. Example: area 0,0 1920x1040, left 1800, width 400: width stays 400, left becomes
    // clamp(1800, 0, 1520) = 1520.
    const double fittedWidth = std::min(width, double(area.width()));
    const double fittedHeight = std::min(height, double(area.height()));
    const double fittedLeft = std::clamp(left, double(area.left()), area.left() + area.width() - fittedWidth);
    const double fittedTop = std::clamp(top, double(area.top()), area.top() + area.height() - fittedHeight);
    // Only fields that moved are rewritten, so the rest keep their exact stored floats.
    if (fittedWidth != width)
        placed.Width = float(twips(int(fittedWidth)));
    if (fittedHeight != height)
        placed.Height = float(twips(int(fittedHeight)));
    if (fittedLeft != left)
        placed.Left = float(twips(int(fittedLeft)));
    if (fittedTop != top)
        placed.Top = float(twips(int(fittedTop)));
    return placed;
}

void frmMain::applyLayout(const WindowLayout &stored)
{
    const WindowLayout layout = placeOnScreen(stored);
    // m_loaded is what currentLayout starts from at close.
    m_loaded = layout;
    move(px(layout.Left), px(layout.Top));
    // resize sets the inner size, so the stored outer size is used as inner until correctForFrame
    // subtracts the frame.
    resize(std::max(1, px(layout.Width)), std::max(1, px(layout.Height)));
    m_expectedClient = size();
    // Stored outer bounds in pixels, later compared against the real frame to see whether the user
    // moved the window.
    m_loadedFrame = QRect(px(layout.Left), px(layout.Top), px(layout.Width), px(layout.Height));
    applyLayoutRule();

    // 1 means minimized, 2 maximized, anything else leaves the normal state.
    if (layout.WindowState == 1)
        setWindowState(Qt::WindowMinimized);
    else if (layout.WindowState == 2)
        setWindowState(Qt::WindowMaximized);

    const int width = m_view->width();
    QHeaderView *header = m_view->header();
    // -1 means no stored column width: working in twips, the first column gets a third of the list
    // width minus ColumnAllowance, the second two thirds. For a list 9000 twips wide that is
    // px(2910) and px(6000).
    if (layout.FirstColumnWidth == -1) {
        const double w = twips(width);
        header->resizeSection(0, std::max(0, px(w / 3 - ColumnAllowance)));
        header->resizeSection(1, std::max(0, px(w / 3 * 2)));
    } else {
        const int first = std::max(0, px(layout.FirstColumnWidth));
        header->resizeSection(0, first);
        header->resizeSection(1, std::max(0, width - first));
        // Remembered so that currentLayout writes the width back only if the user changed it.
        m_loadedColumn = first;
    }
}

void frmMain::applyLayoutRule()
{
    // Guards calls made before the constructor has created the view.
    if (!m_view)
        return;
    // The outer size is known only once the window manager framed the window.
    const QSize outer = isVisible() ? frameGeometry().size() : size();
    const int height = outer.height() - px(ListHeightAllowance);
    const int width = outer.width() - px(ListWidthAllowance);
    const int top = px(ListTop);
    // The player's strip, while it shows, takes its height from the bottom of the list.
    const int strip = m_playback ? m_playback->stripHeight() : 0;
    // A negative remainder leaves that dimension as it was. Example: 500 pixels left for the list
    // with a 40 pixel strip gives a list 460 high.
    if (height >= 0)
        m_view->resize(m_view->width(), std::max(0, height - strip));
    if (width >= 0)
        m_view->resize(width, m_view->height());
    m_view->move(0, top);
    if (m_playback)
        m_playback->placeStrip(QRect(0, top + m_view->height(), m_view->width(), strip));
    // The toolbar never grows past the list's top edge, so the two never overlap.
    m_toolbar->setGeometry(0, 0, std::max(0, outer.width()), std::min(m_toolbar->sizeHint().height(), top));
    // The second column takes what the first leaves, less ColumnAllowance; if that is negative it
    // keeps its width.
    const int second = m_view->width() - m_view->header()->sectionSize(0) - px(ColumnAllowance);
    if (second >= 0)
        m_view->header()->resizeSection(1, second);
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    applyLayoutRule();
    correctForFrame();
}

void frmMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    correctForFrame();
}

void frmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    correctForFrame();
}

void frmMain::correctForFrame()
{
    // Runs once, only for a visible normal window still at the size applyLayout gave it; a user
    // resize or a state change cancels it for good.
    if (m_frameCorrected || !isVisible() || windowState() != Qt::WindowNoState || size() != m_expectedClient)
        return;
    // Stored bounds are outer bounds, but resize() sets the inner size; the window manager's
    // frame is known only some time after the window is shown.
    const QSize frame = frameGeometry().size() - size();
    // With no frame known yet, it waits for a later show, move or resize event.
    if (frame.width() <= 0 && frame.height() <= 0)
        return;
    m_frameCorrected = true;
    // Example: stored outer 800x600 and a 16x39 frame give an inner size of 784x561.
    // m_expectedClient follows it, so currentLayout sees the size as unchanged.
    m_expectedClient = (m_loadedFrame.size() - frame).expandedTo(QSize(1, 1));
    resize(m_expectedClient);
    move(m_loadedFrame.topLeft());
}

QString frmMain::statusText() const
{
    return m_status->text();
}

WindowLayout frmMain::currentLayout() const
{
    // Starts from the loaded values, so anything left untouched is saved exactly as it was read.
    WindowLayout layout = m_loaded;
    const Qt::WindowStates state = windowState();
    // Minimized takes precedence over maximized when both flags are set.
    layout.WindowState = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
    // Bounds are taken only in the normal state, and as the outer frame, matching how they are
    // stored.
    if (layout.WindowState == 0) {
        const QRect frame = frameGeometry();
        if (frame.topLeft() != m_loadedFrame.topLeft()) {
            layout.Left = float(twips(frame.left()));
            layout.Top = float(twips(frame.top()));
        }
        if (size() != m_expectedClient) {
            layout.Width = float(twips(frame.width()));
            layout.Height = float(twips(frame.height()));
        }
    }
    const int column = m_view->header()->sectionSize(0);
    if (column != m_loadedColumn)
        layout.FirstColumnWidth = float(twips(column));
    return layout;
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // A dialog keeps the window disabled; an add or a rename run stops after its current file
    // and then closes the window.
    if (dialogOpen()) {
        // The event is refused while a dialog shows; closing must wait until the dialog is gone.
        event->ignore();
        return;
    }
    if (m_fileList->isBusy()) {
        // The idle handler in the constructor retries the close once the list stops.
        m_closePending = true;
        m_fileList->requestStop();
        event->ignore();
        return;
    }
    m_closePending = false;
    // Playback stops before the layout is read and the settings are written.
    m_playback->stop();
    SaveSettings(m_store, m_settings, currentLayout());
    // The sync result is kept in m_settingsSaved, and a failure is only logged, so the window
    // closes either way.
    m_settingsSaved = m_store.sync();
    if (!m_settingsSaved)
        qWarning("Quorvin: the settings could not be saved to %s", qPrintable(m_store.location()));
    event->accept();
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        if (m_fileList->count() > 0)
            openInfo();
        // Every viewport double-click is consumed, even on an empty list, so the view's own
        // double-click handling never runs.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool frmMain::dialogOpen() const
{
    // A dialog that still exists but is hidden does not count as open.
    return m_dialog && m_dialog->isVisible();
}

void frmMain::openInfo()
{
    // Information needs at least one listed file.
    if (m_fileList->count() == 0 || dialogOpen())
        return;
    // Each open replaces m_dialog, the one dialog the other commands and closeEvent check.
    m_dialog = frmInfo::open(*m_fileList, m_platform, *this);
}

void frmMain::openSettings()
{
    if (dialogOpen())
        return;
    m_dialog = frmSettings::open(m_settings, *m_fileList, m_platform, *this);
}

void frmMain::openEditHeaders()
{
    // Header edits are also refused while the list is busy or the view is disabled.
    if (dialogOpen() || m_fileList->isBusy() || !m_view->isEnabled())
        return;
    m_dialog = frmEditHeaders::open(*m_fileList, m_platform, *this);
}

void frmMain::openFillHeaders()
{
    if (dialogOpen() || m_fileList->isBusy() || !m_view->isEnabled())
        return;
    m_dialog = frmFillHeaders::open(*m_fileList, m_platform, *this);
}

void frmMain::openAbout()
{
    if (dialogOpen())
        return;
    m_dialog = frmAbout::open(m_platform, *this);
}
