#pragma once

#include "platform/platform.h"

#include <QStringList>

class QFontMetrics;
class QInputDialog;
class QWidget;

class QtPlatform final : public Platform
{
public:
    QtPlatform() = default;

    void showError(const QString &text, const QString &title) override;
    QString askText(const QString &prompt, const QString &title, const QString &defaultAnswer) override;
    QString chooseFiles() override;
    void processEvents() override;
    void openUrl(const QUrl &url) override;

    // The open-file dialog's filters, the first one chosen at first: NSF files, NSFe files, both,
    // and all files.
    static QStringList fileFilters();

    // Builds the dialog's answer from the chosen files: one path as it is, several as their
    // common folder followed by each name, all NUL-separated.
    static QString joinChosenFiles(const QStringList &files);

    // What the input box puts beside its texts, in pixels: the title bar's icon and buttons, the
    // margins and the line edit's frame, and the width the box has of its own.
    struct InputBoxFrame
    {
        int aroundTitle = 0;
        int aroundAnswer = 0;
        int least = 0;
    };
    // The input box's width: its whole title and its whole answer in sight, but no wider than two
    // thirds of the screen's available width, and never narrower than the box would be anyway.
    static int inputBoxWidth(const QFontMetrics &titleFont, const QString &title, const QFontMetrics &answerFont,
                             const QString &answer, const InputBoxFrame &frame, int availableWidth);

private:
    static void fitInputBox(QInputDialog &box, QWidget *parent);
};
