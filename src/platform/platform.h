#pragma once

#include <QString>
#include <QUrl>

// Every modal box, the open-file dialog, each yield to the event loop and the hand-over of links
// go through here, so that tests script the user's answers and never block.
class Platform
{
public:
    virtual ~Platform() = default;
    // Modal, critical icon, one OK button; also for the box titled "Warning".
    virtual void showError(const QString &text, const QString &title) = 0;
    // The empty text on Cancel.
    virtual QString askText(const QString &prompt, const QString &title, const QString &defaultAnswer) = 0;
    // "", one full path, or the folder, NUL, a name, NUL, a name... for several files.
    virtual QString chooseFiles() = 0;
    virtual void processEvents() = 0;
    // Hands a mail or web link to the desktop; the result is not reported.
    virtual void openUrl(const QUrl &url) = 0;
};
