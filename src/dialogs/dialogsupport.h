#pragma once

#include <QDialog>

class QWidget;

// What the three dialogs share: each lives only while it is open, is application-modal, and
// keeps the main window disabled from its load to its unload.
namespace DialogSupport {

// Disables the main window and makes the dialog a parentless, fixed-size, application-modal
// window that deletes itself and enables the main window again however it is closed.
void prepare(QDialog &dialog, QWidget &window, double clientWidthTwips, double clientHeightTwips);
// The same for a dialog of ours that a layout sizes: as large as its contents ask, no more.
void prepare(QDialog &dialog, QWidget &window);
// Puts a control at a place and size given in twips.
void place(QWidget &control, double left, double top, double width, double height);
// An etched horizontal line from left to right at the given height.
void addSeparator(QWidget &parent, double left, double right, double top);
void showCentred(QDialog &dialog);

} // namespace DialogSupport
