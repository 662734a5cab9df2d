#include "app/qtplatform.h"

#include "util/paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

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
    bool ok = false;
    const QString answer = QInputDialog::getText(dialogParent(), title, prompt, QLineEdit::Normal, defaultAnswer, &ok);
    return ok ? answer : QString();
}

QString QtPlatform::chooseFiles()
{
    QFileDialog dialog(dialogParent(), QStringLiteral("Add NSF Files"), QDir::currentPath());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("NSF Files (*.nsf)"), QStringLiteral("All Files (*)")});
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
