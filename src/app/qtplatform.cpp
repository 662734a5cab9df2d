#include "app/qtplatform.h"

#include "util/paths.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

} // namespace

void QtPlatform::showError(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, dialogParent());
    box.exec();
}

QString QtPlatform::askText(const QString &prompt, const QString &title, const QString &defaultAnswer)
{
    QWidget *parent = dialogParent();
    QInputDialog box(parent);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultAnswer);
    fitInputBox(box, parent);
    if (box.exec() != QDialog::Accepted)
        return QString();
    return box.textValue();
}

void QtPlatform::fitInputBox(QInputDialog &box, QWidget *parent)
{
    auto *edit = box.findChild<QLineEdit *>();
    if (!edit)
        return;
    // A line edit's size hint is room for 17 'x' plus its frame and margins; the box's layout
    // keeps the style's margins around it. Two more pixels keep the cursor after the last letter
    // in sight.
    const QStyle *style = box.style();
    const QFontMetrics answerFont = edit->fontMetrics();
    const int editFrame = edit->sizeHint().width() - 17 * answerFont.horizontalAdvance(QLatin1Char('x'));
    const int margins = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &box) +
                        style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &box);
    // Window managers draw titles in their own font, mostly bold; the title bar also holds the
    // window's icon and two or three buttons.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int titleBarHeight = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    InputBoxFrame frame;
    frame.aroundTitle = 4 * titleBarHeight;
    frame.aroundAnswer = margins + editFrame + 2;
    frame.least = box.sizeHint().width();

    // The box opens on its parent's screen, or where the mouse is.
    QScreen *screen = parent ? parent->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const int width = inputBoxWidth(QFontMetrics(titleFont), box.windowTitle(), answerFont, box.textValue(), frame,
                                    screen->availableGeometry().width());
    box.resize(width, box.sizeHint().height());
}

int QtPlatform::inputBoxWidth(const QFontMetrics &titleFont, const QString &title, const QFontMetrics &answerFont,
                              const QString &answer, const InputBoxFrame &frame, int availableWidth)
{
    const int wanted = std::max(titleFont.horizontalAdvance(title) + frame.aroundTitle,
                                answerFont.horizontalAdvance(answer) + frame.aroundAnswer);
    return std::max(frame.least, std::min(wanted, availableWidth * 2 / 3));
}

QStringList QtPlatform::fileFilters()
{
    return {QStringLiteral("NSF Files (*.nsf)"), QStringLiteral("NSFe Files (*.nsfe)"),
            QStringLiteral("NSF and NSFe Files (*.nsf *.nsfe)"), QStringLiteral("All Files (*)")};
}

QString QtPlatform::chooseFiles()
{
    QFileDialog dialog(dialogParent(), QStringLiteral("Add NSF Files"), QDir::currentPath());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(fileFilters());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return QString();
    // The dialog reopens where the user last chose files, also at the next start.
    QDir::setCurrent(DirectoryOf(files.first()));
    return joinChosenFiles(files);
}

QString QtPlatform::joinChosenFiles(const QStringList &files)
{
    if (files.size() == 1)
        return files.first();
    // Files from several folders (a "Recent" view) share the deepest common folder.
    QString folder = DirectoryOf(files.first());
    for (const QString &file : files) {
        while (!folder.isEmpty() && !file.startsWith(folder))
            folder = DirectoryOf(folder);
    }
    QString answer = folder.size() > 1 ? folder.chopped(1) : folder;
    for (const QString &file : files) {
        answer += QChar(0);
        answer += file.mid(folder.size());
    }
    return answer;
}

void QtPlatform::processEvents()
{
    QCoreApplication::processEvents();
}

void QtPlatform::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
