#include "dialogs/dialogsupport.h"

#include "util/twips.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

int px(const QWidget &widget, double twips)
{
    return int(std::lround(TwipsToPixels(twips, widget.logicalDpiX())));
}

} // namespace

void DialogSupport::prepare(QDialog &dialog, QWidget &window, double clientWidthTwips, double clientHeightTwips)
{
    // The layouts are measured for a small dialog font.
    QFont font = dialog.font();
    font.setPointSizeF(8.25);
    dialog.setFont(font);
    prepare(dialog, window);
    dialog.setFixedSize(px(dialog, clientWidthTwips), px(dialog, clientHeightTwips));
}

void DialogSupport::prepare(QDialog &dialog, QWidget &window)
{
    window.setEnabled(false);
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    // Not a child of the main window (disabling it would disable the dialog too), but kept
    // above it and out of the task bar as its transient.
    dialog.winId();
    if (dialog.windowHandle() && window.windowHandle())
        dialog.windowHandle()->setTransientParent(window.windowHandle());
    // done() closes without a close event, so the unload hangs on finished, which the
    // buttons, Enter, Escape and the close box all reach.
    QPointer<QWidget> main(&window);
    QObject::connect(&dialog, &QDialog::finished, &dialog, [main] {
        if (main) {
            main->setEnabled(true);
            main->activateWindow();
        }
    });
}

void DialogSupport::place(QWidget &control, double left, double top, double width, double height)
{
    control.setGeometry(px(control, left), px(control, top), px(control, width), px(control, height));
}

void DialogSupport::addSeparator(QWidget &parent, double left, double right, double top)
{
    auto *line = new QFrame(&parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(px(parent, left), px(parent, top) - 1, px(parent, right - left), 2);
}

void DialogSupport::showCentred(QDialog &dialog)
{
    // A dialog a layout sizes knows its size only now.
    dialog.adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = dialog.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog.move(frame.topLeft());
    }
    dialog.show();
}
